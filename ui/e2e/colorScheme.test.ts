// The window follows the desktop's dark preference as GNOME 42 and later publish it: through the
// freedesktop settings portal's color-scheme, which GTK 3 does not read by itself. A private session
// bus carries a stand-in portal (e2e/fixtures/settings_portal.py); the program starts on that bus,
// and the page must be dark or light as the portal says, also when the user switches while it runs.
import { spawn, type ChildProcess } from 'node:child_process';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { AppSession } from './harness';
import { startSessionBus } from './sessionBus';

const portalScript = fileURLToPath(new URL('./fixtures/settings_portal.py', import.meta.url));

/** Starts `command` and resolves with its first line of output, which the test waits for. */
async function startWithFirstLine(
  command: string,
  args: string[],
  env: NodeJS.ProcessEnv,
): Promise<{ child: ChildProcess; line: string }> {
  const child = spawn(command, args, { env, stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout! });
  const [line] = (await Promise.race([
    once(lines, 'line'),
    once(child, 'exit').then(() => {
      throw new Error(`${command} ended before it was ready`);
    }),
  ])) as [string];
  return { child, line };
}

async function stop(child: ChildProcess | undefined): Promise<void> {
  if (!child || child.exitCode !== null || child.pid === undefined) return;
  const ended = once(child, 'exit');
  process.kill(child.pid, 'SIGTERM');
  await ended;
}

async function pageIsDark(app: AppSession): Promise<boolean> {
  return (await app.driver.executeScript(
    `return matchMedia('(prefers-color-scheme: dark)').matches;`,
  )) as boolean;
}

describe('following the desktop portal color-scheme', () => {
  let bus: ChildProcess | undefined;
  let portal: ChildProcess | undefined;
  let app: AppSession | undefined;

  beforeAll(async () => {
    const session = await startSessionBus();
    bus = session.process;
    const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: session.address };
    const ready = await startWithFirstLine('/usr/bin/python3', [portalScript, '1'], env);
    portal = ready.child;
    expect(ready.line).toBe('ready');
    app = await AppSession.launch({
      env: { DBUS_SESSION_BUS_ADDRESS: env.DBUS_SESSION_BUS_ADDRESS },
    });
  });

  afterAll(async () => {
    await app?.close();
    await stop(portal);
    await stop(bus);
  });

  test('starts dark when the portal prefers dark, and follows each switch', async () => {
    await expect.poll(() => pageIsDark(app!)).toBe(true);
    for (const [scheme, dark] of [
      [2, false],
      [1, true],
      [2, false],
    ] as const) {
      portal!.stdin!.write(`${scheme}\n`);
      await expect.poll(() => pageIsDark(app!)).toBe(dark);
    }
  });
});
