// The history of writes in the real window: two writes with the single Write, the History dialog
// listing both (newest first) with their texts, the export through the save chooser to a file checked
// byte for byte, the keyboard inside the dialog, and axe in the light and the dark theme.
import { createHash } from 'node:crypto';
import { appendFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { WriteReceipt } from '../../src/records';
import { drivesAvailable } from '../drives';
import { AppSession, answerSaveChooser, visibleWindowIds } from '../harness';
import { Key, focused, press, seriousAxeFindings, tabTo } from './a11y';
import {
  Drives,
  answerConfirm,
  choose,
  clickButton,
  deviceId,
  dialogHeading,
  pageTime,
  restartPage,
  waitForConnected,
} from './ui';

const writeLabel = 'Write CONFIG.TXT to R-7350';

const drives = drivesAvailable();
if (!drives.isPrivate) console.warn(`SKIPPING the history flows: ${drives.reason}`);

async function receipts(app: AppSession): Promise<WriteReceipt[]> {
  const reply = await app.invoke('list_write_receipts', { deviceId });
  expect(reply.ok).toBe(true);
  return (reply.value as { records: WriteReceipt[] }).records;
}

/** The History dialog's entries as shown. */
async function historyRows(
  app: AppSession,
): Promise<{ time: string; logger: string; profile: string; text: string | null }[]> {
  return (await app.driver.executeScript(`
    return [...document.querySelectorAll('.history-rows li')].map((li) => ({
      time: li.querySelector('.history-time').textContent,
      logger: li.querySelector('.history-logger').textContent,
      profile: li.querySelector('.history-profile').textContent,
      text: li.querySelector('pre')?.textContent ?? null,
    }));
  `)) as { time: string; logger: string; profile: string; text: string | null }[];
}

async function historyNotice(app: AppSession): Promise<string> {
  return (await app.driver.executeScript(
    `return document.querySelector('.history-notice')?.textContent ?? '';`,
  )) as string;
}

async function openHistory(app: AppSession): Promise<void> {
  await clickButton(app, 'History', '.top-bar');
  await expect.poll(() => dialogHeading(app)).toBe('History');
  await expect
    .poll(() =>
      app.driver.executeScript(
        `return document.querySelector('.history-rows, .history-empty, .history-failed') !== null;`,
      ),
    )
    .toBe(true);
}

/** One CSV cell as a spreadsheet reads it back: quoted where a comma, quote or line end is in it. */
function cell(value: string | null): string {
  if (value === null) return '';
  return /[",\r\n]/.test(value) ? `"${value.replaceAll('"', '""')}"` : value;
}

describe.skipIf(!drives.isPrivate)('the history of writes', () => {
  const plugged = new Drives();
  let app: AppSession;
  let drive: string;
  let exportFolder: string;

  beforeAll(async () => {
    exportFolder = mkdtempSync(join(tmpdir(), 'veltrana-history-'));
    plugged.hideHost();
    app = await AppSession.launch();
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
    // A tmpfs drive has no serial and no file system UUID: the mount point names it.
    const expectedRows = await Promise.all(
      stored.map(async (receipt) => ({
        time: await pageTime(app, receipt.time),
        logger: drive,
        profile: 'Default',
        text: null,
      })),
    );
    expect(await historyRows(app)).toEqual(expectedRows);

    await clickButton(app, 'Show text', '.history-rows li:first-child');
    await expect
      .poll(async () => (await historyRows(app)).map((row) => row.text))
      .toEqual([written[1], null]);

    const path = join(exportFolder, 'writes.csv');
    const before = visibleWindowIds(app.appPid()!);
    await clickButton(app, 'Export…', '.modal');
    await answerSaveChooser(app.appPid()!, before, path);
    await expect.poll(() => historyNotice(app)).toBe(`History exported to ${path}.`);

    const header =
      'time,fileSystemUuid,serial,driveName,mountPoint,profileId,profileName,sha256,text';
    const lines = stored.map((receipt) =>
      [
        receipt.time,
        receipt.logger.fileSystemUuid,
        receipt.logger.serial,
        receipt.logger.driveName,
        drive,
        'default',
        'Default',
        receipt.sha256,
        receipt.text,
      ]
        .map(cell)
        .join(','),
    );
    expect(readFileSync(path, 'utf8')).toBe(
      [header, ...lines].map((line) => `${line}\r\n`).join(''),
    );

    await clickButton(app, 'Close', '.modal');
    await expect.poll(() => dialogHeading(app)).toBeNull();
  });

  test('the keyboard: focus in, Tab kept inside, Escape, focus back to History', async () => {
    await restartPage(app);
    expect((await tabTo(app, 'History')).dialog).toBeNull();
    await press(app, Key.ENTER);
    await expect.poll(async () => (await focused(app)).dialog).toBe('History');

    const stops: string[] = [];
    for (let step = 0; step < 6; step++) {
      await press(app, Key.TAB);
      const now = await focused(app);
      expect(now).toMatchObject({ dialog: 'History', ring: true });
      stops.push(now.name);
    }
    // Two entries with their toggles, Export… and Close, round again: the switch is off without a
    // logger known by UUID or serial.
    expect(new Set(stops)).toEqual(new Set(['Show text', 'Export…', 'Close']));

    await press(app, Key.ESCAPE);
    await expect.poll(() => dialogHeading(app)).toBeNull();
    expect(await focused(app)).toEqual({ name: 'History', dialog: null, ring: true });
  });
});

describe.skipIf(!drives.isPrivate).each([
  { theme: 'light', env: {} as Record<string, string> },
  { theme: 'dark', env: { GTK_THEME: 'Adwaita:dark' } },
])('the History dialog in the $theme theme', ({ theme, env }) => {
  let app: AppSession;

  beforeAll(async () => {
    app = await AppSession.launch({ env });
  });

  afterAll(async () => {
    await app?.close();
  });

  test('has no serious accessibility finding, with a text shown and a line skipped', async () => {
    // Two records as the native write keeps them, then a line cut short, as a write interrupted by a
    // crash would leave it.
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
    await clickButton(app, 'Show text', '.history-rows li:first-child');
    expect((await historyRows(app)).map((row) => row.profile)).toEqual(['Road', 'Lake']);
    expect(
      await app.driver.executeScript(
        `return document.querySelector('.history-skipped')?.textContent;`,
      ),
    ).toBe('1 line of the history could not be read and was skipped.');
    expect(await seriousAxeFindings(app)).toEqual([]);
    await app.screenshot(`history-${theme}`);
  });
});
