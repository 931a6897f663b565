// The habits of a desktop application in the real window: a long list of profiles with its filter,
// the selected entry kept in view after Save As… and Duplicate, the heading and the window's title
// naming the profile (with "• " while edited), a name of hundreds of characters, the taken-name
// warning, Rename with F2, Export… through the GTK save chooser, the keys of the menu bar pressed
// through the X display (and through WebDriver's key actions, to tell which path reaches them), the
// Profile and Device menus opened with F10, and Write refused for a read-only logger. axe runs on the
// new states in the light and the dark theme. Pictures go to build/e2e-screenshots/.
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Key } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { drivesAvailable } from '../drives';
import {
  AppSession,
  answerSaveChooser,
  elementLocated,
  sleep,
  visibleWindowIds,
  waitUntil,
} from '../harness';
import {
  clickThroughDisplay,
  displayScreenshot,
  focusWindow,
  typeKeys,
  windowName,
} from '../screen';
import { press, seriousAxeFindings } from './a11y';
import {
  Drives,
  choose,
  clickButton,
  clickProfile,
  clearProfiles,
  deviceId,
  dialogHeading,
  expectNoConfirm,
  expectedText,
  formValues,
  pollWaitMs,
  profileFiles,
  profileFolder,
  readDeviceBar,
  readProfileFile,
  readProfiles,
  restartPage,
  saveAs,
  toastText,
} from './ui';

const appTitle = 'Veltrana R-7350 Config Toolkit';
/** Where a click gives the window the X focus and does nothing else: the title in the top bar. */
const windowSpot = '.top-bar .brand strong';
const tripName = (i: number) => `Trip ${String(i).padStart(2, '0')}`;
const tripNames = (from: number, to: number) =>
  Array.from({ length: to - from + 1 }, (_, i) => tripName(from + i));

/** Stores `count` profiles "Trip 01"… with their meta files, as the program itself keeps them. */
function seedTrips(app: AppSession, count: number): void {
  const folder = profileFolder(app);
  mkdirSync(folder, { recursive: true });
  for (let i = 1; i <= count; i += 1) {
    const id = `trip-${String(i).padStart(2, '0')}`;
    writeFileSync(join(folder, `${id}.txt`), expectedText({}));
    writeFileSync(join(folder, `${id}.meta.json`), JSON.stringify({ displayName: tripName(i) }));
  }
}

/** The stored settings of the one profile whose meta file names `name`, and its id. */
function storedProfile(app: AppSession, name: string): { id: string; text: string } {
  const ids = profileFiles(app)
    .filter((file) => file.endsWith('.meta.json'))
    .filter((file) => readProfileFile(app, file) === JSON.stringify({ displayName: name }))
    .map((file) => file.slice(0, -'.meta.json'.length));
  expect(ids).toHaveLength(1);
  return { id: ids[0]!, text: readProfileFile(app, `${ids[0]}.txt`) };
}

/** The form's heading: the profile's name, and whether the edited mark is shown beside it. */
async function readHeading(app: AppSession): Promise<{ name: string; edited: boolean } | null> {
  return (await app.driver.executeScript(`
    const heading = document.querySelector('.form-heading');
    if (!heading) return null;
    const mark = heading.querySelector('.profile-edited');
    return {
      name: heading.querySelector('span').textContent,
      edited: !!mark && !mark.classList.contains('unmarked') && mark.getAttribute('aria-hidden') !== 'true'
        && getComputedStyle(mark).visibility !== 'hidden' && mark.textContent === 'edited',
    };
  `)) as { name: string; edited: boolean } | null;
}

/** What a person sees of the current profile: heading, page title and the GTK window's title. */
async function expectNamed(app: AppSession, name: string | null, edited: boolean): Promise<void> {
  const shown = `${name === null ? '' : `${name} — `}${appTitle}`;
  const title = edited ? `• ${shown}` : shown;
  await expect.poll(() => readHeading(app)).toEqual({ name: name ?? 'Default', edited });
  await expect.poll(() => app.driver.getTitle()).toBe(title);
  // The X display may keep only the beginning of a title of a thousand characters.
  await expect
    .poll(() => {
      const window = windowName(app);
      return window === title || ([...window].length >= 1000 && title.startsWith(window));
    })
    .toBe(true);
}

