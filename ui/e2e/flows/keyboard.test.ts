// The keyboard alone, in the real window, through WebDriver key actions: the whole workflow (choose a
// profile, edit every field, Save As, Write and confirm, Reveal, Delete) with a visible focus ring at
// every stop; and for every dialog, the focus moving in, Tab and Shift+Tab staying inside, Escape
// cancelling and the focus going back to the button that opened it.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { drivesAvailable } from '../drives';
import { AppSession, sleep } from '../harness';
import { Key, focused, press, tabTo, type Focused } from './a11y';
import {
  Drives,
  clearProfiles,
  deviceId,
  dialogHeading,
  formValues,
  pollWaitMs,
  profileFiles,
  questionText,
  readDeviceBar,
  readProfiles,
  restartPage,
} from './ui';

const drives = drivesAvailable();
if (!drives.isPrivate) console.warn(`SKIPPING the keyboard workflows: ${drives.reason}`);

const writeLabel = 'Write CONFIG.TXT to R-7350';

/** Replaces the text of the focused box, keys only: select all, then type. */
async function retype(app: AppSession, text: string): Promise<void> {
  await app.driver.actions().keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).perform();
  await app.driver.actions().sendKeys(Key.BACK_SPACE).sendKeys(text).perform();
}

/** A stop of the workflow: the focus is on `name`, in `dialog` (or on the page), with its ring drawn. */
function expectStop(now: Focused, name: string, dialog: string | null = null): void {
  expect(now).toEqual({ name, dialog, ring: true });
}

