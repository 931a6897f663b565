// Eject against a real udisks stack: udisks mounts a loop device with an ext4 file system labelled
// R-7350 at its own mount point, as a desktop mounts a USB stick; the program finds it there, writes
// CONFIG.TXT, and ejects it from the success dialog through UDisks2. A drive kept busy by an open file
// is refused with the program's sentence and stays mounted and intact.
import { closeSync, openSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { AppSession } from '../harness';
import { isMounted, startUdisksStack, udisksUnavailable, type UdisksStack } from '../udisks';
import {
  answerConfirm,
  clickButton,
  dialogHeading,
  expectedText,
  pollWaitMs,
  readDeviceBar,
  toastText,
} from './ui';

const unavailable = udisksUnavailable();
if (unavailable) console.warn(`SKIPPING the flows against udisks: ${unavailable}`);

const waiting = 'Waiting for R-7350… Plug in the device via USB. The volume label must be R-7350.';
const busySentence =
  'Could not eject: a program still has a file open on the drive. Close it, then eject again.';

describe.skipIf(unavailable !== undefined)('eject through udisks', () => {
  let stack: UdisksStack;
  let app: AppSession | undefined;

  beforeAll(async () => {
    stack = await startUdisksStack();
  });

  afterAll(async () => {
    await app?.close();
    await stack?.stop();
  });

  const launch = async () => {
    await app?.close();
    app = await AppSession.launch({ env: { DBUS_SYSTEM_BUS_ADDRESS: stack.busAddress } });
    return app;
  };

  /** Starts the program on a new udisks drive and writes CONFIG.TXT from the window. */
  const writeToNewDrive = async () => {
    const drive = await stack.plugIn('R-7350');
    const app = await launch();
    await expect
      .poll(() => readDeviceBar(app), { timeout: pollWaitMs })
      .toMatchObject({ text: `R-7350 connected (${drive.mountPoint})` });
    await clickButton(app, 'Write CONFIG.TXT to R-7350', '.device-bar');
    await answerConfirm(app, true);
    await expect.poll(() => dialogHeading(app)).toBe('Configuration written');
    expect(readFileSync(join(drive.mountPoint, 'CONFIG.TXT'), 'utf8')).toBe(expectedText({}));
    return { ...drive, app };
  };

  test('write, then eject from the success dialog: unmounted, loop device gone, bar waiting', async () => {
    const { device, mountPoint, app } = await writeToNewDrive();
    // udisks's own mount point, as a desktop mounts a USB stick.
    expect(mountPoint).toMatch(/^\/media\/.+\/R-7350$/);

    await clickButton(app, 'Eject R-7350', '.modal');
    await expect.poll(() => dialogHeading(app), { timeout: 30_000 }).toBeNull();
    expect(await toastText(app)).toBeNull();
    expect(isMounted(mountPoint)).toBe(false);
    expect(stack.hasLoop(device)).toBe(false);
    await expect
      .poll(() => readDeviceBar(app), { timeout: pollWaitMs })
      .toMatchObject({ text: waiting });
  });

  test('a drive kept busy by an open file is refused and stays mounted and intact', async () => {
    const { device, mountPoint, app } = await writeToNewDrive();
    await clickButton(app, 'Close', '.modal');

    const open = openSync(join(mountPoint, 'CONFIG.TXT'), 'r');
    try {
      await clickButton(app, 'Eject R-7350', '.device-bar');
      await expect.poll(() => toastText(app), { timeout: 30_000 }).toBe(busySentence);
    } finally {
      closeSync(open);
    }
    expect(isMounted(mountPoint)).toBe(true);
    expect(stack.hasLoop(device)).toBe(true);
    expect(readFileSync(join(mountPoint, 'CONFIG.TXT'), 'utf8')).toBe(expectedText({}));
    expect(await readDeviceBar(app)).toMatchObject({ text: `R-7350 connected (${mountPoint})` });
  });
});