/** Whether the highlighted entry is drawn whole inside the list's visible box. */
async function selectedEntryInView(app: AppSession): Promise<boolean> {
  return (await app.driver.executeScript(`
    const list = document.querySelector('.profile-list').getBoundingClientRect();
    const entry = document.querySelector('.profile-list .profile-item.active')?.getBoundingClientRect();
    return !!entry && entry.top >= list.top - 1 && entry.bottom <= list.bottom + 1;
  `)) as boolean;
}

async function scrollListToTop(app: AppSession): Promise<void> {
  await app.driver.executeScript(`document.querySelector('.profile-list').scrollTop = 0;`);
}

/** The filter box above the list, with its caption; null while there is none. */
async function filterBox(app: AppSession) {
  return (await app.driver.executeScript(`
    const box = document.querySelector('.sidebar .profile-filter input');
    if (!box) return null;
    return { caption: document.querySelector('label[for="' + box.id + '"]')?.textContent ?? null,
      value: box.value,
      note: document.querySelector('.sidebar .filter-note')?.textContent ?? null };
  `)) as { caption: string | null; value: string; note: string | null } | null;
}

async function dialogOpen(app: AppSession): Promise<boolean> {
  return (await app.driver.executeScript(
    `return document.querySelector('[aria-modal="true"]') !== null;`,
  )) as boolean;
}

/** The Help page's heading, or null while it is closed. */
async function helpHeading(app: AppSession): Promise<string | null> {
  return (await app.driver.executeScript(
    `return document.querySelector('.modal .help-page h2')?.textContent ?? null;`,
  )) as string | null;
}

/** The open name prompt: its box's value, the warning under it and its buttons. */
async function readNamePrompt(app: AppSession) {
  return (await app.driver.executeScript(`
    const modal = document.querySelector('.modal');
    const box = modal?.querySelector('.modal-input');
    if (!box) return null;
    return {
      heading: modal.querySelector('h2').textContent,
      value: box.value,
      selected: box.value.slice(box.selectionStart, box.selectionEnd),
      warning: modal.querySelector('.name-clash')?.textContent ?? '',
      buttons: [...modal.querySelectorAll('.modal-actions button')].map((b) => b.textContent.trim()),
    };
  `)) as {
    heading: string;
    value: string;
    selected: string;
    warning: string;
    buttons: string[];
  } | null;
}

