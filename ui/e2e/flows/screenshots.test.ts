// Pictures of the real window in its main states, written to build/e2e-screenshots/ for a reviewer:
// no drive; the drive ready with a field in error; the success dialog after a write. Each state is
// also checked for the layout rules a picture shows: the window never scrolls as a whole, the top bar
// and the device bar stay in view, and nothing sticks out sideways.
import { readFileSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { drivesAvailable } from '../drives';
import { AppSession, untilAnimationsFinish } from '../harness';
import {
  Drives,
  answerConfirm,
  choose,
  clickButton,
  dialogHeading,
  fieldControl,
  pollWaitMs,
  readDeviceBar,
  readField,
  typeInto,
} from './ui';

interface Layout {
  viewport: { width: number; height: number };
  page: { width: number; height: number };
  topBar: { top: number; bottom: number };
  deviceBar: { top: number; bottom: number };
  /** Elements wider than the window or reaching past its right edge, by tag and class. */
  overflowing: string[];
}

async function readLayout(app: AppSession): Promise<Layout> {
  return (await app.driver.executeScript(`
    const box = (selector) => {
      const rect = document.querySelector(selector).getBoundingClientRect();
      return { top: Math.round(rect.top), bottom: Math.round(rect.bottom) };
    };
    const overflowing = [...document.querySelectorAll('body *')]
      .filter((element) => {
        const rect = element.getBoundingClientRect();
        return rect.width > 0 && Math.floor(rect.right) > window.innerWidth;
      })
      .map((element) => element.tagName.toLowerCase() + '.' + element.className);
    return {
      viewport: { width: window.innerWidth, height: window.innerHeight },
      page: {
        width: document.scrollingElement.scrollWidth,
        height: document.scrollingElement.scrollHeight,
      },
      topBar: box('header.top-bar'),
      deviceBar: box('footer.device-bar'),
      overflowing,
    };
  `)) as Layout;
}

async function expectWholeWindowInView(app: AppSession): Promise<void> {
  const layout = await readLayout(app);
  expect(layout.page).toEqual(layout.viewport);
  expect(layout.topBar.top).toBe(0);
  expect(layout.deviceBar.bottom).toBe(layout.viewport.height);
  expect(layout.overflowing).toEqual([]);
}

/**
 * The wordmark's drawn size. The picture is decoded after the first layout, and until then the image
 * has no width and the title sits where the wordmark goes.
 */
async function wordmarkSize(app: AppSession): Promise<{ width: number; height: number } | null> {
  return (await app.driver.executeScript(`
    const img = document.querySelector('.brand img');
    if (!img.complete || img.naturalWidth === 0) return null;
    const rect = img.getBoundingClientRect();
    return { width: Math.round(rect.width), height: Math.round(rect.height) };
  `)) as { width: number; height: number } | null;
}

/** Takes the picture and checks that it is a PNG of the window's size. */
async function picture(app: AppSession, name: string): Promise<void> {
  // 28 px high, as wide as the 320 × 48 canvas allows.
  await expect.poll(() => wordmarkSize(app)).toEqual({ width: 187, height: 28 });
  // A dialog fades in; the picture shows it once it has settled.
  await untilAnimationsFinish(app);
  const path = await app.screenshot(name);
  const png = readFileSync(path);
  expect(png.subarray(1, 4).toString('latin1')).toBe('PNG');
  const layout = await readLayout(app);
  expect({ width: png.readUInt32BE(16), height: png.readUInt32BE(20) }).toEqual(layout.viewport);
}

const drives = drivesAvailable();
if (!drives.isPrivate) console.warn(`SKIPPING the screenshots with a drive: ${drives.reason}`);

describe.skipIf(!drives.isPrivate)('screenshots of the main states', () => {
  const plugged = new Drives();
  let app: AppSession;

  beforeAll(async () => {
    // The host's drives are hidden before the window opens, so the first picture has no drive.
    plugged.hideHost();
    app = await AppSession.launch();
  });

  afterAll(async () => {
    await app?.close();
    plugged.unplugAll();
  });

  test('no drive', async () => {
    await expect
      .poll(async () => (await readDeviceBar(app)).dot, { timeout: pollWaitMs })
      .toBe('dot');
    await expectWholeWindowInView(app);
    await picture(app, 'flow-no-drive');
  });

  test('drive ready with a field in error', async () => {
    const drive = plugged.plugIn('R-7350');
    await expect
      .poll(async () => (await readDeviceBar(app)).text, { timeout: pollWaitMs })
      .toBe(`R-7350 connected (${drive})`);
    await choose(app, 'Scheduled power-on', 'ON');
    await typeInto(app, 'Wake time', '24:00');
    expect((await readField(app, 'Wake time')).error).toBe(
      'Wake time must be HH:MM (00:00–23:59).',
    );
    // The form scrolls inside its own area to bring the field into view; the window stays put.
    await app.driver.executeScript(
      `arguments[0].closest('.field').scrollIntoView({ block: 'center' });`,
      await fieldControl(app, 'Wake time'),
    );
    await expectWholeWindowInView(app);
    await picture(app, 'flow-drive-ready-error-field');
  });

  test('success dialog', async () => {
    await typeInto(app, 'Wake time', '07:30');
    await clickButton(app, 'Write CONFIG.TXT to R-7350', '.device-bar');
    await answerConfirm(app, true);
    await expect.poll(() => dialogHeading(app)).toBe('Configuration written');
    await expectWholeWindowInView(app);
    await picture(app, 'flow-success-dialog');
  });
});
