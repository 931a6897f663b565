// The window "main" as the user gets it: its title, its size and place at start, and its minimum size.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { AppSession, visibleWindowsOf } from './harness';

const productName = 'Veltrana R-7350 Config Toolkit';
// The virtual display of scripts/e2e.sh.
const screen = { width: 1280, height: 1024 };

describe('the window "main"', () => {
  let app: AppSession;

  beforeAll(async () => {
    app = await AppSession.launch();
  });

  afterAll(async () => {
    await app?.close();
  });

  test('is the one visible window of the program, titled with the product name', async () => {
    const pid = app.appPid();
    expect(pid).toBeDefined();
    expect(visibleWindowsOf(pid!).map((window) => window.name)).toEqual([productName]);
    expect(await app.driver.getTitle()).toBe(productName);
    expect(await app.driver.getCurrentUrl()).toMatch(/\/index\.html$/);
  });

  test('opens at 960 × 680, centred on the screen, and renders the page', async () => {
    const rect = await app.driver.manage().window().getRect();
    expect({ width: rect.width, height: rect.height }).toEqual({ width: 960, height: 680 });
    expect(Math.abs(rect.x - (screen.width - 960) / 2)).toBeLessThanOrEqual(1);
    expect(Math.abs(rect.y - (screen.height - 680) / 2)).toBeLessThanOrEqual(1);
    // The page gets the whole width; the menu bar takes some of the height.
    const [innerWidth, innerHeight] = (await app.driver.executeScript(
      'return [window.innerWidth, window.innerHeight];',
    )) as [number, number];
    expect(innerWidth).toBe(960);
    expect(innerHeight).toBeGreaterThan(560);
    expect(innerHeight).toBeLessThanOrEqual(680);
    await app.screenshot('window-at-start');
  });

  test('cannot be made smaller than 840 × 560, but larger', async () => {
    const window = app.driver.manage().window();
    await window.setRect({ width: 600, height: 400 });
    expect(await window.getRect()).toMatchObject({ width: 840, height: 560 });
    await window.setRect({ width: 839, height: 900 });
    expect(await window.getRect()).toMatchObject({ width: 840, height: 900 });
    await window.setRect({ width: 1200, height: 559 });
    expect(await window.getRect()).toMatchObject({ width: 1200, height: 560 });
    await window.setRect({ width: 1200, height: 1000 });
    expect(await window.getRect()).toMatchObject({ width: 1200, height: 1000 });
    await window.setRect({ width: 840, height: 560 });
    await app.screenshot('window-at-minimum-size');
    expect(await app.driver.executeScript('return window.innerWidth;')).toBe(840);
  });
});
