// One configuration written to several loggers at once from the real window. Against a real udisks
// stack (loop devices with an ext4 file system labelled R-7350, mounted by udisks): the bar's offer, the
// question that lists the loggers, the write to each of them (one of them read-only), Eject all, and the
// bar's count once a written logger was swapped for a new one. Then, with tmpfs loggers and one slow
// FUSE logger (tests/faultfs) that holds its flush, the dialog by keyboard and through axe while it runs
// and once it is done, with pictures of both and of a run that failed on one logger.
//
// Loop devices have no drive object in udisks: no drive name, no serial. They are told apart by their
// file system's UUID, so a logger made afresh (a new UUID) counts as not yet written even where it
// takes the loop device and the mount point of the one it replaced.
import { existsSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { userInfo } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import type { WriteReceipt } from '../../src/records';
import { nextStepsList } from '../../src/texts/uiTexts';
import { drivesAvailable } from '../drives';
import { FaultDrive, faultfsBinary } from '../faultDrive';
import { AppSession, untilAnimationsFinish } from '../harness';
import { isMounted, startUdisksStack, udisksUnavailable, type UdisksStack } from '../udisks';
import { Key, focused, press, seriousAxeFindings, tabTo } from './a11y';
import {
  Drives,
  choose,
  clickButton,
  deviceBarEntries,
  deviceId,
  expectedText,
  fleetCount,
  pollWaitMs,
  questionText,
  readFleetDialog,
  restartPage,
  volumeName,
  type FleetView,
} from './ui';

const readOnlyFailure = 'Failed: Read-only file system (os error 30)';
/** A write to several loggers takes a moment per logger; far above what it takes, a bound for faults. */
const runWaitMs = 20_000;

/** The bar's offer to write to all loggers, or null while it is not shown. */
async function writeAllOffer(app: AppSession): Promise<{ text: string; enabled: boolean } | null> {
  return (await app.driver.executeScript(`
    const button = document.querySelector('footer.device-bar button.write-all');
    return button ? { text: button.textContent.trim(), enabled: !button.disabled } : null;
  `)) as { text: string; enabled: boolean } | null;
}

/** Waits until the bar offers to write to `count` loggers. */
async function offersWriteAll(app: AppSession, count: number): Promise<void> {
  await expect
    .poll(() => writeAllOffer(app), { timeout: pollWaitMs })
    .toEqual({ text: `Write to all ${count} loggers`, enabled: true });
}

/** Waits until the open dialog's heading is `heading`, and answers what it then shows. */
async function fleetShows(app: AppSession, heading: string, timeout = 5_000): Promise<FleetView> {
  await expect.poll(async () => (await readFleetDialog(app))?.heading, { timeout }).toBe(heading);
  return (await readFleetDialog(app))!;
}

/** The rows as logger → what the row says and its state, for comparing without the list's order. */
function rowsByLogger(view: FleetView): Record<string, { state: string; text: string }> {
  return Object.fromEntries(view.rows.map(({ path, state, text }) => [path, { state, text }]));
}

/** Every logger's row in `state`, saying `text`. */
function allRows(
  loggers: readonly string[],
  state: string,
  text: string,
): Record<string, { state: string; text: string }> {
  return Object.fromEntries(loggers.map((logger) => [logger, { state, text }]));
}

const buttonTexts = (view: FleetView): string[] => view.buttons.map((b) => b.text).sort();

/** The files at the root of a logger, besides ext4's own lost+found. */
const filesOn = (root: string): string[] =>
  readdirSync(root)
    .filter((name) => name !== 'lost+found')
    .sort();

const unavailable = udisksUnavailable();
if (unavailable) console.warn(`SKIPPING the writes to several udisks loggers: ${unavailable}`);

describe.skipIf(unavailable !== undefined)('writing to several loggers udisks knows', () => {
  let stack: UdisksStack;
  let app: AppSession;

  beforeAll(async () => {
    stack = await startUdisksStack();
  });

  beforeEach(async () => {
    // A window of its own for each test: the page remembers which loggers it wrote for the session.
    app = await AppSession.launch({ env: { DBUS_SYSTEM_BUS_ADDRESS: stack.busAddress } });
  });

  afterEach(async () => {
    await app?.close();
    await stack.unplugAll();
  });

  afterAll(async () => {
    await stack?.stop();
  });

  /** Three loggers mounted by udisks, the one at `readOnly` (an index) read-only. */
  async function plugInThree(readOnly?: number) {
    const loggers = [];
    for (let i = 0; i < 3; i++)
      loggers.push(await stack.plugIn('R-7350', { readOnly: i === readOnly }));
    await offersWriteAll(app, 3);
    return loggers;
  }

  /** Opens the dialog from the bar and confirms; answers the dialog once the run is done. */
  async function writeToAll(count: number, heading: string): Promise<FleetView> {
    await clickButton(app, `Write to all ${count} loggers`, '.device-bar');
    await fleetShows(app, `Write to all ${count} loggers?`);
    await clickButton(app, 'Write to all', '.modal');
    return fleetShows(app, heading, runWaitMs);
  }

  test('three loggers: the question lists them, each gets the form text, Eject all ejects each', async () => {
    const loggers = await plugInThree();
    const paths = loggers.map((logger) => logger.mountPoint);
    await choose(app, 'Time zone', '+05:45');
    const text = expectedText({ TimeZone: '+05:45' });

    await clickButton(app, 'Write to all 3 loggers', '.device-bar');
    const asking = await fleetShows(app, 'Write to all 3 loggers?');
    expect(asking.text).toContain(
      'CONFIG.TXT with \u201cDefault\u201d (edited) goes to the root of each logger below, ' +
        'replacing any CONFIG.TXT there.',
    );
    expect(asking.rows.map((row) => row.path).sort()).toEqual([...paths].sort());
    // Each named by its own volume, never by where it happens to be mounted.
    expect(asking.rows.map((row) => row.logger).sort()).toEqual(
      loggers.map((logger) => volumeName(logger.uuid)).sort(),
    );
    expect(asking.live).toBe('polite');
    expect(buttonTexts(asking)).toEqual(['Cancel', 'Write to all']);
    expect((await focused(app)).name).toBe('Write to all');
    // Asking writes nothing yet.
    for (const path of paths) expect(filesOn(path)).toEqual([]);

    await clickButton(app, 'Write to all', '.modal');
    const done = await fleetShows(app, 'Written to all 3 loggers', runWaitMs);
    expect(rowsByLogger(done)).toEqual(allRows(paths, 'written', 'Written'));
    expect(done.text).toContain('Next steps (required order):');
    expect(done.steps).toEqual([...nextStepsList]);
    expect(buttonTexts(done)).toEqual(['Close', 'Eject all']);
    expect((await focused(app)).name).toBe('Close');
    // The text the single Write makes of these settings, byte for byte, and no temporary file left.
    for (const path of paths) {
      expect(filesOn(path)).toEqual(['CONFIG.TXT']);
      expect(readFileSync(join(path, 'CONFIG.TXT'), 'utf8')).toBe(text);
    }

    await clickButton(app, 'Eject all', '.modal');
    await expect
      .poll(async () => rowsByLogger((await readFleetDialog(app))!), { timeout: runWaitMs })
      .toEqual(allRows(paths, 'ejected', 'Ejected'));
    for (const { device, mountPoint } of loggers) {
      expect(stack.mountPointsOf(device)).toEqual([]);
      expect(isMounted(mountPoint)).toBe(false);
    }
    await clickButton(app, 'Close', '.modal');
    await expect.poll(() => readFleetDialog(app)).toBeNull();
    // Nothing mounted is left to write to.
    await expect.poll(() => writeAllOffer(app), { timeout: pollWaitMs }).toBeNull();
  });

  test('one logger of three read-only: its row says why, the two others are written, all are ejected', async () => {
    const loggers = await plugInThree(1);
    const paths = loggers.map((logger) => logger.mountPoint);
    const readOnly = paths[1]!;

    const done = await writeToAll(3, 'Written to 2 of 3 loggers');
    expect(rowsByLogger(done)).toEqual({
      ...allRows(paths, 'written', 'Written'),
      [readOnly]: { state: 'failed', text: readOnlyFailure },
    });
    expect(filesOn(readOnly)).toEqual([]);
    for (const path of [paths[0]!, paths[2]!]) {
      expect(readFileSync(join(path, 'CONFIG.TXT'), 'utf8')).toBe(expectedText({}));
    }

    // The logger that failed is ejected too: the user unplugs them all.
    await clickButton(app, 'Eject all', '.modal');
    await expect
      .poll(async () => rowsByLogger((await readFleetDialog(app))!), { timeout: runWaitMs })
      .toEqual(allRows(paths, 'ejected', 'Ejected'));
    for (const { device } of loggers) expect(stack.mountPointsOf(device)).toEqual([]);
    await clickButton(app, 'Close', '.modal');
  });

  test('a written logger swapped for a new one: the bar counts it, and the offer of the rest writes only to it', async () => {
    const loggers = await plugInThree();
    const done = await writeToAll(3, 'Written to all 3 loggers');
    expect(done.rows.map((row) => row.state)).toEqual(['written', 'written', 'written']);
    await clickButton(app, 'Close', '.modal');
    await expect.poll(() => readFleetDialog(app)).toBeNull();

    const written = (uuid: string) => `${volumeName(uuid)} \u00b7 written`;
    await expect.poll(() => fleetCount(app), { timeout: pollWaitMs }).toBe('3 of 3 written');
    expect((await deviceBarEntries(app)).sort()).toEqual(
      loggers.map((logger) => written(logger.uuid)).sort(),
    );

    // The new logger usually takes the freed loop device and mount point: only its UUID tells.
    const gone = loggers[0]!;
    const kept = loggers.slice(1);
    await stack.unplug(gone.device);
    const fresh = await stack.plugIn('R-7350');
    console.log(
      `swapped ${gone.device} at ${gone.mountPoint} for ${fresh.device} at ${fresh.mountPoint}`,
    );
    await expect.poll(() => fleetCount(app), { timeout: pollWaitMs }).toBe('2 of 3 written');
    expect((await deviceBarEntries(app)).sort()).toEqual(
      [volumeName(fresh.uuid), ...kept.map((logger) => written(logger.uuid))].sort(),
    );

    // A changed file on a logger already written shows that the second run left it alone.
    const marker = join(kept[0]!.mountPoint, 'CONFIG.TXT');
    writeFileSync(marker, 'left alone\n');
    await offersWriteAll(app, 3);
    await clickButton(app, 'Write to the 1 not yet written', '.device-bar');
    expect(await questionText(app)).toBeNull();
    await expect
      .poll(async () => (await readFleetDialog(app))?.rows.map((row) => row.path))
      .toEqual([fresh.mountPoint]);
    await clickButton(app, 'Write to all', '.modal');
    await expect
      .poll(async () => (await readFleetDialog(app))?.rows.map((row) => row.state), {
        timeout: runWaitMs,
      })
      .toEqual(['written']);
    await clickButton(app, 'Close', '.modal');

    expect(readFileSync(join(fresh.mountPoint, 'CONFIG.TXT'), 'utf8')).toBe(expectedText({}));
    expect(readFileSync(marker, 'utf8')).toBe('left alone\n');
    await expect.poll(() => fleetCount(app), { timeout: pollWaitMs }).toBe('3 of 3 written');
  });
});

const drives = drivesAvailable();
const daemonBuilt = existsSync(faultfsBinary());
if (!drives.isPrivate) console.warn(`SKIPPING the write to several loggers: ${drives.reason}`);
else if (!daemonBuilt)
  console.warn(`SKIPPING the write to several loggers: ${faultfsBinary()} is not built`);

/** Takes a picture once the dialog has settled, under build/e2e-screenshots/, and checks it is a PNG. */
async function picture(app: AppSession, name: string): Promise<void> {
  await untilAnimationsFinish(app);
  const path = await app.screenshot(name);
  expect(readFileSync(path).subarray(1, 4).toString('latin1')).toBe('PNG');
}

/** Whether the focus is on the box of the write's dialog itself, not on any of its controls. */
async function focusOnDialogBox(app: AppSession): Promise<boolean> {
  return (await app.driver.executeScript(`
    const box = document.querySelector('.fleet-write')?.closest('[role="dialog"]');
    return !!box && document.activeElement === box;
  `)) as boolean;
}

describe.skipIf(!drives.isPrivate || !daemonBuilt)(
  'the dialog of a write to several loggers, by keyboard and axe',
  () => {
    const plugged = new Drives();
    let app: AppSession;
    let slow: FaultDrive;
    let quick: string[];
    let loggers: string[];
    const opener = 'Write to all 3 loggers';

    beforeAll(async () => {
      plugged.hideHost();
      // Two tmpfs loggers at the top of the mount root and a slow one in the user's folder under it.
      quick = [plugged.plugIn('R-7350'), plugged.plugIn('r-7350')];
      slow = await FaultDrive.mount(join(userInfo().username, 'R-7350'));
      loggers = [slow.path, ...quick];
      app = await AppSession.launch();
    });

    afterEach(async () => {
      // A test that failed mid-run leaves no held flush and no open dialog to the next one.
      await slow.control('clear');
      await restartPage(app);
    });

    afterAll(async () => {
      await app?.close();
      await slow?.unmount();
      plugged.unplugAll();
    });

    /** Tab and Shift+Tab go round `controls` and never leave the dialog `dialog`. */
    async function expectTabKeptIn(dialog: string, controls: string[]): Promise<void> {
      for (const shift of [false, true]) {
        const stops: string[] = [];
        for (let step = 0; step < controls.length; step++) {
          await press(app, Key.TAB, { shift });
          const now = await focused(app);
          expect(now.dialog).toBe(dialog);
          stops.push(now.name);
        }
        expect(stops.sort()).toEqual([...controls].sort());
      }
    }

    test('focus in, Tab kept inside, Escape cancels; while running the box holds the focus; axe finds nothing serious', async () => {
      await offersWriteAll(app, 3);
      const flush = await slow.rule('op=fsync delay=120000 path=CONFIG.TXT.tmp');

      expect(await tabTo(app, opener)).toEqual({ name: opener, dialog: null, ring: true });
      await press(app, Key.ENTER);
      await expect
        .poll(() => focused(app))
        .toEqual({ name: 'Write to all', dialog: 'Write to all 3 loggers?', ring: true });
      const asking = (await readFleetDialog(app))!;
      expect(asking.text).toContain(
        'CONFIG.TXT with \u201cDefault\u201d goes to the root of each logger below, replacing any CONFIG.TXT there.',
      );
      expect(asking.rows.map((row) => row.path).sort()).toEqual([...loggers].sort());
      await expectTabKeptIn('Write to all 3 loggers?', ['Cancel', 'Write to all']);
      expect(await seriousAxeFindings(app)).toEqual([]);

      await press(app, Key.ESCAPE);
      await expect.poll(() => readFleetDialog(app)).toBeNull();
      expect(await focused(app)).toEqual({ name: opener, dialog: null, ring: true });
      for (const path of [...quick, slow.backing]) expect(filesOn(path)).toEqual([]);

      // Again from the opener, and this time on: the slow logger holds its flush.
      await press(app, Key.ENTER);
      await expect.poll(async () => (await focused(app)).name).toBe('Write to all');
      await press(app, Key.ENTER);
      await expect.poll(() => slow.fired(flush), { timeout: 10_000 }).toBe(1);
      const running = await fleetShows(app, 'Writing to 3 loggers\u2026');
      const states = rowsByLogger(running);
      expect(states[slow.path]).toEqual({ state: 'writing', text: 'Writing\u2026' });
      for (const path of quick) {
        expect([
          { state: 'waiting', text: 'Waiting' },
          { state: 'written', text: 'Written' },
        ]).toContainEqual(states[path]);
      }
      expect(running.live).toBe('polite');
      expect(running.buttons.filter((b) => b.enabled)).toEqual([]);
      await expect.poll(() => focusOnDialogBox(app)).toBe(true);
      for (const key of [Key.TAB, Key.ESCAPE]) {
        await press(app, key);
        expect(await focusOnDialogBox(app)).toBe(true);
      }
      await press(app, Key.TAB, { shift: true });
      expect(await focusOnDialogBox(app)).toBe(true);
      // Escape did not end the run.
      expect((await readFleetDialog(app))?.heading).toBe('Writing to 3 loggers\u2026');
      expect(await seriousAxeFindings(app)).toEqual([]);
      await picture(app, 'fleet-running');

      await slow.control('clear');
      const done = await fleetShows(app, 'Written to all 3 loggers', runWaitMs);
      expect(rowsByLogger(done)).toEqual(allRows(loggers, 'written', 'Written'));
      for (const path of [...quick, slow.backing]) {
        expect(readFileSync(join(path, 'CONFIG.TXT'), 'utf8')).toBe(expectedText({}));
      }
      await expect
        .poll(() => focused(app))
        .toEqual({ name: 'Close', dialog: 'Written to all 3 loggers', ring: true });
      await expectTabKeptIn('Written to all 3 loggers', ['Close', 'Eject all']);
      expect(await seriousAxeFindings(app)).toEqual([]);
      await picture(app, 'fleet-finished');

      await press(app, Key.ESCAPE);
      await expect.poll(() => readFleetDialog(app)).toBeNull();
      expect(await focused(app)).toEqual({ name: opener, dialog: null, ring: true });
    });

    test('a read-only logger among three: its row fails with the sentence, axe finds nothing serious', async () => {
      for (const path of [quick[0]!, slow.backing])
        rmSync(join(path, 'CONFIG.TXT'), { force: true });
      const readOnly = quick[1]!;
      plugged.unplug(readOnly);
      plugged.plugIn('r-7350', { readOnly: true });
      await offersWriteAll(app, 3);

      await clickButton(app, opener, '.device-bar');
      await fleetShows(app, 'Write to all 3 loggers?');
      await clickButton(app, 'Write to all', '.modal');
      const done = await fleetShows(app, 'Written to 2 of 3 loggers', runWaitMs);
      expect(rowsByLogger(done)).toEqual({
        ...allRows(loggers, 'written', 'Written'),
        [readOnly]: { state: 'failed', text: readOnlyFailure },
      });
      for (const path of [quick[0]!, slow.backing]) {
        expect(readFileSync(join(path, 'CONFIG.TXT'), 'utf8')).toBe(expectedText({}));
      }
      expect(filesOn(readOnly)).toEqual([]);
      // The failed attempt is in the history too, with the sentence its row showed.
      const listed = await app.invoke('list_write_receipts', { deviceId });
      const kept = (listed.value as { records: WriteReceipt[] }).records.find(
        (receipt) => receipt.logger.mountPoint === readOnly,
      );
      expect(kept).toMatchObject({
        outcome: 'failed',
        failure: 'Read-only file system (os error 30)',
        text: expectedText({}),
      });
      expect(await seriousAxeFindings(app)).toEqual([]);
      await picture(app, 'fleet-finished-failure');
      await clickButton(app, 'Close', '.modal');
      await expect.poll(() => readFleetDialog(app)).toBeNull();
    });
  },
);
