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

  // The sizes are those of the page's area; the window's own menu bar comes on top of them.
  const pageSize = async () => {
    const [width, height] = (await app.driver.executeScript(
      'return [window.innerWidth, window.innerHeight];',
    )) as [number, number];
    return { width, height };
  };

  test('opens with a page area of 960 × 680, centred on the screen', async () => {
    expect(await pageSize()).toEqual({ width: 960, height: 680 });
    const rect = await app.driver.manage().window().getRect();
    expect(rect.width).toBe(960);
    const menuHeight = rect.height - 680;
    expect(menuHeight).toBeGreaterThan(0);
    expect(menuHeight).toBeLessThan(60);
    expect(Math.abs(rect.x - (screen.width - rect.width) / 2)).toBeLessThanOrEqual(1);
    expect(Math.abs(rect.y - (screen.height - rect.height) / 2)).toBeLessThanOrEqual(1);
    await app.screenshot('window-at-start');
  });

  test('cannot be made smaller than a page area of 840 × 560, but larger', async () => {
    const window = app.driver.manage().window();
    const cases = [
      { asked: { width: 600, height: 400 }, page: { width: 840, height: 560 } },
      { asked: { width: 839, height: 900 }, page: { width: 840 } },
      { asked: { width: 1200, height: 300 }, page: { width: 1200, height: 560 } },
      { asked: { width: 1200, height: 1000 }, page: { width: 1200 } },
    ];
    for (const { asked, page } of cases) {
      await window.setRect(asked);
      expect(await pageSize()).toMatchObject(page);
    }
    await window.setRect({ width: 1200, height: 1000 });
    expect((await pageSize()).height).toBeGreaterThan(900);
    await window.setRect({ width: 600, height: 400 });
    await app.screenshot('window-at-minimum-size');
  });
});
