// A slow drive never holds the window: while CONFIG.TXT waits on the drive's flush, the window still
// answers, the device bar says the drive is not answering, and the write then succeeds. A stop request during the write closes the window at once and
// lets the write finish before the process ends. The drive is tests/faultfs, holding the flush of the
// new file until the test releases it.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeAll, describe, expect, test } from 'vitest';
import { drivesAvailable } from '../drives';
import { FaultDrive, faultfsBinary } from '../faultDrive';
import { AppSession, visibleWindowsOf } from '../harness';
import {
  Drives,
  answerConfirm,
  clickButton,
  deviceId,
  dialogHeading,
  expectedText,
  pollWaitMs,
  readDeviceBar,
} from './ui';

const drives = drivesAvailable();
const daemonBuilt = existsSync(faultfsBinary());
if (!drives.isPrivate) console.warn(`SKIPPING the slow drive flows: ${drives.reason}`);
else if (!daemonBuilt)
  console.warn(`SKIPPING the slow drive flows: ${faultfsBinary()} is not built`);

// Starts a write through the page's bridge and returns at once; the outcome lands in the page.
const startWrite = `
  window.__slowWrite = undefined;
  window.__VELTRANA_BRIDGE__.invoke('write_config_to_device', {
    deviceId: arguments[0],
    text: arguments[1],
    profile: { id: 'default', displayName: 'Default', builtIn: true },
  })
    .then(() => { window.__slowWrite = { ok: true }; }, (error) => { window.__slowWrite = { ok: false, error }; });
`;

describe.skipIf(!drives.isPrivate || !daemonBuilt)('a slow drive', () => {
  const hidden = new Drives();
  let app: AppSession | undefined;
  let drive: FaultDrive | undefined;
  const text = expectedText({});

  beforeAll(() => hidden.hideHost());

  afterEach(async () => {
    await app?.close();
    app = undefined;
    await drive?.unmount();
    drive = undefined;
  });

  /** The program with the slow drive plugged in, and the flush of the new file held until released. */
  async function writeHeld(): Promise<{ session: AppSession; held: FaultDrive }> {
    const held = await FaultDrive.mount();
    drive = held;
    const session = await AppSession.launch();
    app = session;
    await expect
      .poll(async () => (await readDeviceBar(session)).text, { timeout: pollWaitMs })
      .toBe(`R-7350 connected (${held.path})`);
    const flush = await held.rule('op=fsync delay=120000 path=CONFIG.TXT.tmp');
    await session.driver.executeScript(startWrite, deviceId, text);
    await expect.poll(() => held.fired(flush), { timeout: 10_000 }).toBe(1);
    return { session, held };
  }

  test('the window answers while the write waits on the drive, and the write then succeeds', async () => {
    const { session, held } = await writeHeld();
    // The flush is still held: each of these is answered before it is released.
    for (let i = 0; i < 3; i += 1) {
      expect(await session.driver.executeScript('return window.__slowWrite === undefined;')).toBe(
        true,
      );
      expect(await session.driver.executeScript('return document.title;')).not.toBe('');
    }
    expect(await session.driver.takeScreenshot()).not.toBe('');
    expect(existsSync(join(held.backing, 'CONFIG.TXT'))).toBe(false);

    await held.control('clear');
    await expect
      .poll(() => session.driver.executeScript('return window.__slowWrite;'), { timeout: 10_000 })
      .toEqual({ ok: true });
    expect(readFileSync(join(held.backing, 'CONFIG.TXT'), 'utf8')).toBe(text);
  });

  test('SIGTERM during the write closes the window at once and ends only after the write', async () => {
    const { session, held } = await writeHeld();
    const pid = session.appPid()!;
    process.kill(pid, 'SIGTERM');
    await expect.poll(() => visibleWindowsOf(pid), { timeout: 5_000 }).toEqual([]);
    expect(session.exitStatus()).toBeUndefined();

    await held.control('clear');
    expect(await session.waitForExit()).toBe(0);
    expect(readFileSync(join(held.backing, 'CONFIG.TXT'), 'utf8')).toBe(text);
  });

  test('the device bar says the drive is not answering while Write waits, until the write ends', async () => {
    const held = await FaultDrive.mount();
    drive = held;
    const session = await AppSession.launch();
    app = session;
    const connected = `R-7350 connected (${held.path})`;
    await expect
      .poll(async () => (await readDeviceBar(session)).text, { timeout: pollWaitMs })
      .toBe(connected);
    const flush = await held.rule('op=fsync delay=120000 path=CONFIG.TXT.tmp');
    await clickButton(session, 'Write CONFIG.TXT to R-7350', '.device-bar');
    await answerConfirm(session, true);
    await expect.poll(() => held.fired(flush), { timeout: 10_000 }).toBe(1);
    // The drive query after the write waits behind it; 2 s later the bar says so.
    await expect
      .poll(async () => (await readDeviceBar(session)).text, { timeout: 10_000 })
      .toBe('R-7350 is not answering\u2026');
    const bar = await readDeviceBar(session);
    expect(bar.writeText).toBe('Writing\u2026');
    expect(bar.write).toBe(false);

    await held.control('clear');
    await expect
      .poll(() => dialogHeading(session), { timeout: 10_000 })
      .toBe('Configuration written');
    await expect
      .poll(async () => (await readDeviceBar(session)).text, { timeout: pollWaitMs })
      .toBe(connected);
    expect(readFileSync(join(held.backing, 'CONFIG.TXT'), 'utf8')).toBe(text);
  });
});
