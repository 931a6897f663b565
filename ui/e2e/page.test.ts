// The packaged page as the web view gets it from the program's own scheme: the documents served for
// every path, the types, and the content security policy that WebKit enforces.
import { createHash } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { AppSession } from './harness';

interface Served {
  status: number;
  type: string | null;
  policy: string | null;
  body: string;
  bodyBase64: string;
}

/** Fetches `path` from the page's own origin, as the page would. */
async function fetchInPage(app: AppSession, path: string): Promise<Served> {
  return (await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     fetch(arguments[0]).then(async (response) => {
       const bytes = new Uint8Array(await response.arrayBuffer());
       let binary = '';
       for (const byte of bytes) binary += String.fromCharCode(byte);
       done({
         status: response.status,
         type: response.headers.get('content-type'),
         policy: response.headers.get('content-security-policy'),
         body: new TextDecoder().decode(bytes),
         bodyBase64: btoa(binary),
       });
     }, (error) => done({ status: -1, type: null, policy: null, body: String(error), bodyBase64: '' }));`,
    path,
  )) as Served;
}

/** The policy as a map from directive to its sources. */
function directives(policy: string): Map<string, string[]> {
  const map = new Map<string, string[]>();
  for (const part of policy.split(';')) {
    const [name, ...sources] = part.trim().split(/\s+/);
    if (name) map.set(name, sources);
  }
  return map;
}

describe('the packaged page', () => {
  let app: AppSession;
  let index: Served;
  let scriptPath: string;
  let stylePath: string;

  beforeAll(async () => {
    app = await AppSession.launch();
    index = await fetchInPage(app, '/index.html');
    [scriptPath, stylePath] = (await app.driver.executeScript(
      `return [document.querySelector('script[type=module]').getAttribute('src'),
               document.querySelector('link[rel=stylesheet]').getAttribute('href')];`,
    )) as [string, string];
  });

  afterAll(async () => {
    await app?.close();
  });

  test('"/index.html" is the document with the policy header', () => {
    expect(index.status).toBe(200);
    expect(index.type).toBe('text/html');
    expect(index.policy).not.toBeNull();
    expect(index.body).toContain('<div id="root"></div>');
    expect(scriptPath).toMatch(/^\/assets\/index-[^/]+\.js$/);
    expect(stylePath).toMatch(/^\/assets\/index-[^/]+\.css$/);
  });

  test.each(['/', '/settings', '/no/such/page', '/index', '/assets/', '/%E2%80%94', '/%FF'])(
    '%s serves the index document',
    async (path) => {
      const served = await fetchInPage(app, path);
      expect(served).toEqual(index);
    },
  );

  test('the script and the stylesheet come with their types and without a policy', async () => {
    const script = await fetchInPage(app, scriptPath);
    expect(script).toMatchObject({ status: 200, type: 'text/javascript', policy: null });
    const style = await fetchInPage(app, stylePath);
    expect(style).toMatchObject({ status: 200, type: 'text/css', policy: null });
  });

  test("script-src holds 'self' and exactly the hashes of the served scripts; nothing wider is allowed", async () => {
    // The entry script and every chunk it imports, at once or when a part of the page is opened, read
    // from the served scripts themselves.
    const digests = new Set<string>();
    const pending = [scriptPath];
    const seen = new Set<string>();
    while (pending.length > 0) {
      const path = pending.pop()!;
      if (seen.has(path)) continue;
      seen.add(path);
      const script = await fetchInPage(app, path);
      expect(script.status, path).toBe(200);
      const body = Buffer.from(script.bodyBase64, 'base64');
      digests.add(`'sha256-${createHash('sha256').update(body).digest('base64')}'`);
      for (const found of body
        .toString('utf8')
        .matchAll(/(?:from|import)\s*\(?\s*"\.\/([^"]+\.js)"/g)) {
        pending.push(`/assets/${found[1]}`);
      }
    }
    const policy = directives(index.policy ?? '');
    expect([...(policy.get('script-src') ?? [])].sort()).toEqual([`'self'`, ...digests].sort());
    expect(policy.get('default-src')).toEqual([`'self'`]);
    expect(policy.get('connect-src')).toEqual([`'self'`]);
    expect([...(policy.get('img-src') ?? [])].sort()).toEqual([`'self'`, 'data:'].sort());
    expect([...(policy.get('style-src') ?? [])].sort()).toEqual(
      [`'self'`, `'unsafe-inline'`].sort(),
    );
  });

  test('an inline script does not run, and WebKit reports the served policy as the reason', async () => {
    const outcome = (await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.__e2eProbe = 'automation runs';
       let violation = null;
       document.addEventListener('securitypolicyviolation', (event) => {
         violation = { directive: event.effectiveDirective, policy: event.originalPolicy };
       });
       const script = document.createElement('script');
       script.textContent = 'window.__e2eInlineRan = true;';
       document.head.appendChild(script);
       setTimeout(() => done({
         probe: window.__e2eProbe,
         inlineRan: window.__e2eInlineRan === true,
         violation,
       }), 200);`,
    )) as {
      probe: string;
      inlineRan: boolean;
      violation: { directive: string; policy: string } | null;
    };
    expect(outcome.probe).toBe('automation runs');
    expect(outcome.inlineRan).toBe(false);
    expect(outcome.violation?.directive).toBe('script-src-elem');
    expect(outcome.violation?.policy).toBe(index.policy);
  });

  test('a script from another origin is refused by the policy', async () => {
    const violation = (await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       document.addEventListener('securitypolicyviolation', (event) =>
         done({ directive: event.effectiveDirective, blocked: event.blockedURI }));
       const script = document.createElement('script');
       script.src = 'https://example.invalid/x.js';
       document.head.appendChild(script);
       setTimeout(() => done(null), 2000);`,
    )) as { directive: string; blocked: string } | null;
    expect(violation).toEqual({
      directive: 'script-src-elem',
      blocked: 'https://example.invalid/x.js',
    });
  });
});
