// The program's window as the X display shows it: its place on the screen, a click on an element of the
// page at the screen position where it is drawn (so the X input focus goes to the window, as with a
// person's mouse), and a picture of the window with whatever GTK draws over it (menus, choosers).
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { WebElement } from 'selenium-webdriver';
import { screenshotDir, visibleWindowsOf, type AppSession } from './harness';

const screenshotScript = fileURLToPath(
  new URL('./fixtures/display_screenshot.py', import.meta.url),
);

export interface WindowBox {
  id: string;
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The program's main window (its first mapped one) and where it is on the screen. */
export function mainWindow(app: AppSession): WindowBox {
  const pid = app.appPid();
  if (pid === undefined) throw new Error('the program is not running');
  const [window] = visibleWindowsOf(pid);
  if (!window) throw new Error(`the program (pid ${pid}) shows no window`);
  const shell = execFileSync('xdotool', ['getwindowgeometry', '--shell', window.id], {
    encoding: 'utf8',
  });
  const field = (name: string) => Number(new RegExp(`^${name}=(\\d+)$`, 'm').exec(shell)?.[1]);
  return {
    id: window.id,
    x: field('X'),
    y: field('Y'),
    width: field('WIDTH'),
    height: field('HEIGHT'),
  };
}

/** The window's title as the X display has it (what a window list or title bar shows). */
export function windowName(app: AppSession): string {
  const { id } = mainWindow(app);
  return execFileSync('xdotool', ['getwindowname', id], { encoding: 'utf8' }).replace(/\n$/, '');
}

/**
 * Clicks the middle of `element` with the X pointer. The web view fills the window below the menu
 * bar, so the page's origin is the window's bottom edge less the page's height.
 */
export async function clickThroughDisplay(app: AppSession, element: WebElement): Promise<void> {
  const window = mainWindow(app);
  const { left, top, width, height, pageHeight } = (await app.driver.executeScript(
    `const r = arguments[0].getBoundingClientRect();
     return { left: r.left, top: r.top, width: r.width, height: r.height, pageHeight: innerHeight };`,
    element,
  )) as { left: number; top: number; width: number; height: number; pageHeight: number };
  const x = Math.round(window.x + left + width / 2);
  const y = Math.round(window.y + window.height - pageHeight + top + height / 2);
  // No --sync: it waits for the pointer to move, and waits for ever when it is there already.
  execFileSync('xdotool', ['mousemove', String(x), String(y), 'click', '1']);
}

/** Gives the program's window the X input focus, as a window manager does when it is raised. */
export function focusWindow(app: AppSession): void {
  execFileSync('xdotool', ['windowfocus', '--sync', mainWindow(app).id]);
}

/** Presses keys with xdotool into whichever window has the X input focus. */
export function typeKeys(...keys: string[]): void {
  execFileSync('xdotool', ['key', '--clearmodifiers', '--delay', '60', ...keys]);
}

/**
 * Saves a picture of the screen over the program's window under build/e2e-screenshots/ and returns
 * its path. `below` adds room under the window for a menu that reaches past its edge.
 */
export function displayScreenshot(app: AppSession, name: string, below = 0): string {
  mkdirSync(screenshotDir, { recursive: true });
  const path = join(screenshotDir, `${name}.png`);
  const { x, y, width, height } = mainWindow(app);
  execFileSync('/usr/bin/python3', [
    screenshotScript,
    path,
    String(x),
    String(y),
    String(width),
    String(height + below),
  ]);
  return path;
}
