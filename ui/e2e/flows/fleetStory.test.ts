// A fleet prepared as its users prepare it, in the real window against a real udisks stack: four loop
// loggers, each with a file system (and so a UUID) of its own, one of them read-only. Each is a row of
// the loggers list named by its volume; the write to all marks the read-only one before it writes and
// records its failure; a logger swapped for a fresh one changes the count at once and the write to the
// ones not yet written goes to it; the logger's own part (it deletes CONFIG.TXT and writes INFO.TXT)
// turns a row to applied; History lists every attempt with its outcome, and its CSV parses as CSV with
// one line per write. The window runs in a zone of its own (TZ), never the machine's.
import { mkdtempSync, readFileSync, rmSync, unlinkSync, utimesSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { receiptsCsvHeader } from '../../src/app/receiptsCsv';
import type { WriteReceipt } from '../../src/records';
import { AppSession, answerSaveChooser, visibleWindowIds } from '../harness';
import { displayScreenshot } from '../screen';
import { startUdisksStack, udisksUnavailable, type UdisksStack } from '../udisks';
import { seriousAxeFindings } from './a11y';
import {
  clickButton,
  deviceId,
  expectedText,
  fleetCount,
  loggerRows,
  pollWaitMs,
  readFleetDialog,
  volumeName,
  type LoggerRowView,
} from './ui';

/** A write to several loggers takes a moment per logger; far above what it takes, a bound for faults. */
const runWaitMs = 20_000;
const readOnlyFailure = 'Read-only file system (os error 30)';

/** RFC 4180 as the export writes it: quoted cells may hold commas and quotes, never a line end here. */
function parseCsv(text: string): string[][] {
  expect(text.endsWith('\r\n')).toBe(true);
  return text
    .slice(0, -2)
    .split('\r\n')
    .map((line) => {
      const cells: string[] = [];
      let cell = '';
      let quoted = false;
      for (let i = 0; i < line.length; i++) {
        const char = line[i]!;
        if (quoted && char === '"' && line[i + 1] === '"') {
          cell += '"';
          i++;
        } else if (char === '"') quoted = !quoted;
        else if (char === ',' && !quoted) {
          cells.push(cell);
          cell = '';
        } else cell += char;
      }
      expect(quoted).toBe(false);
      cells.push(cell);
      return cells;
    });
}

async function receipts(app: AppSession): Promise<WriteReceipt[]> {
  const reply = await app.invoke('list_write_receipts', { deviceId });
  expect(reply.ok).toBe(true);
  return (reply.value as { records: WriteReceipt[] }).records;
}

/** The rows by name, with what they say, for comparing without the list's order. */
const byName = (rows: readonly LoggerRowView[]) =>
  Object.fromEntries(rows.map(({ name, state, text }) => [name, { state, text }]));

const unavailable = udisksUnavailable();
if (unavailable) console.warn(`SKIPPING the fleet on a udisks stack: ${unavailable}`);

describe.skipIf(unavailable !== undefined)('a fleet of four loop loggers', () => {
  let stack: UdisksStack;
  let app: AppSession;
  let exportFolder: string;

  beforeAll(async () => {
    stack = await startUdisksStack();
    app = await AppSession.launch({
      env: { DBUS_SYSTEM_BUS_ADDRESS: stack.busAddress, TZ: 'Asia/Kathmandu' },
    });
    exportFolder = mkdtempSync(join(tmpdir(), 'veltrana-fleet-'));
  });

  afterAll(async () => {
    await app?.close();
    await stack?.unplugAll();
    await stack?.stop();
    if (exportFolder) rmSync(exportFolder, { recursive: true, force: true });
  });

  test('rows by identity, a write to all with a read-only logger, a swap, the rest, applied, History', async () => {
    const loggers: Awaited<ReturnType<UdisksStack['plugIn']>>[] = [];
    for (let i = 0; i < 4; i++) loggers.push(await stack.plugIn('R-7350', { readOnly: i === 2 }));
    const name = (i: number) => volumeName(loggers[i]!.uuid);
    await expect.poll(async () => (await loggerRows(app)).length, { timeout: pollWaitMs }).toBe(4);
    expect(byName(await loggerRows(app))).toEqual({
      [name(0)]: { state: 'ready', text: 'Ready' },
      [name(1)]: { state: 'ready', text: 'Ready' },
      [name(2)]: { state: 'readOnly', text: 'Read-only' },
      [name(3)]: { state: 'ready', text: 'Ready' },
    });
    expect(await fleetCount(app)).toBe('0 of 4 written');
    expect(await seriousAxeFindings(app)).toEqual([]);

    // A tag for the first logger, typed in its row: kept on this computer, carried into its receipts.
    const tagField = await app.driver.findElement(By.css(`input[aria-label="Tag of ${name(0)}"]`));
    await tagField.click();
    await tagField.sendKeys('Fox F3', Key.ENTER);
    await expect
      .poll(async () => (await app.invoke('list_logger_tags', { deviceId })).value)
      .toEqual([{ fileSystemUuid: loggers[0]!.uuid, serial: null, tag: 'Fox F3' }]);
    await expect
      .poll(async () => (await loggerRows(app)).find((row) => row.name === name(0))?.tag)
      .toBe('Fox F3');

    // The question names each logger by its volume, and says which one cannot be written.
    await clickButton(app, 'Write to all 4 loggers', '.device-bar');
    await expect
      .poll(async () => (await readFleetDialog(app))?.heading)
      .toBe('Write to all 4 loggers?');
    const asking = (await readFleetDialog(app))!;
    expect(Object.fromEntries(asking.rows.map((row) => [row.logger, row.text]))).toEqual({
      [name(0)]: 'Waiting',
      [name(1)]: 'Waiting',
      [name(2)]: 'Read-only: the write to it will fail',
      [name(3)]: 'Waiting',
    });
    await clickButton(app, 'Write to all', '.modal');
    await expect
      .poll(async () => (await readFleetDialog(app))?.heading, { timeout: runWaitMs })
      .toBe('Written to 3 of 4 loggers');
    await clickButton(app, 'Close', '.modal');

    // Each row says what happened to it; the failure is kept as a receipt too.
    await expect.poll(() => fleetCount(app), { timeout: pollWaitMs }).toBe('3 of 4 written');
    await expect
      .poll(async () => (await loggerRows(app)).map((row) => row.state).sort(), {
        timeout: pollWaitMs,
      })
      .toEqual(['failed', 'written', 'written', 'written']);
    const afterRun = byName(await loggerRows(app));
    expect(afterRun[name(2)]).toEqual({ state: 'failed', text: `Failed: ${readOnlyFailure}` });
    expect(afterRun[name(0)]!.text).toMatch(
      /^Written: “Default”, \d{4}-\d\d-\d\d \d\d:\d\d \+05:45 · written$/,
    );
    const firstRun = await receipts(app);
    expect(firstRun.map((receipt) => receipt.outcome).sort()).toEqual([
      'failed',
      'written',
      'written',
      'written',
    ]);
    const failed = firstRun.find((receipt) => receipt.outcome === 'failed')!;
    expect(failed.logger.fileSystemUuid).toBe(loggers[2]!.uuid);
    expect(failed.failure).toBe(readOnlyFailure);
    expect(
      firstRun.find((receipt) => receipt.logger.fileSystemUuid === loggers[0]!.uuid)!.logger.tag,
    ).toBe('Fox F3');
    expect(firstRun.filter((receipt) => receipt.logger.tag === null)).toHaveLength(3);
    displayScreenshot(app, 'fleet-four-loggers-written');

    // A written logger swapped for a fresh one: the count drops at once, the fresh one is the rest.
    await stack.unplug(loggers[1]!.device);
    const fresh = await stack.plugIn('R-7350');
    await expect.poll(() => fleetCount(app), { timeout: pollWaitMs }).toBe('2 of 4 written');
    expect(byName(await loggerRows(app))[volumeName(fresh.uuid)]).toEqual({
      state: 'ready',
      text: 'Ready',
    });
    // The rest: the fresh logger, and the read-only one, which fails again and says so.
    await clickButton(app, 'Write to the 2 not yet written', '.device-bar');
    await expect
      .poll(async () => (await readFleetDialog(app))?.rows.map((row) => row.logger).sort())
      .toEqual([name(2), volumeName(fresh.uuid)].sort());
    await clickButton(app, 'Write to all', '.modal');
    await expect
      .poll(async () => (await readFleetDialog(app))?.heading, { timeout: runWaitMs })
      .toBe('Written to 1 of 2 loggers');
    await clickButton(app, 'Close', '.modal');
    await expect.poll(() => fleetCount(app), { timeout: pollWaitMs }).toBe('3 of 4 written');
    expect(readFileSync(join(fresh.mountPoint, 'CONFIG.TXT'), 'utf8')).toBe(expectedText({}));

    // The logger's own part: unplugged and powered on, it takes CONFIG.TXT and writes its report.
    const first = loggers[0]!;
    const written = (await receipts(app)).find(
      (receipt) => receipt.logger.fileSystemUuid === first.uuid,
    )!;
    unlinkSync(join(first.mountPoint, 'CONFIG.TXT'));
    const report = join(first.mountPoint, 'INFO.TXT');
    writeFileSync(report, 'Veltrana R-7350\r\nFirmware: 2.14.0\r\n');
    const later = new Date(Date.parse(written.time) + 60_000);
    utimesSync(report, later, later);
    const row = (await loggerRows(app)).findIndex((entry) => entry.name === name(0));
    await clickButton(app, `Show files: ${name(0)}`, '.logger-list');
    await expect.poll(async () => (await loggerRows(app))[row]?.selected).toBe(true);
    await clickButton(app, 'Refresh', '.drive-contents');
    await expect
      .poll(async () => byName(await loggerRows(app))[name(0)]?.state, { timeout: pollWaitMs })
      .toBe('applied');
    expect(byName(await loggerRows(app))[name(0)]!.text).toMatch(/^Applied: “Default”, written /);
    expect(await seriousAxeFindings(app)).toEqual([]);
    displayScreenshot(app, 'fleet-four-loggers-applied');

    // History: every attempt, its outcome, and a CSV that a spreadsheet reads one write a line.
    await clickButton(app, 'History', '.top-bar');
    await expect
      .poll(() =>
        app.driver.executeScript(`return document.querySelectorAll('.history-row').length;`),
      )
      .toBe(6);
    const outcomes = (await app.driver.executeScript(
      `return [...document.querySelectorAll('.history-row .history-outcome')].map((c) => c.textContent);`,
    )) as string[];
    expect(outcomes.filter((text) => text.startsWith('Failed'))).toHaveLength(2);
    const shownTags = (await app.driver.executeScript(
      `return [...document.querySelectorAll('.history-row .history-tag')].map((c) => c.textContent);`,
    )) as string[];
    expect(shownTags.filter((tag) => tag === 'Fox F3')).toHaveLength(1);
    expect(await seriousAxeFindings(app)).toEqual([]);
    displayScreenshot(app, 'fleet-history');
    const path = join(exportFolder, 'fleet.csv');
    const before = visibleWindowIds(app.appPid()!);
    await clickButton(app, 'Export CSV…', '.history-view');
    await answerSaveChooser(app.appPid()!, before, path);
    await expect
      .poll(() =>
        app.driver.executeScript(`return document.querySelector('.history-notice')?.textContent;`),
      )
      .toBe(`History exported to ${path}.`);
    const [header, ...lines] = parseCsv(readFileSync(path, 'utf8'));
    expect(header).toEqual([...receiptsCsvHeader]);
    expect(lines).toHaveLength(6);
    for (const line of lines) expect(line).toHaveLength(header!.length);
    const column = (key: string) => lines.map((line) => line[header!.indexOf(key)]);
    expect(column('outcome').sort()).toEqual([
      'failed',
      'failed',
      'written',
      'written',
      'written',
      'written',
    ]);
    expect(
      column('time').every((time) => /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+05:45$/.test(time!)),
    ).toBe(true);
    expect(new Set(column('fileSystemUuid'))).toEqual(
      new Set([...loggers.map((logger) => logger.uuid), fresh.uuid]),
    );
    expect(column('TimeZone').every((value) => value === "'+00:00")).toBe(true);
    expect(column('tag').filter((tag) => tag !== '')).toEqual(['Fox F3']);
  });
});
