// Why Write is disabled, in the real window: the reason beside the button follows the drive and the
// settings, activating it brings the first field in error into view with the focus in it, and neither
// the reason nor an error box appearing while the user types moves a control that may be under the
// mouse. Pictures go to build/e2e-screenshots/.
import { Key, type WebElement } from 'selenium-webdriver';
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { drivesAvailable } from '../drives';
import { AppSession } from '../harness';
import {
  Drives,
  button,
  choose,
  fieldControl,
  pollWaitMs,
  readDeviceBar,
  readField,
  restartPage,
  typeInto,
} from './ui';

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

const drives = drivesAvailable();
if (!drives.isPrivate) console.warn(`SKIPPING the Write reason flows: ${drives.reason}`);

describe.skipIf(!drives.isPrivate)('the reason beside a disabled Write', () => {
  const plugged = new Drives();
  let app: AppSession;

  const reason = async () =>
    (await app.driver.executeScript(
      `return document.querySelector('.device-bar .write-reason')?.textContent ?? null;`,
    )) as string | null;
  /** Where the element is drawn in the window. */
  const boxOf = async (element: WebElement): Promise<Box> =>
    (await app.driver.executeScript(
      `const { x, y, width, height } = arguments[0].getBoundingClientRect();
       return { x, y, width, height };`,
      element,
    )) as Box;
  const writeButton = () => button(app, 'Write CONFIG.TXT to R-7350', '.device-bar');

  beforeAll(async () => {
    plugged.hideHost();
    app = await AppSession.launch();
  });

  afterAll(async () => {
    await app?.close();
    plugged.unplugAll();
  });

  beforeEach(async () => {
    plugged.unplugAll();
    await restartPage(app);
  });

  test('follows the drive, then the settings, and moves nothing as it comes', async () => {
    await expect.poll(reason, { timeout: pollWaitMs }).toBe('Plug in R-7350 to write');
    const drive = plugged.plugIn('R-7350');
    await expect
      .poll(async () => (await readDeviceBar(app)).text, { timeout: pollWaitMs })
      .toBe(`R-7350 connected (${drive})`);
    expect(await reason()).toBeNull();
    expect((await readDeviceBar(app)).write).toBe(true);

    await choose(app, 'Scheduled power-on', 'ON');
    const write = await writeButton();
    const wake = await fieldControl(app, 'Wake time');
    const duration = await fieldControl(app, 'Duration');
    // The user clicks into the wake time and rests the mouse on the duration below it.
    await app.driver.executeScript(`arguments[0].scrollIntoView({ block: 'center' });`, wake);
    await wake.click();
    await app.driver.actions().move({ origin: duration }).perform();
    const writeBefore = await boxOf(write);
    const durationBefore = await boxOf(duration);
    const underMouse = async () =>
      (await app.driver.executeScript(
        `return document.elementFromPoint(arguments[0], arguments[1]) === arguments[2];`,
        durationBefore.x + durationBefore.width / 2,
        durationBefore.y + durationBefore.height / 2,
        duration,
      )) as boolean;
    expect(await underMouse()).toBe(true);

    // Emptying the box makes the wake time invalid: its error box shows and Write gives its reason.
    await wake.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
    await wake.sendKeys('7');
    await expect.poll(() => wake.getAttribute('value')).toBe('7');
    expect((await readField(app, 'Wake time')).error).toBe(
      'Wake time must be HH:MM (00:00–23:59).',
    );
    expect(await reason()).toBe('Fix 1 setting to write: Wake time');
    expect((await readDeviceBar(app)).write).toBe(false);
    expect(await boxOf(write)).toEqual(writeBefore);
    expect(await boxOf(duration)).toEqual(durationBefore);
    expect(await underMouse()).toBe(true);
    await app.screenshot('write-reason-one-setting');

    await typeInto(app, 'Duration', '');
    expect(await reason()).toBe('Fix 2 settings to write, starting with Wake time');
    expect(await boxOf(write)).toEqual(writeBefore);
  });

  test('activating the reason scrolls to the first field in error and focuses it', async () => {
    await expect.poll(reason, { timeout: pollWaitMs }).toBe('Plug in R-7350 to write');
    const writeBefore = await boxOf(await writeButton());
    await choose(app, 'Scheduled power-on', 'ON');
    await typeInto(app, 'Duration', '99:99');
    await typeInto(app, 'Wake time', '');
    // Away from the fields: the form scrolled to its top and the focus on the Reveal button's side.
    await app.driver.executeScript(`document.querySelector('.form-scroll').scrollTop = 0;`);
    const wakeInView = async () =>
      (await app.driver.executeScript(
        `
        const form = document.querySelector('.form-scroll').getBoundingClientRect();
        const box = arguments[0].getBoundingClientRect();
        return box.top >= form.top && box.bottom <= form.bottom;
      `,
        await fieldControl(app, 'Wake time'),
      )) as boolean;
    expect(await wakeInView()).toBe(false);
    // A longer reason beside the long waiting text still leaves the bar, and Write, where they were.
    expect(await boxOf(await writeButton())).toEqual(writeBefore);
    const windowWidth = (await app.driver.executeScript('return window.innerWidth;')) as number;
    expect(writeBefore.x + writeBefore.width).toBeLessThanOrEqual(windowWidth);

    // From the keyboard: the reason is a control of its own, and Enter activates it.
    const link = (await app.driver.executeScript(
      `return document.querySelector('.device-bar button.write-reason');`,
    )) as WebElement;
    expect(await link.getText()).toBe('Fix 2 settings to write, starting with Wake time');
    await app.driver.executeScript('arguments[0].focus();', link);
    await app.driver.actions().sendKeys(Key.ENTER).perform();

    const focused = (await app.driver.executeScript(`
      const label = document.activeElement.closest('.field')?.querySelector('label');
      return label ? label.textContent : document.activeElement.tagName;
    `)) as string;
    expect(focused).toBe('Wake time');
    expect(await wakeInView()).toBe(true);
    await app.screenshot('write-reason-after-activation');

    // Typing goes straight into the field.
    await app.driver.actions().sendKeys('06:45').perform();
    expect((await readField(app, 'Wake time')).value).toBe('06:45');
    expect(await reason()).toBe('Fix 1 setting to write: Duration');
  });

  test('the smallest window keeps Write in place too, with the long waiting text', async () => {
    const before = await app.driver.manage().window().getRect();
    try {
      await app.driver.manage().window().setRect({ width: 840, height: 600 });
      await expect.poll(() => app.driver.executeScript('return window.innerWidth;')).toBe(840);
      await expect.poll(reason, { timeout: pollWaitMs }).toBe('Plug in R-7350 to write');
      const writeBefore = await boxOf(await writeButton());
      await choose(app, 'Scheduled power-on', 'ON');
      await typeInto(app, 'Duration', '');
      await typeInto(app, 'Wake time', '');
      expect(await reason()).toBe('Fix 2 settings to write, starting with Wake time');
      expect(await boxOf(await writeButton())).toEqual(writeBefore);
      expect(writeBefore.x + writeBefore.width).toBeLessThanOrEqual(840);
      await app.screenshot('write-reason-smallest-window');
    } finally {
      await app.driver.manage().window().setRect({ width: before.width, height: before.height });
    }
  });
});
