// The real window in the desktop's language. In the pseudo-locale en_XA every text of the catalogue
// comes out marked ⟦…⟧, accented and about 40 % longer: a text that shows plain escaped the catalogue,
// and a layout that cannot take longer words clips or spills at 960 × 680 or at 1024 × 600. In German,
// French and Spanish, the page, navigator.languages and Intl agree with the desktop's language, axe
// finds nothing, and pictures of the whole window, its menu included, go to build/e2e-screenshots/.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { drivesAvailable } from '../drives';
import {
  AppSession,
  makeMessagesLocale,
  pressKeys,
  repoRoot,
  untilAnimationsFinish,
} from '../harness';
import { displayScreenshot } from '../screen';
import { seriousAxeFindings } from './a11y';
import { Drives, choose, fieldControl, pollWaitMs, readField, setPageSize, typeInto } from './ui';

/** What the window shows plain in any language: the product's and the file's own words. */
const keptWords = [
  'Veltrana R-7350 Config Toolkit',
  'Veltrana',
  'R-7350',
  'CONFIG.TXT',
  'INFO.TXT',
  ...['TimeZone', 'MotionDetectionMode', 'Format', 'Fusion', 'LogMode', 'SpeedMask'],
  ...['OneTrackPerDay', 'Schedule', 'Wake', 'Duration'],
];

interface Findings {
  /** Lines of the window's text with words outside the catalogue's marks. */
  unmarked: string[];
  /** Labels for assistive technology and tooltips outside the marks. */
  unmarkedLabels: string[];
  /** Elements whose text does not fit the box they are drawn in. */
  clipped: string[];
  /** Elements reaching past the window's right edge. */
  pastRightEdge: string[];
  lang: string;
}

async function readFindings(app: AppSession): Promise<Findings> {
  await untilAnimationsFinish(app);
  return (await app.driver.executeScript(
    `
    const kept = arguments[0];
    // Marks nest where a translated text is the argument of another: the innermost go first.
    const unmarked = (text) => {
      let rest = text;
      while (/⟦[^⟦⟧]*⟧/.test(rest)) rest = rest.replace(/⟦[^⟦⟧]*⟧/g, ' ');
      for (const word of kept) rest = rest.split(word).join(' ');
      // Paths, the settings' values (capitals, digits, units such as 5m, 1Hz, 10s, 1min) and marks.
      rest = rest.replace(/\\/\\S*/g, ' ').replace(/\\b[A-Z0-9+:.,%-]+\\b/g, ' ');
      rest = rest.replace(/\\b\\d+(?:Hz|m|ft|s|min|h|MB|KB|GB|kB|B)\\b/g, ' ');
      return /\\p{L}/u.test(rest);
    };
    // A file's own text (the drive's CONFIG.TXT, a log) is shown as it is.
    const verbatim = new Set(
      [...document.querySelectorAll('pre, code, textarea')]
        .flatMap((element) => element.innerText.split('\\n').map((line) => line.trim())),
    );
    const lines = document.body.innerText.split('\\n').map((line) => line.trim());
    const labels = [...document.querySelectorAll('[aria-label], [title], [placeholder], img[alt]')]
      .filter((element) => element.getClientRects().length > 0)
      .flatMap((element) => ['aria-label', 'title', 'placeholder', 'alt']
        .map((name) => element.getAttribute(name))
        .filter((value) => value !== null && value.trim() !== ''));
    const describe = (element) =>
      element.tagName.toLowerCase() + (element.className ? '.' + element.className : '') +
      ' "' + element.textContent.trim().slice(0, 60) + '"';
    const ownText = (element) => [...element.childNodes]
      .some((node) => node.nodeType === Node.TEXT_NODE && node.textContent.trim() !== '');
    const clipped = [...document.querySelectorAll('body *')].filter((element) => {
      if (element.getClientRects().length === 0 || element.clientWidth === 0 || !ownText(element)) return false;
      const style = getComputedStyle(element);
      if (['auto', 'scroll'].includes(style.overflowX) || ['auto', 'scroll'].includes(style.overflowY)) return false;
      const cuts = style.overflowX !== 'visible' || style.textOverflow === 'ellipsis' || element.tagName === 'BUTTON';
      return cuts && element.scrollWidth > element.clientWidth + 1;
    }).map(describe);
    const pastRightEdge = [...document.querySelectorAll('body *')]
      .filter((element) => {
        const rect = element.getBoundingClientRect();
        return rect.width > 0 && Math.floor(rect.right) > innerWidth;
      })
      .map(describe);
    return {
      unmarked: lines.filter((line) => line !== '' && !verbatim.has(line) && unmarked(line)),
      unmarkedLabels: labels.filter(unmarked),
      clipped,
      pastRightEdge,
      lang: document.documentElement.lang,
    };
  `,
    keptWords,
  )) as Findings;
}