describe('forty profiles', () => {
  let app: AppSession;

  beforeAll(async () => {
    app = await AppSession.launch();
    clearProfiles(app);
    seedTrips(app, 40);
    await restartPage(app);
    await waitUntil(
      async () => ((await readProfiles(app)).names.length === 41 ? true : undefined),
      5_000,
      'the forty profiles in the list',
    );
  });

  afterAll(async () => {
    if (app) clearProfiles(app);
    await app?.close();
  });

  test.each([
    { typed: 'trip 3', shown: tripNames(30, 39), note: null, picture: 'habits-filter' },
    { typed: 'TRIP 4', shown: ['Trip 40'], note: null, picture: null },
    { typed: 'zzz', shown: [], note: 'No profile matches “zzz”.', picture: null },
  ])(
    'the filter box: "$typed" keeps the entries holding it, Escape brings all back',
    async ({ typed, shown, note, picture }) => {
      expect((await filterBox(app))?.caption).toBe('Filter profiles');
      const box = await elementLocated(app, '.sidebar .profile-filter input', 5_000);
      await box.click();
      await box.sendKeys(typed);
      await expect.poll(async () => (await readProfiles(app)).names).toEqual(shown);
      expect(await filterBox(app)).toEqual({ caption: 'Filter profiles', value: typed, note });
      if (picture) await app.screenshot(picture);
      await press(app, Key.ESCAPE);
      await expect.poll(async () => (await filterBox(app))?.value).toBe('');
      expect((await readProfiles(app)).names).toHaveLength(41);
      // The filter only hides entries: the selection is what it was.
      expect((await readProfiles(app)).active).toBe('Default');
    },
  );

  test('heading and title name the profile, "• " while edited; Save As… keeps the new entry in view', async () => {
    await expectNamed(app, null, false);
    await clickProfile(app, 'Trip 38');
    await expectNamed(app, 'Trip 38', false);
    await choose(app, 'File format', 'CSV');
    await expectNamed(app, 'Trip 38', true);

    await scrollListToTop(app);
    expect(await selectedEntryInView(app)).toBe(false);
    await saveAs(app, 'Zulu patrol');
    expect((await readProfiles(app)).names.at(-1)).toBe('Zulu patrol');
    await expect.poll(() => selectedEntryInView(app)).toBe(true);
    await expectNamed(app, 'Zulu patrol', false);
    expect(storedProfile(app, 'Zulu patrol').text).toMatch(/^Format=CSV$/m);
    await app.screenshot('habits-40-profiles');
  });

  test('Duplicate stores a copy under "<name> copy", selects it and brings it into view', async () => {
    await clickProfile(app, 'Trip 38');
    await expectNamed(app, 'Trip 38', false);
    await scrollListToTop(app);
    expect(await selectedEntryInView(app)).toBe(false);
    await clickButton(app, 'Duplicate', '.sidebar');
    await expect.poll(async () => (await readProfiles(app)).active).toBe('Trip 38 copy');
    await expect.poll(() => selectedEntryInView(app)).toBe(true);
    await expectNamed(app, 'Trip 38 copy', false);
    expect(storedProfile(app, 'Trip 38 copy').text).toBe(storedProfile(app, 'Trip 38').text);
  });

  test('Save As… opens with the name selected; a taken name is warned of, and Keep both numbers it', async () => {
    await clickButton(app, 'Save As…', '.sidebar');
    await expect
      .poll(() => readNamePrompt(app))
      .toMatchObject({ value: 'My profile', selected: 'My profile', warning: '' });
    const box = await elementLocated(app, '.modal .modal-input', 5_000);
    // Typing replaces the suggested name; it used to be appended to it.
    await box.sendKeys('Trip 05');
    await expect
      .poll(() => readNamePrompt(app))
      .toEqual({
        heading: 'Save As…',
        value: 'Trip 05',
        selected: '',
        warning: 'A profile named “Trip 05” exists.',
        buttons: ['Cancel', 'Keep both', 'Replace'],
      });
    await clickButton(app, 'Keep both', '.modal');
    await expect.poll(() => dialogHeading(app)).toBeNull();
    await expect.poll(async () => (await readProfiles(app)).active).toBe('Trip 05 (2)');
    expect((await readProfiles(app)).names.filter((name) => name.startsWith('Trip 05'))).toEqual([
      'Trip 05',
      'Trip 05 (2)',
    ]);
  });

  test.each([
    {
      what: '240 characters',
      name: `${'Alpine traverse, north face, second attempt '.repeat(6).slice(0, 239)}.`,
      picture: 'habits-long-name',
    },
    {
      what: '1000 characters, some of two bytes',
      name: Array.from({ length: 100 }, (_, i) => `Überfahrt${i % 10}`).join(''),
      picture: null,
    },
  ])('a name of $what saves through Save As… and is listed whole', async ({ name, picture }) => {
    expect([...name]).toHaveLength(picture ? 240 : 1000);
    await saveAs(app, name);
    await expectNamed(app, name, false);
    expect(await toastText(app)).toBeNull();
    // Every file of every profile fits a file name of 255 bytes.
    const tooLong = profileFiles(app).filter((file) => Buffer.byteLength(file) > 255);
    expect(tooLong).toEqual([]);
    expect(storedProfile(app, name).id).not.toBe('');
    if (picture) await app.screenshot(picture);
  });
});

