// The device bar of the real window against real drives: what it shows with no drive, one drive or
// two drives labelled alike at start, how it follows drives that come and go while the window is
// open, and the Reveal button handing the drive's path to the desktop.
import { afterAll, afterEach, describe, expect, test } from 'vitest';
import { drivesAvailable } from '../drives';
import { AppSession, sleep } from '../harness';
import {
  Drives,
  closeToast,
  clickButton,
  dialogHeading,
  pollWaitMs,
  readDeviceBar,
  toastText,
  type DeviceView,
} from './ui';

const waiting = 'Waiting for R-7350… Plug in the device via USB. The volume label must be R-7350.';
const multipleDrives =
  'Multiple drives are labeled R-7350. Unplug the extras so only one remains, then try again.';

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
const severalDrives: DeviceView = { ...noDrive, text: multipleDrives, dot: 'dot warn' };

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
    { drives: ['R-7350', 'r-7350'], shows: severalDrives, toast: multipleDrives },
  ])('with drives $drives', async ({ drives: names, shows, toast }) => {
    plugged.hideHost();
    for (const name of names) plugged.plugIn(name);
    app = await AppSession.launch();
    await expect.poll(() => readDeviceBar(app!), { timeout: pollWaitMs }).toEqual(shows);
    expect(await toastText(app)).toBe(toast);
    // The same after further polls: nothing flickers, and the warning is not repeated.
    if (toast) await closeToast(app);
    await sleep(3_200);
    expect(await readDeviceBar(app)).toEqual(shows);
    expect(await toastText(app)).toBeNull();
  });
});

withDrives('drives that come and go while the window is open', () => {
  afterAll(() => plugged.unplugAll());

  test('each change shows within a few polls; the warning once per stretch of several drives', async () => {
    plugged.hideHost();
    app = await AppSession.launch();
    const bar = () => readDeviceBar(app!);
    await expect.poll(bar, { timeout: pollWaitMs }).toEqual(noDrive);

    const first = plugged.plugIn('R-7350');
    await expect.poll(bar, { timeout: pollWaitMs }).toEqual(connected(first));
    expect(await toastText(app)).toBeNull();

    // The warning comes while a dialog is open, and shows above it.
    await clickButton(app, 'How to apply', '.top-bar');
    await expect.poll(() => dialogHeading(app!)).toBe('How to apply');
    const second = plugged.plugIn('r-7350');
    await expect.poll(bar, { timeout: pollWaitMs }).toEqual(severalDrives);
    expect(await toastText(app)).toBe(multipleDrives);
    expect(
      await app.driver.executeScript(`
        const toast = document.querySelector('.toast-error').getBoundingClientRect();
        const top = document.elementFromPoint(toast.x + toast.width / 2, toast.y + toast.height / 2);
        return !!top.closest('.toast-error');`),
    ).toBe(true);
    await closeToast(app);
    expect(await dialogHeading(app)).toBe('How to apply');
    await clickButton(app, 'Close', '.modal');
    await expect.poll(() => dialogHeading(app!)).toBeNull();
    await sleep(3_200);
    expect(await toastText(app)).toBeNull();

    // Back to one drive: the one left is the one shown, whichever name it has.
    plugged.unplug(first);
    await expect.poll(bar, { timeout: pollWaitMs }).toEqual(connected(second));
    // A new stretch of several drives warns again.
    plugged.plugIn('R-7350');
    await expect.poll(toastText.bind(null, app), { timeout: pollWaitMs }).toBe(multipleDrives);
    expect(await bar()).toEqual(severalDrives);

    plugged.unplugAll();
    await expect.poll(bar, { timeout: pollWaitMs }).toEqual(noDrive);
    // The message stays until it is closed, also when the drives are gone.
    expect(await toastText(app)).toBe(multipleDrives);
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