async function clickIn(app: AppSession, selector: string, index = 0): Promise<void> {
  await app.driver.executeScript(
    `document.querySelectorAll(arguments[0])[arguments[1]].click();`,
    selector,
    index,
  );
}

async function dialogOpen(app: AppSession): Promise<boolean> {
  return (await app.driver.executeScript(
    `return document.querySelector('[role="dialog"], [role="alertdialog"], dialog[open]') !== null;`,
  )) as boolean;
}

async function closeDialog(app: AppSession): Promise<void> {
  pressKeys(app.appPid()!, 'Escape');
  await expect.poll(() => dialogOpen(app), { timeout: pollWaitMs }).toBe(false);
}

/** The languages the page was handed and those Intl formats in, as the page sees them. */
async function pageLanguages(app: AppSession) {
  return (await app.driver.executeScript(`
    return {
      lang: document.documentElement.lang,
      languages: [...navigator.languages],
      intl: new Intl.DateTimeFormat().resolvedOptions().locale,
    };
  `)) as { lang: string; languages: string[]; intl: string };
}

const drives = drivesAvailable();
// One locale for the file's sessions, in which LANGUAGE chooses their language.
let locale: ReturnType<typeof makeMessagesLocale>;
beforeAll(() => {
  locale = makeMessagesLocale();
});
afterAll(() => locale?.remove());
if (!drives.isPrivate) console.warn(`SKIPPING the window in other languages: ${drives.reason}`);

describe.skipIf(!drives.isPrivate)('the window in the pseudo-locale', () => {
  const plugged = new Drives();
  let app: AppSession;

  beforeAll(async () => {
    plugged.hideHost();
    app = await AppSession.launch({ env: { ...locale.env, LANGUAGE: 'en_XA' } });
  });

  afterAll(async () => {
    await app?.close();
    plugged.unplugAll();
  });

  test('is handed the language, and marks the page with it', async () => {
    const languages = await pageLanguages(app);
    expect(languages.lang).toBe('en-XA');
    expect(languages.languages[0]).toBe('en-XA');
    expect(languages.intl).toBe('en-XA');
  });

  for (const [width, height] of [
    [960, 680],
    [1024, 600],
  ] as const) {
    test(`at ${width} × ${height} shows no text outside the catalogue, and none clipped`, async () => {
      await setPageSize(app, width, height);
      const clean = { unmarked: [], unmarkedLabels: [], clipped: [], pastRightEdge: [] };
      const states: [string, () => Promise<void>][] = [
        ['no logger', async () => {}],
        [
          'a logger connected',
          async () => {
            plugged.plugIn('R-7350');
            await expect
              .poll(
                () =>
                  app.driver.executeScript(
                    `return document.querySelectorAll('.device-bar button').length`,
                  ),
                {
                  timeout: pollWaitMs,
                },
              )
              .toBeGreaterThan(0);
          },
        ],
        ['the question before a write', async () => pressKeys(app.appPid()!, 'ctrl+Return')],
        ['Save As', async () => pressKeys(app.appPid()!, 'ctrl+shift+s')],
        ['how to apply', async () => clickIn(app, '.top-actions button', 0)],
        ['the help', async () => pressKeys(app.appPid()!, 'F1')],
        ['the history', async () => clickIn(app, '.top-actions button', 2)],
      ];
      for (const [state, reach] of states) {
        if (await dialogOpen(app)) await closeDialog(app);
        await reach();
        await untilAnimationsFinish(app);
        const { lang: _lang, ...found } = await readFindings(app);
        expect({ state, ...found }).toEqual({ state, ...clean });
      }
      // Back to the form for the next size.
      if (await dialogOpen(app)) await closeDialog(app);
      await clickIn(app, '.top-actions button', 1);
      plugged.unplugAll();
    });
  }
});