describe('Rename and Export… with a short list', () => {
  let app: AppSession;

  beforeAll(async () => {
    app = await AppSession.launch();
    clearProfiles(app);
    const saved = await app.invoke('save_profile', {
      deviceId,
      displayName: 'Lake',
      text: expectedText({ TimeZone: '+02:00' }),
      profileId: null,
    });
    expect(saved.ok).toBe(true);
    await restartPage(app);
  });

  afterAll(async () => {
    if (app) clearProfiles(app);
    await app?.close();
  });

  test('F2 on the selected entry renames the profile under its id; the short list has no filter', async () => {
    expect(await filterBox(app)).toBeNull();
    const before = storedProfile(app, 'Lake');
    await clickProfile(app, 'Lake');
    await expectNamed(app, 'Lake', false);
    // The click left the focus on the entry, where F2 belongs.
    await press(app, Key.F2);
    await expect
      .poll(() => readNamePrompt(app))
      .toMatchObject({ heading: 'Rename profile', value: 'Lake', selected: 'Lake' });
    const box = await elementLocated(app, '.modal .modal-input', 5_000);
    await box.sendKeys('River');
    await expect.poll(async () => (await readNamePrompt(app))?.value).toBe('River');
    await clickButton(app, 'Rename', '.modal');
    await expect.poll(() => dialogHeading(app)).toBeNull();
    await expect
      .poll(() => readProfiles(app))
      .toEqual({
        names: ['Default', 'River'],
        active: 'River',
      });
    await expectNamed(app, 'River', false);
    expect(storedProfile(app, 'River')).toEqual(before);
  });

  test('the profile tools lie whole inside the sidebar, where a click reaches them', async () => {
    await clickProfile(app, 'River');
    const outside = (await app.driver.executeScript(`
      const sidebar = document.querySelector('.sidebar').getBoundingClientRect();
      return [...document.querySelectorAll('.sidebar button')]
        .filter((b) => {
          const r = b.getBoundingClientRect();
          return r.left < sidebar.left || r.right > sidebar.right;
        })
        .map((b) => b.textContent.trim());
    `)) as string[];
    expect(outside).toEqual([]);
  });

  test('Export… from the Profile menu writes the stored profile as CONFIG.TXT text to the chosen file', async () => {
    await clickProfile(app, 'River');
    // An edit in the form is not the profile: the export is of what the list holds.
    await choose(app, 'File format', 'GPX');
    const pid = app.appPid()!;
    const target = join(app.dir, 'exported', 'River.TXT');
    mkdirSync(join(app.dir, 'exported'));
    const before = visibleWindowIds(pid);
    await clickThroughDisplay(app, await elementLocated(app, windowSpot, 5_000));
    // The Profile menu, then up from its end: Revert to saved, Delete…, Export….
    typeKeys('F10', 'Right', 'Right');
    await expect.poll(() => visibleWindowIds(pid).length).toBeGreaterThan(before.length);
    // The chooser is the window that was not there while the menu was open.
    const menuOpen = visibleWindowIds(pid);
    typeKeys('Up', 'Up', 'Up', 'Return');
    await answerSaveChooser(pid, menuOpen, target);
    await expect.poll(() => existsSync(target)).toBe(true);
    expect(readFileSync(target, 'utf8')).toBe(expectedText({ TimeZone: '+02:00' }));
    await expect.poll(() => toastText(app)).toBe(`Exported to ${target}`);
    // A note that only informs goes by itself.
    await expect.poll(() => toastText(app), { timeout: 15_000 }).toBeNull();
    expect(await readHeading(app)).toEqual({ name: 'River', edited: true });
  });
});

/** The two ways a key can come: the X display (a person's keyboard) and WebDriver's key actions. */
const keyPaths = [
  {
    path: 'the X display',
    /**
     * Presses `keys` (xdotool names) in the window, which a click gets the X focus for; with a dialog
     * open the click would land on its backdrop, so the window is given the focus directly.
     */
    press: async (app: AppSession, keys: string) => {
      if (await dialogOpen(app)) focusWindow(app);
      else await clickThroughDisplay(app, await elementLocated(app, windowSpot, 5_000));
      typeKeys(keys);
    },
  },
  {
    path: 'WebDriver key actions',
    press: async (app: AppSession, keys: string) => {
      const named: Record<string, string> = {
        ctrl: Key.CONTROL,
        shift: Key.SHIFT,
        F1: Key.F1,
        Escape: Key.ESCAPE,
      };
      const parts = keys.split('+').map((part) => named[part] ?? part);
      const key = parts.pop()!;
      let actions = app.driver.actions();
      for (const modifier of parts) actions = actions.keyDown(modifier);
      actions = actions.keyDown(key).keyUp(key);
      for (const modifier of parts.reverse()) actions = actions.keyUp(modifier);
      await actions.perform();
    },
  },
];

