// The history of writes in the real window: two writes with the single Write, the History view (in
// place of the profiles and the form) listing both (newest first) with their outcome, local time and
// zone and their texts, a filter, both exports through the save chooser to files checked byte for byte
// (the CSV, one line per write; the texts, the stored lines), the keyboard in and out of the view, and
// axe in the light and the dark theme. The window runs in a zone of its own (TZ), never the machine's.
import { createHash } from 'node:crypto';
import { appendFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { receiptsCsv } from '../../src/app/receiptsCsv';
import type { WriteReceipt } from '../../src/records';
import { historyTime } from '../../src/texts/shownTime';
import { drivesAvailable } from '../drives';
import type { WebElement } from 'selenium-webdriver';
import { AppSession, answerSaveChooser, visibleWindowIds } from '../harness';
import { Key, focused, press, seriousAxeFindings, tabTo } from './a11y';
import {
  Drives,
  answerConfirm,
  choose,
  clickButton,
  deviceId,
  dialogHeading,
  restartPage,
  waitForConnected,
} from './ui';

const writeLabel = 'Write CONFIG.TXT to R-7350';
// Nepal: +05:45 all year, an offset no test machine's zone is likely to share.
const zone = { TZ: 'Asia/Kathmandu' };
const kathmandu = () => 345;

const drives = drivesAvailable();
if (!drives.isPrivate) console.warn(`SKIPPING the history flows: ${drives.reason}`);

async function receipts(app: AppSession): Promise<WriteReceipt[]> {
  const reply = await app.invoke('list_write_receipts', { deviceId });
  expect(reply.ok).toBe(true);
  return (reply.value as { records: WriteReceipt[] }).records;
}

/** The History view's rows as shown. */
interface HistoryRow {
  time: string;
  logger: string;
  profile: string;
  outcome: string;
  text: string | null;
}

async function historyRows(app: AppSession): Promise<HistoryRow[]> {
  return (await app.driver.executeScript(`
    return [...document.querySelectorAll('.history-row')].map((row) => ({
      time: row.querySelector('.history-time').textContent,
      logger: row.querySelector('.history-logger').textContent,
      profile: row.querySelector('.history-profile').textContent,
      outcome: row.querySelector('.history-outcome').textContent,
      text: row.querySelector('pre')?.textContent ?? null,
    }));
  `)) as HistoryRow[];
}

async function historyNotice(app: AppSession): Promise<string> {
  return (await app.driver.executeScript(
    `return document.querySelector('.history-notice')?.textContent ?? '';`,
  )) as string;
}

/** The heading of the History view, or null while the window shows the settings. */
async function historyHeading(app: AppSession): Promise<string | null> {
  return (await app.driver.executeScript(
    `return document.querySelector('.history-view h2')?.textContent ?? null;`,
  )) as string | null;
}

/** Whether the profiles and the form are drawn: they are hidden while the history is shown. */
async function settingsShown(app: AppSession): Promise<boolean> {
  return (await app.driver.executeScript(
    `return document.querySelector('.main').getClientRects().length > 0;`,
  )) as boolean;
}

/** The entries of the history's filter captioned `caption`, as shown. */
async function filterEntries(app: AppSession, caption: string): Promise<string[]> {
  return (await app.driver.executeScript(
    `const label = [...document.querySelectorAll('.history-filter label')]
       .find((l) => l.textContent === arguments[0]);
     return [...document.getElementById(label.htmlFor).options].map((o) => o.textContent);`,
    caption,
  )) as string[];
}

/** Chooses the entry `entry` of the history's filter `caption`, by clicking it. */
async function chooseFilter(app: AppSession, caption: string, entry: string): Promise<void> {
  const option = (await app.driver.executeScript(
    `const label = [...document.querySelectorAll('.history-filter label')]
       .find((l) => l.textContent === arguments[0]);
     const select = document.getElementById(label.htmlFor);
     select.scrollIntoView({ block: 'nearest' });
     return [...select.options].find((o) => o.textContent === arguments[1]) ?? null;`,
    caption,
    entry,
  )) as WebElement | null;
  if (!option) throw new Error(`the filter "${caption}" has no entry "${entry}"`);
  await option.click();
}

async function openHistory(app: AppSession): Promise<void> {
  await clickButton(app, 'History', '.top-bar');
  await expect.poll(() => historyHeading(app)).toBe('History');
  // A view of the window, not a dialog over it.
  expect(await dialogHeading(app)).toBeNull();
  expect(await settingsShown(app)).toBe(false);
  await expect
    .poll(() =>
      app.driver.executeScript(
        `return document.querySelector('.history-rows, .history-empty, .history-failed') !== null;`,
      ),
    )
    .toBe(true);
}

describe.skipIf(!drives.isPrivate)('the history of writes', () => {
  const plugged = new Drives();
  let app: AppSession;
  let drive: string;
  let exportFolder: string;

  beforeAll(async () => {
    exportFolder = mkdtempSync(join(tmpdir(), 'veltrana-history-'));
    plugged.hideHost();
    app = await AppSession.launch({ env: zone });
    drive = plugged.plugIn('R-7350');
    await waitForConnected(app, drive);
  });

  afterAll(async () => {
    await app?.close();
    plugged.unplugAll();
    if (exportFolder) rmSync(exportFolder, { recursive: true, force: true });
  });

  test('two writes are listed newest first, with their texts, and exported byte for byte', async () => {
    const written: string[] = [];
    for (const format of ['CSV', 'GPX']) {
      const before = (await receipts(app)).length;
      await choose(app, 'File format', format);
      await clickButton(app, writeLabel, '.device-bar');
      await answerConfirm(app, true);
      await expect.poll(() => dialogHeading(app)).toBe('Configuration written');
      await clickButton(app, 'Close', '.modal');
      await expect.poll(() => dialogHeading(app)).toBeNull();
      const text = readFileSync(join(drive, 'CONFIG.TXT'), 'utf8');
      written.push(text);
      // The Write records its receipt right behind the write.
      await expect.poll(async () => (await receipts(app)).length).toBe(before + 1);
    }
    expect(written[0]).not.toBe(written[1]);

    const stored = await receipts(app);
    expect(stored.map((receipt) => receipt.text)).toEqual([written[1], written[0]]);
    for (const receipt of stored) {
      expect(receipt.sha256).toBe(createHash('sha256').update(receipt.text, 'utf8').digest('hex'));
    }

    await openHistory(app);
    // A tmpfs drive has no serial and no file system UUID: the mount point names it, and says so.
    const expectedRows = stored.map((receipt) => ({
      time: historyTime(receipt.time, kathmandu),
      logger: `${drive} (no identity of its own)`,
      profile: 'Default',
      outcome: 'Written',
      text: null,
    }));
    expect(await historyRows(app)).toEqual(expectedRows);
    expect(expectedRows[0].time).toMatch(/ \+05:45$/);

    await clickButton(app, 'Show text', '.history-row:first-of-type');
    await expect
      .poll(async () => (await historyRows(app)).map((row) => row.text))
      .toEqual([written[1], null]);
    // The device bar stays with the view.
    expect(
      await app.driver.executeScript(`return document.querySelector('.device-bar') !== null;`),
    ).toBe(true);

    const path = join(exportFolder, 'writes.csv');
    const before = visibleWindowIds(app.appPid()!);
    await clickButton(app, 'Export CSV…', '.history-view');
    await answerSaveChooser(app.appPid()!, before, path);
    await expect.poll(() => historyNotice(app)).toBe(`History exported to ${path}.`);
    // One line per write after the header, whatever lines its text has, with the window's zone.
    const csv = readFileSync(path, 'utf8');
    expect(csv).toBe(receiptsCsv(stored, kathmandu));
    expect(csv.split('\r\n')).toHaveLength(stored.length + 2);
    expect(csv).toContain(`${stored[0].time.slice(0, 10)}T`);
    expect(csv).toContain(`+05:45,,,,${drive},,default,Default,written,,,`);

    // The texts: the store's own lines, newest first, as the list shows them.
    const textsPath = join(exportFolder, 'writes.jsonl');
    const beforeTexts = visibleWindowIds(app.appPid()!);
    await clickButton(app, 'Export texts…', '.history-view');
    await answerSaveChooser(app.appPid()!, beforeTexts, textsPath);
    await expect.poll(() => historyNotice(app)).toBe(`History exported to ${textsPath}.`);
    const storedLines = readFileSync(
      join(
        app.home,
        'Library',
        'Application Support',
        'VeltranaConfig',
        'writes',
        `${deviceId}.jsonl`,
      ),
      'utf8',
    )
      .split('\n')
      .filter((line) => line !== '')
      .reverse();
    expect(readFileSync(textsPath, 'utf8')).toBe(storedLines.map((line) => `${line}\n`).join(''));

    // A day filter in the window's zone: the days of the writes there, today said so, and Export
    // writes what it shows.
    const days = await filterEntries(app, 'Day');
    expect(days[0]).toBe('All days');
    expect(days.slice(1).map((day) => day.replace(/^Today, /, ''))).toEqual([
      ...new Set(expectedRows.map((row) => row.time.slice(0, 10))),
    ]);
    await chooseFilter(app, 'Day', days[1]!);
    await expect
      .poll(async () => (await historyRows(app)).length)
      .toBe(
        expectedRows.filter((row) => row.time.startsWith(days[1]!.replace(/^Today, /, ''))).length,
      );
    await chooseFilter(app, 'Day', 'All days');
    await expect.poll(async () => (await historyRows(app)).length).toBe(2);

    await clickButton(app, 'Settings', '.top-bar');
    await expect.poll(() => historyHeading(app)).toBeNull();
    expect(await settingsShown(app)).toBe(true);
  });

  test('the keyboard: the switch, the heading, Tab through the view and on, Escape back to History', async () => {
    await restartPage(app);
    expect((await tabTo(app, 'History')).dialog).toBeNull();
    await press(app, Key.ENTER);
    await expect.poll(() => historyHeading(app)).toBe('History');
    await expect
      .poll(() =>
        app.driver.executeScript(`return document.activeElement.matches('.history-view h2');`),
      )
      .toBe(true);
    await expect
      .poll(() =>
        app.driver.executeScript(`return document.querySelectorAll('.history-row').length;`),
      )
      .toBe(2);

    const inView = () =>
      app.driver.executeScript(
        `return document.querySelector('.history-view').contains(document.activeElement);`,
      ) as Promise<boolean>;
    const stops: string[] = [];
    for (let step = 0; step < 8; step++) {
      await press(app, Key.TAB);
      const now = await focused(app);
      expect(now).toMatchObject({ dialog: null, ring: true });
      expect(await inView()).toBe(true);
      stops.push(now.name);
    }
    // The four filters, the two rows' toggles and the two exports: the switch is off without a
    // logger known by UUID or serial.
    expect(stops).toEqual([
      'Logger',
      'Tag',
      'Profile',
      'Day',
      'Show text',
      'Show text',
      'Export CSV…',
      'Export texts…',
    ]);
    // No trap: Tab goes on to the rest of the window.
    await press(app, Key.TAB);
    expect(await inView()).toBe(false);
    await press(app, Key.TAB, { shift: true });
    expect(await inView()).toBe(true);

    await press(app, Key.ESCAPE);
    await expect.poll(() => historyHeading(app)).toBeNull();
    expect(await settingsShown(app)).toBe(true);
    expect(await focused(app)).toEqual({ name: 'History', dialog: null, ring: true });
  });
});

describe.skipIf(!drives.isPrivate).each([
  { theme: 'light', env: {} as Record<string, string> },
  { theme: 'dark', env: { GTK_THEME: 'Adwaita:dark' } },
])('the History view in the $theme theme', ({ theme, env }) => {
  let app: AppSession;

  beforeAll(async () => {
    app = await AppSession.launch({ env });
  });

  afterAll(async () => {
    await app?.close();
  });

  test('has no serious accessibility finding, with a text shown and a line skipped', async () => {
    // Two records as the native write keeps them, the newer one failed, then a line cut short, as a
    // write interrupted by a crash would leave it.
    const history = join(app.home, 'Library', 'Application Support', 'VeltranaConfig', 'writes');
    mkdirSync(history, { recursive: true });
    const lines = [
      ['Lake', '[SETTINGS]\r\nTimeZone=+02:00\r\n', '2026-12-16T19:42:07Z'],
      ['Road', '[RECORD]\r\nFormat=CSV\r\n', '2026-12-16T19:43:07Z'],
    ].map(([name, text, time]) =>
      JSON.stringify({
        time,
        logger: {
          fileSystemUuid: '1A2B-3C4D',
          serial: 'R7350-0001',
          driveName: 'Veltrana R-7350',
          mountPoint: '/media/R-7350',
        },
        profile: { id: `p-${name.toLowerCase()}`, displayName: name, builtIn: false },
        ...(name === 'Road'
          ? { outcome: 'failed', failure: 'Read-only file system (os error 30)' }
          : { outcome: 'written' }),
        text,
        sha256: createHash('sha256').update(text).digest('hex'),
      }),
    );
    appendFileSync(
      join(history, `${deviceId}.jsonl`),
      `${lines.join('\n')}\n{"time":"2026-12-16T19:4\n`,
    );
    await restartPage(app);
    await openHistory(app);
    await clickButton(app, 'Show text', '.history-row:first-of-type');
    expect((await historyRows(app)).map((row) => [row.profile, row.outcome])).toEqual([
      ['Road', 'Failed'],
      ['Lake', 'Written'],
    ]);
    expect(
      await app.driver.executeScript(
        `return document.querySelector('.history-failure')?.textContent;`,
      ),
    ).toBe('The write failed: Read-only file system (os error 30)');
    expect(
      await app.driver.executeScript(
        `return document.querySelector('.history-skipped')?.textContent;`,
      ),
    ).toBe('1 line of the history could not be read and was skipped.');
    expect(await seriousAxeFindings(app)).toEqual([]);
    await app.screenshot(`history-${theme}`);
  });
});