/** The translation of `english` in po/<language>.po, as the program's catalogue holds it. */
function translated(language: string, english: string): string {
  const catalogue = readFileSync(join(repoRoot, 'po', `${language}.po`), 'utf8');
  const quoted = JSON.stringify(english);
  const at = catalogue.indexOf(`\nmsgid ${quoted}\nmsgstr `);
  if (at === -1) throw new Error(`po/${language}.po has no entry ${quoted}`);
  const line = catalogue.slice(at).split('\n')[2];
  return JSON.parse(line.slice('msgstr '.length)) as string;
}

describe.skipIf(!drives.isPrivate).each(['de', 'fr', 'es'])('the window in %s', (language) => {
  const plugged = new Drives();
  const tr = (english: string) => translated(language, english);
  let app: AppSession;

  beforeAll(async () => {
    plugged.hideHost();
    app = await AppSession.launch({ env: { ...locale.env, LANGUAGE: language } });
  });

  afterAll(async () => {
    await app?.close();
    plugged.unplugAll();
  });

  test('speaks it where the page, navigator.languages and Intl agree', async () => {
    const languages = await pageLanguages(app);
    expect(languages.lang).toBe(language);
    expect(languages.languages[0]).toBe(language);
    expect(languages.intl).toBe(language);
    const body = (await app.driver.executeScript('return document.body.innerText;')) as string;
    for (const english of ['Profiles', 'How to apply', 'Scheduled power-on']) {
      expect(body).toContain(tr(english));
      expect(body).not.toContain(english);
    }
    expect(await seriousAxeFindings(app)).toEqual([]);
  });

  test('pictures: the form with a logger and a field in error, its menu, a dialog', async () => {
    await setPageSize(app, 960, 680);
    plugged.plugIn('R-7350');
    await expect
      .poll(
        () =>
          app.driver.executeScript(`return document.querySelectorAll('.device-bar button').length`),
        { timeout: pollWaitMs },
      )
      .toBeGreaterThan(0);
    // A field in error, its sentence in the language.
    await choose(app, tr('Scheduled power-on'), 'ON');
    await typeInto(app, tr('Wake time'), '24:00');
    expect((await readField(app, tr('Wake time'))).error).toBe(
      tr('Wake time must be HH:MM (00:00–23:59).'),
    );
    await app.driver.executeScript(
      `arguments[0].closest('.field').scrollIntoView({ block: 'center' });`,
      await fieldControl(app, tr('Wake time')),
    );
    await untilAnimationsFinish(app);
    displayScreenshot(app, `language-${language}-form`);
    expect(await seriousAxeFindings(app)).toEqual([]);
    await typeInto(app, tr('Wake time'), '07:30');
    pressKeys(app.appPid()!, 'F10');
    await untilAnimationsFinish(app);
    displayScreenshot(app, `language-${language}-menu`, 80);
    pressKeys(app.appPid()!, 'Escape');
    pressKeys(app.appPid()!, 'ctrl+Return');
    await expect.poll(() => dialogOpen(app), { timeout: pollWaitMs }).toBe(true);
    await untilAnimationsFinish(app);
    displayScreenshot(app, `language-${language}-question`);
    expect(await seriousAxeFindings(app)).toEqual([]);
    await closeDialog(app);
  });
});