describe.each(keyPaths)('keys through $path', ({ press: pressKeys }) => {
  let app: AppSession;

  beforeAll(async () => {
    app = await AppSession.launch();
    clearProfiles(app);
    const saved = await app.invoke('save_profile', {
      deviceId,
      displayName: 'Lake',
      text: expectedText({}),
      profileId: null,
    });
    expect(saved.ok).toBe(true);
  });

  afterAll(async () => {
    if (app) clearProfiles(app);
    await app?.close();
  });

  test('Ctrl+S saves the edited profile', async () => {
    await restartPage(app);
    await clickProfile(app, 'Lake');
    await choose(app, 'File format', 'GPX');
    await expectNamed(app, 'Lake', true);
    await pressKeys(app, 'ctrl+s');
    await expectNamed(app, 'Lake', false);
    expect(storedProfile(app, 'Lake').text).toMatch(/^Format=GPX$/m);
    await expectNoConfirm(app);
  });

  test('F1 opens Help, Escape closes it', async () => {
    await restartPage(app);
    await pressKeys(app, 'F1');
    await expect.poll(() => helpHeading(app)).toBe('Help');
    await pressKeys(app, 'Escape');
    await expect.poll(() => helpHeading(app)).toBeNull();
  });

  test('Ctrl+Z and Ctrl+Shift+Z undo and redo drop-down changes one step at a time', async () => {
    await restartPage(app);
    const defaults = await formValues(app);
    await choose(app, 'File format', 'CSV');
    await choose(app, 'Logging mode', '5s');
    const both = { ...defaults, 'File format': 'CSV', 'Logging mode': '5s' };
    expect(await formValues(app)).toEqual(both);

    await pressKeys(app, 'ctrl+z');
    await expect.poll(() => formValues(app)).toEqual({ ...defaults, 'File format': 'CSV' });
    await pressKeys(app, 'ctrl+shift+z');
    await expect.poll(() => formValues(app)).toEqual(both);
    await pressKeys(app, 'ctrl+z');
    await pressKeys(app, 'ctrl+z');
    await expect.poll(() => formValues(app)).toEqual(defaults);
    await expectNamed(app, null, false);
  });
});

describe('the GTK menu bar', () => {
  let app: AppSession;

  beforeAll(async () => {
    app = await AppSession.launch();
    clearProfiles(app);
    seedTrips(app, 3);
    await restartPage(app);
  });

  afterAll(async () => {
    if (app) clearProfiles(app);
    await app?.close();
  });

  test('F10 and the arrow keys open the Profile and Device menus; History… there opens the history', async () => {
    const pid = app.appPid()!;
    await clickProfile(app, 'Trip 02');
    await clickThroughDisplay(app, await elementLocated(app, windowSpot, 5_000));
    const windows = visibleWindowIds(pid);
    // File, Edit, then Profile and Device.
    typeKeys('F10', 'Right', 'Right');
    await expect.poll(() => visibleWindowIds(pid).length).toBeGreaterThan(windows.length);
    await sleep(300);
    displayScreenshot(app, 'habits-menu-profile');
    typeKeys('Right');
    await sleep(300);
    displayScreenshot(app, 'habits-menu-device');
    // Up from the top comes round to the menu's last item.
    typeKeys('Up', 'Return');
    // The history is a view of the window in place of the form, not a dialog.
    const historyHeading = () =>
      app.driver.executeScript(
        `return document.querySelector('.history-view h2')?.textContent ?? null;`,
      );
    await expect.poll(historyHeading).toBe('History');
    expect(await dialogHeading(app)).toBeNull();
    await expect.poll(() => visibleWindowIds(pid).length).toBe(windows.length);
    await clickButton(app, 'Settings', '.top-bar');
    await expect.poll(historyHeading).toBeNull();
  });

  test('a click on the backdrop of Help leaves Escape to close it', async () => {
    await clickThroughDisplay(app, await elementLocated(app, windowSpot, 5_000));
    typeKeys('F1');
    await expect.poll(() => helpHeading(app)).toBe('Help');
    // The top bar's title lies under the backdrop now: a person clicking beside the dialog.
    await clickThroughDisplay(app, await elementLocated(app, windowSpot, 5_000));
    // The keyboard stays with the dialog, as after a click on its text.
    expect(
      await app.driver.executeScript(
        `return !!document.activeElement?.closest('[aria-modal="true"]');`,
      ),
    ).toBe(true);
    typeKeys('Escape');
    await expect.poll(() => helpHeading(app)).toBeNull();
  });
});

