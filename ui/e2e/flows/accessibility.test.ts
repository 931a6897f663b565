// axe-core in the real window, in the light and the dark theme: no serious or critical finding in any
// main state (no drive, drive ready, a field in error, each dialog open), and a picture of each state
// under build/e2e-screenshots/. The dark run starts the program with GTK's dark theme, as a dark
// desktop does; the page must then be dark.
import { readFileSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { drivesAvailable } from '../drives';
import { AppSession } from '../harness';
import { pixelAt, seriousAxeFindings } from './a11y';
import {
  Drives,
  answerConfirm,
  choose,
  clearProfiles,
  clickButton,
  clickProfile,
  dialogHeading,
  fieldControl,
  pollWaitMs,
  questionText,
  readDeviceBar,
  readProfiles,
  restartPage,
  saveAs,
  typeInto,
} from './ui';

const drives = drivesAvailable();
if (!drives.isPrivate) console.warn(`SKIPPING the accessibility checks: ${drives.reason}`);

/** The page's own background and text colours, as drawn. */
async function pageColours(app: AppSession): Promise<{ dark: boolean; background: string }> {
  return (await app.driver.executeScript(`
    return {
      dark: matchMedia('(prefers-color-scheme: dark)').matches,
      background: getComputedStyle(document.querySelector('.form-scroll')).backgroundColor,
    };
  `)) as { dark: boolean; background: string };
}

describe.skipIf(!drives.isPrivate).each([
  {
    theme: 'light',
    env: {} as Record<string, string>,
    dark: false,
    formBackground: 'rgb(255, 255, 255)',
    controlColour: '#ffffff',
  },
  {
    theme: 'dark',
    env: { GTK_THEME: 'Adwaita:dark' },
    dark: true,
    formBackground: 'rgb(26, 32, 41)',
    controlColour: '#222a35',
  },
])('accessibility in the $theme theme', ({ theme, env, dark, formBackground, controlColour }) => {
  const plugged = new Drives();
  let app: AppSession;

  /** Checks the state with axe and takes its picture; returns the picture's path. */
  async function check(state: string): Promise<string> {
    expect(await seriousAxeFindings(app)).toEqual([]);
    return app.screenshot(`a11y-${theme}-${state}`);
  }

  beforeAll(async () => {
    plugged.hideHost();
    app = await AppSession.launch({ env });
  });

  afterAll(async () => {
    await app?.close();
    plugged.unplugAll();
  });

  test('follows the desktop theme', async () => {
    expect(await pageColours(app)).toEqual({ dark, background: formBackground });
  });

  test('no drive', async () => {
    await expect
      .poll(async () => (await readDeviceBar(app)).dot, { timeout: pollWaitMs })
      .toBe('dot');
    await check('no-drive');
  });

  test('drive ready, with a stored profile selected', async () => {
    clearProfiles(app);
    await restartPage(app);
    const drive = plugged.plugIn('R-7350');
    await expect
      .poll(async () => (await readDeviceBar(app)).text, { timeout: pollWaitMs })
      .toBe(`R-7350 connected (${drive})`);
    await saveAs(app, 'Lake');
    await clickProfile(app, 'Default');
    await clickProfile(app, 'Lake');
    await expect.poll(async () => (await readProfiles(app)).active).toBe('Lake');
    const picture = readFileSync(await check('drive-ready'));
    // The drop-downs are painted in the stylesheet's control colour, not in the web view's grey:
    // a point right of the chosen value and left of the arrow.
    const box = (await app.driver.executeScript(
      `const r = arguments[0].getBoundingClientRect(); return [r.left, r.top, r.width, r.height];`,
      await fieldControl(app, 'Time zone'),
    )) as number[];
    const [left, top, width, height] = box.map(Math.round);
    expect(pixelAt(picture, left! + Math.round(width! * 0.7), top! + Math.round(height! / 2))).toBe(
      controlColour,
    );
  });

  test('a field in error, with its long help open', async () => {
    await choose(app, 'Scheduled power-on', 'ON');
    await typeInto(app, 'Wake time', '24:00');
    await clickButton(app, '?', '.field:has(input[placeholder="08:00"]) .field-label-row');
    await app.driver.executeScript(
      `document.querySelector('.field-err').closest('.field').scrollIntoView({ block: 'center' });`,
    );
    await check('field-error');
    await typeInto(app, 'Wake time', '07:30');
  });

  test.each([
    {
      state: 'how-to-apply',
      open: () => clickButton(app, 'How to apply', '.top-bar'),
      heading: 'How to apply',
      close: () => clickButton(app, 'Close', '.modal'),
    },
    {
      state: 'name-prompt',
      open: () => clickButton(app, 'Save As…', '.sidebar'),
      heading: 'Save As…',
      close: () => clickButton(app, 'Cancel', '.modal'),
    },
    {
      state: 'unsaved-question',
      open: () => clickProfile(app, 'Default'),
      heading: null,
      close: () => answerConfirm(app, false),
    },
    {
      state: 'delete-question',
      open: () => clickButton(app, 'Delete', '.sidebar'),
      heading: 'Delete profile \u201cLake\u201d?',
      close: () => answerConfirm(app, false),
    },
    {
      state: 'write-question',
      open: () => clickButton(app, 'Write CONFIG.TXT to R-7350', '.device-bar'),
      heading: 'Write configuration to device?',
      close: () => answerConfirm(app, 'Write'),
    },
    {
      state: 'write-success',
      open: async () => {},
      heading: 'Configuration written',
      close: () => clickButton(app, 'Close', '.modal'),
    },
  ])('the dialog $state', async ({ state, open, heading, close }) => {
    await open();
    if (heading === null) await expect.poll(() => questionText(app)).not.toBeNull();
    else await expect.poll(() => dialogHeading(app)).toBe(heading);
    await check(state);
    await close();
    if (state !== 'write-question') await expect.poll(() => dialogHeading(app)).toBeNull();
  });
});
