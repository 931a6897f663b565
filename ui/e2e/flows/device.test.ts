// The device bar of the real window against real drives: what it shows with no drive, one drive or
// two drives labelled alike at start, how it follows drives that come and go while the window is
// open, and the Reveal button handing the drive's path to the desktop. Several mounted loggers are a
// fleet to write to: the bar counts them, and nothing tells the user to unplug any.
import { afterAll, afterEach, describe, expect, test } from 'vitest';
import { drivesAvailable } from '../drives';
import { AppSession, sleep } from '../harness';
import {
  Drives,
  clickButton,
  deviceBarText,
  dialogHeading,
  pollWaitMs,
  readDeviceBar,
  toastText,
  type DeviceView,
} from './ui';

const waiting = 'Waiting for R-7350… Plug in the device via USB. The volume label must be R-7350.';

const noDrive: DeviceView = {
  text: waiting,
  dot: 'dot',
  reveal: false,
  write: false,
  writeText: 'Write CONFIG.TXT to R-7350',
};
const connected = (path: string): DeviceView => ({
  text: `R-7350 connected (${path})`,
  dot: 'dot online',
  reveal: true,
  write: true,
  writeText: 'Write CONFIG.TXT to R-7350',
});
const severalDrives: DeviceView = { ...noDrive, text: '2 loggers connected.', dot: 'dot' };

const drives = drivesAvailable();
const withDrives = describe.skipIf(!drives.isPrivate);
if (!drives.isPrivate) console.warn(`SKIPPING the device-bar flows: ${drives.reason}`);

const plugged = new Drives();
let app: AppSession | undefined;

afterEach(async () => {
  await app?.close();
  app = undefined;
  plugged.unplugAll();
});

withDrives('the device bar at start', () => {
  test.each([
    { drives: [], shows: noDrive, toast: null },
    { drives: ['R-7350'], shows: connected('/media/R-7350'), toast: null },
    { drives: ['R-7350', 'r-7350'], shows: severalDrives, toast: null },
  ])('with drives $drives', async ({ drives: names, shows, toast }) => {
    plugged.hideHost();
    for (const name of names) plugged.plugIn(name);
    app = await AppSession.launch();
    await expect.poll(() => readDeviceBar(app!), { timeout: pollWaitMs }).toEqual(shows);
    expect(await toastText(app)).toBe(toast);
    // The same after further polls: nothing flickers.
    await sleep(3_200);
    expect(await readDeviceBar(app)).toEqual(shows);
    expect(await toastText(app)).toBeNull();
  });
});

withDrives('drives that come and go while the window is open', () => {
  afterAll(() => plugged.unplugAll());

  test('each change shows within a few polls; several drives are counted, and nothing warns', async () => {
    plugged.hideHost();
    app = await AppSession.launch();
    const bar = () => readDeviceBar(app!);
    await expect.poll(bar, { timeout: pollWaitMs }).toEqual(noDrive);

    const first = plugged.plugIn('R-7350');
    await expect.poll(bar, { timeout: pollWaitMs }).toEqual(connected(first));
    expect(await toastText(app)).toBeNull();

    // A second logger while a dialog is open: the bar counts it, and nothing comes up over the dialog.
    await clickButton(app, 'How to apply', '.top-bar');
    await expect.poll(() => dialogHeading(app!)).toBe('How to apply');
    const second = plugged.plugIn('r-7350');
    await expect.poll(bar, { timeout: pollWaitMs }).toEqual(severalDrives);
    expect(await toastText(app)).toBeNull();
    expect(await deviceBarText(app)).not.toMatch(/unplug/i);
    await clickButton(app, 'Close', '.modal');
    await expect.poll(() => dialogHeading(app!)).toBeNull();
    await sleep(3_200);
    expect(await toastText(app)).toBeNull();

    // Back to one drive: the one left is the one shown, whichever name it has.
    plugged.unplug(first);
    await expect.poll(bar, { timeout: pollWaitMs }).toEqual(connected(second));
    plugged.plugIn('R-7350');
    await expect.poll(bar, { timeout: pollWaitMs }).toEqual(severalDrives);

    plugged.unplugAll();
    await expect.poll(bar, { timeout: pollWaitMs }).toEqual(noDrive);
    expect(await toastText(app)).toBeNull();
  });

  test('Reveal hands the drive to the folder handler; a failure shows in the toast', async () => {
    const drive = plugged.plugIn('R-7350');
    app = await AppSession.launch();
    await expect.poll(() => readDeviceBar(app!), { timeout: pollWaitMs }).toEqual(connected(drive));

    let before = app.programCalls().length;
    await clickButton(app, 'Reveal in file manager', '.device-bar');
    await expect.poll(() => app!.programCalls().slice(before)).toEqual([['folder-handler', drive]]);
    expect(await toastText(app)).toBeNull();

    app.registerFolderHandler(false);
    before = app.programCalls().length;
    await clickButton(app, 'Reveal in file manager', '.device-bar');
    await expect.poll(() => toastText(app!)).toBe('Could not reveal path in the file manager.');
    expect(app.programCalls().slice(before)).toEqual([]);
    // The bar is unchanged by a failed reveal.
    expect(await readDeviceBar(app)).toEqual(connected(drive));
  });
});