const drives = drivesAvailable();
if (!drives.isPrivate) console.warn(`SKIPPING the read-only logger: ${drives.reason}`);

describe.skipIf(!drives.isPrivate)('a read-only logger', () => {
  const plugged = new Drives();
  let app: AppSession;
  let drive: string;

  beforeAll(async () => {
    plugged.hideHost();
    app = await AppSession.launch();
    drive = plugged.plugIn('R-7350', { readOnly: true });
  });

  afterAll(async () => {
    await app?.close();
    plugged.unplugAll();
  });

  test('Write is disabled with the reason, and Ctrl+Enter writes nothing', async () => {
    await expect
      .poll(async () => (await readDeviceBar(app)).text, { timeout: pollWaitMs })
      .toBe(`R-7350 connected (${drive})`);
    await expect.poll(async () => (await readDeviceBar(app)).write).toBe(false);
    expect(
      await app.driver.executeScript(
        `return document.querySelector('.device-bar .write-reason')?.textContent ?? null;`,
      ),
    ).toBe("R-7350 is read-only. Check the drive's lock switch, or mount it writable.");
    await app.screenshot('habits-read-only');
    await clickThroughDisplay(app, await elementLocated(app, windowSpot, 5_000));
    typeKeys('ctrl+Return');
    await expectNoConfirm(app);
    expect(await toastText(app)).toBeNull();
    expect(readdirSync(drive)).toEqual([]);
  });
});

describe.each([
  { theme: 'light', env: {} as Record<string, string>, dark: false },
  { theme: 'dark', env: { GTK_THEME: 'Adwaita:dark' }, dark: true },
])('axe in the $theme theme', ({ theme, env, dark }) => {
  let app: AppSession;

  beforeAll(async () => {
    app = await AppSession.launch({ env });
    clearProfiles(app);
    seedTrips(app, 40);
    await restartPage(app);
  });

  afterAll(async () => {
    if (app) clearProfiles(app);
    await app?.close();
  });

  test('the theme is the desktop’s', async () => {
    expect(
      await app.driver.executeScript(`return matchMedia('(prefers-color-scheme: dark)').matches;`),
    ).toBe(dark);
  });

  test('the filter: nothing serious', async () => {
    const box = await elementLocated(app, '.sidebar .profile-filter input', 5_000);
    await box.click();
    await box.sendKeys('trip 1');
    await expect.poll(async () => (await readProfiles(app)).names).toEqual(tripNames(10, 19));
    expect(await seriousAxeFindings(app)).toEqual([]);
    await app.screenshot(`habits-${theme}-filter`);
    await box.sendKeys('zzz');
    await expect
      .poll(async () => (await filterBox(app))?.note)
      .toBe('No profile matches “trip 1zzz”.');
    expect(await seriousAxeFindings(app)).toEqual([]);
    await press(app, Key.ESCAPE);
    await expect.poll(async () => (await readProfiles(app)).names).toHaveLength(41);
  });

  test('the name warning of Save As…: nothing serious', async () => {
    await clickButton(app, 'Save As…', '.sidebar');
    const box = await elementLocated(app, '.modal .modal-input', 5_000);
    await box.sendKeys('Trip 07');
    await expect
      .poll(async () => (await readNamePrompt(app))?.warning)
      .toBe('A profile named “Trip 07” exists.');
    expect(await seriousAxeFindings(app)).toEqual([]);
    await app.screenshot(`habits-${theme}-name-warning`);
    await clickButton(app, 'Cancel', '.modal');
    await expect.poll(() => dialogHeading(app)).toBeNull();
  });

  test('Help: nothing serious', async () => {
    await press(app, Key.F1);
    await expect.poll(() => helpHeading(app)).toBe('Help');
    expect(await seriousAxeFindings(app)).toEqual([]);
    await app.screenshot(`habits-${theme}-help`);
    await press(app, Key.ESCAPE);
    await expect.poll(() => helpHeading(app)).toBeNull();
  });
});