describe.skipIf(!drives.isPrivate)('the keyboard alone', () => {
  const plugged = new Drives();
  let app: AppSession;
  let drive: string;

  beforeAll(async () => {
    plugged.hideHost();
    app = await AppSession.launch();
    drive = plugged.plugIn('R-7350');
  });

  afterAll(async () => {
    await app?.close();
    plugged.unplugAll();
  });

  /** A fresh page with the stored profile "Lake" and the drive shown as ready. */
  async function freshStart(): Promise<void> {
    clearProfiles(app);
    const saved = await app.invoke('save_profile', {
      deviceId,
      displayName: 'Lake',
      text: '[SETTINGS]\nTimeZone=+02:00\n',
      profileId: null,
    });
    expect(saved.ok).toBe(true);
    await restartPage(app);
    await expect
      .poll(async () => (await readDeviceBar(app)).text, { timeout: pollWaitMs })
      .toBe(`R-7350 connected (${drive})`);
  }

  /**
   * Selects the profile `name` with keys: Tab to the list (its stop is the selected entry), the arrow
   * keys to the entry, Enter. Leaves the focus on the entry.
   */
  async function chooseByKeys(name: string, from: string, arrow: string): Promise<void> {
    expectStop(await tabTo(app, from), from);
    if (name !== from) await press(app, arrow);
    expectStop(await focused(app), name);
    await press(app, Key.ENTER);
  }

  test('a whole workflow: profile, every field, Save As, Write, Reveal, Delete', async () => {
    await freshStart();
    await chooseByKeys('Lake', 'Default', Key.ARROW_DOWN);
    await expect.poll(async () => (await readProfiles(app)).active).toBe('Lake');

    // Every choice moves one step down with the arrow key; the times and the amount are typed.
    const before = await formValues(app);
    for (const label of [
      'Time zone',
      'Motion detection',
      // Fusion content first: it can be set only while the file format is FUSION.
      'Fusion content',
      'File format',
      'Logging mode',
      'Speed mask mode',
      'One track per day',
      'Scheduled power-on',
    ]) {
      expectStop(await tabTo(app, label), label);
      await press(app, Key.ARROW_DOWN);
      if (label === 'Speed mask mode') {
        await press(app, Key.TAB);
        expectStop(await focused(app), 'Speed mask value');
        await retype(app, '25');
        await press(app, Key.TAB);
        expectStop(await focused(app), 'Speed mask unit');
        await press(app, Key.ARROW_DOWN);
      }
    }
    for (const [label, text] of [
      ['Wake time', '07:15'],
      ['Duration', '02:30'],
    ] as const) {
      expectStop(await tabTo(app, label), label);
      await retype(app, text);
    }
    const after = await formValues(app);
    // Switching the schedule on turns motion detection off again; the speed mask shows as its mode,
    // which is on already, so its amount and unit tell; every other field changed.
    const changed = Object.keys(before).filter((label) => after[label] !== before[label]);
    expect(changed).toEqual(
      Object.keys(before).filter((label) => !['Motion detection', 'Speed mask'].includes(label)),
    );
    expect(
      await app.driver.executeScript(
        `return [...document.querySelectorAll('.speed-mask-row > *')].map((part) => part.value);`,
      ),
    ).toEqual(['ON', '25', 'MI']);
    expect(after).toMatchObject({
      'Motion detection': 'OFF',
      'Wake time': '07:15',
      Duration: '02:30',
    });

    expectStop(await tabTo(app, 'Save As…'), 'Save As…');
    await press(app, Key.ENTER);
    expectStop(await focused(app), 'Profile display name', 'Save As…');
    await retype(app, 'Trip');
    await press(app, Key.ENTER);
    await expect.poll(async () => (await readProfiles(app)).active).toBe('Trip');
    expectStop(await focused(app), 'Save As…');

    expectStop(await tabTo(app, writeLabel), writeLabel);
    await press(app, Key.ENTER);
    expectStop(await focused(app), 'Write', 'Write configuration to device?');
    await press(app, Key.ENTER);
    await expect.poll(() => dialogHeading(app)).toBe('Configuration written');
    expectStop(await focused(app), 'Close', 'Configuration written');
    const written = readFileSync(join(drive, 'CONFIG.TXT'), 'utf8');
    expect(written).toContain('Wake=07:15');
    // Enter on Close closes the steps and nothing else: no second write asks again.
    await press(app, Key.ENTER);
    await expect.poll(() => dialogHeading(app)).toBeNull();
    await sleep(500);
    expect(await questionText(app)).toBeNull();
    expectStop(await focused(app), writeLabel);

    const calls = app.programCalls().length;
    expectStop(await tabTo(app, 'Reveal in file manager'), 'Reveal in file manager');
    await press(app, Key.ENTER);
    await expect.poll(() => app.programCalls().length).toBeGreaterThan(calls);
    expect(app.programCalls().slice(calls).flat().join(' ')).toContain(drive);

    expectStop(await tabTo(app, 'Delete'), 'Delete');
    await press(app, Key.ENTER);
    expectStop(await focused(app), 'Cancel', 'Delete profile \u201cTrip\u201d?');
    await press(app, Key.TAB);
    expectStop(await focused(app), 'Delete', 'Delete profile \u201cTrip\u201d?');
    await press(app, Key.ENTER);
    await expect.poll(async () => (await readProfiles(app)).names).toEqual(['Default', 'Lake']);
    // Lake's text and meta files are all that is left.
    expect(profileFiles(app)).toHaveLength(2);
  });

  /** Puts the focus on the page's button `name` the way Tab would, and presses Enter on it. */
  async function openWith(name: string): Promise<void> {
    expectStop(await tabTo(app, name), name);
    await press(app, Key.ENTER);
  }

  test.each([
    { dialog: 'How to apply', opener: 'How to apply', controls: ['Close'], prepare: null },
    {
      dialog: 'Save As…',
      opener: 'Save As…',
      controls: ['Profile display name', 'Cancel', 'Save'],
      prepare: null,
    },
    {
      dialog: 'You have unsaved changes. Save, discard, or cancel?',
      opener: 'Default',
      controls: ['Discard', 'Cancel', 'Save'],
      prepare: 'edit',
    },
    {
      dialog: 'Write configuration to device?',
      opener: writeLabel,
      controls: ['Cancel', 'Write'],
      prepare: null,
    },
    {
      dialog: 'Configuration written',
      opener: writeLabel,
      controls: ['Close', 'Eject R-7350'],
      prepare: 'write',
    },
    {
      dialog: 'Delete profile \u201cLake\u201d?',
      opener: 'Delete',
      controls: ['Cancel', 'Delete'],
      prepare: null,
    },
  ])(
    '$dialog: focus in, Tab kept inside, Escape, focus back',
    async ({ dialog, opener, controls, prepare }) => {
      await freshStart();
      await chooseByKeys('Lake', 'Default', Key.ARROW_DOWN);
      await expect.poll(async () => (await readProfiles(app)).active).toBe('Lake');
      if (prepare === 'edit') {
        expectStop(await tabTo(app, 'File format'), 'File format');
        await press(app, Key.ARROW_DOWN);
        // Another entry of the list opens the question.
        await chooseByKeys('Default', 'Lake', Key.ARROW_UP);
      } else await openWith(opener);
      if (prepare === 'write') {
        await expect.poll(async () => (await focused(app)).name).toBe('Write');
        await press(app, Key.ENTER);
      }
      await expect.poll(async () => (await focused(app)).dialog).toBe(dialog);

      // Round the dialog forwards and backwards: every stop is inside, and it goes round.
      const start = (await focused(app)).name;
      const forwards: string[] = [];
      for (let step = 0; step < controls.length; step++) {
        await press(app, Key.TAB);
        const now = await focused(app);
        expect(now.dialog).toBe(dialog);
        forwards.push(now.name);
      }
      expect(forwards[forwards.length - 1]).toBe(start);
      expect([...forwards].sort()).toEqual([...controls].sort());
      const backwards: string[] = [];
      for (let step = 0; step < controls.length; step++) {
        await press(app, Key.TAB, { shift: true });
        const now = await focused(app);
        expect(now.dialog).toBe(dialog);
        backwards.push(now.name);
      }
      expect(backwards[backwards.length - 1]).toBe(start);
      expect(backwards.reverse().slice(1)).toEqual(forwards.slice(0, -1));

      await press(app, Key.ESCAPE);
      await expect.poll(async () => (await focused(app)).dialog).toBeNull();
      expect(await questionText(app)).toBeNull();
      expect(await dialogHeading(app)).toBeNull();
      expectStop(await focused(app), opener);
      // Escape cancelled: nothing was deleted, and the edits are still there.
      expect((await readProfiles(app)).names).toEqual(['Default', 'Lake']);
    },
  );
});
