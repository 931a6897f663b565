// Room in the real window with one logger connected and its drive section at its fullest (a
// configuration waiting that differs from the form, and a report): at 960 × 680 six profiles of ten
// are in sight and the form has half the window's height; at 1024 × 600 nothing is cut off; at no
// size does anything scroll sideways; the form takes two columns where it is wide and one at the
// window's smallest; a long name is one line cut with an ellipsis, whole on hover and to assistive
// technology. In the light and the dark theme, with axe. Pictures of the whole window go to
// build/e2e-screenshots/.
import { mkdirSync, writeFileSync } from 'node:fs';
import { userInfo } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { drivesAvailable } from '../drives';
import { AppSession, waitUntil } from '../harness';
import { displayScreenshot } from '../screen';
import { seriousAxeFindings } from './a11y';
import {
  Drives,
  clearProfiles,
  clickProfile,
  expectedText,
  pollWaitMs,
  profileFolder,
  readDriveContents,
  readProfiles,
  restartPage,
  waitForConnected,
  setPageSize,
} from './ui';

const storedCount = 10;
const tripName = (i: number) => `Trip ${String(i).padStart(2, '0')}`;
/** 390 characters with blanks: as many lines as a paragraph where rows grow with their names. */
const longName = `${'Glacier survey, upper basin, fixed transects '.repeat(9)}`.slice(0, 389) + '.';
if (longName.length !== 390) throw new Error(`the long name has ${longName.length} characters`);

/** Stores "Trip 01"… with their meta files, as the program itself keeps them. */
function seedProfiles(app: AppSession, names: readonly string[]): void {
  const folder = profileFolder(app);
  mkdirSync(folder, { recursive: true });
  names.forEach((name, i) => {
    const id = `room-${String(i + 1).padStart(2, '0')}`;
    writeFileSync(join(folder, `${id}.txt`), expectedText({}));
    writeFileSync(join(folder, `${id}.meta.json`), JSON.stringify({ displayName: name }));
  });
}

interface Room {
  /** Profile rows drawn whole inside the list's visible box. */
  profilesInSight: number;
  /** The list draws a scroll bar of its own (not an overlay that shows only while scrolling). */
  listScrollBar: boolean;
  formHeight: number;
  /** Distinct left edges of the form's fields in its first group: the number of columns. */
  formColumns: number;
  /** The document is wider than the window, or taller. */
  scrollsSideways: boolean;
  scrollsDown: boolean;
  /** The sidebar's buttons not wholly inside the window, or not in sight within the sidebar. */
  actionsCutOff: string[];
  /** Elements reaching past the window's right edge. */
  pastRightEdge: string[];
  /** The top bar, the drive section and the device bar, in whole pixels. */
  heights: { topBar: number; drive: number; deviceBar: number; sidebar: number };
}

async function readRoom(app: AppSession): Promise<Room> {
  return (await app.driver.executeScript(`
    const rect = (element) => element.getBoundingClientRect();
    const inside = (inner, outer) => inner.top >= outer.top - 0.5 && inner.bottom <= outer.bottom + 0.5
      && inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5;
    const list = document.querySelector('.profile-list');
    const listBox = rect(list);
    const view = { top: 0, left: 0, bottom: innerHeight, right: innerWidth };
    const sidebar = document.querySelector('.sidebar');
    const sidebarBox = rect(sidebar);
    const scroller = document.scrollingElement;
    const firstGroup = document.querySelector('.config-form section');
    const lefts = new Set([...firstGroup.querySelectorAll('.field')].map((f) => Math.round(rect(f).left)));
    const height = (selector) => {
      const element = document.querySelector(selector);
      return element ? Math.round(rect(element).height) : 0;
    };
    return {
      profilesInSight: [...list.querySelectorAll('.profile-item')]
        .filter((item) => inside(rect(item), listBox) && inside(rect(item), view)).length,
      listScrollBar: list.offsetWidth - list.clientWidth > 0,
      formHeight: Math.round(rect(document.querySelector('.form-scroll')).height),
      formColumns: lefts.size,
      scrollsSideways: scroller.scrollWidth > scroller.clientWidth,
      scrollsDown: scroller.scrollHeight > scroller.clientHeight,
      actionsCutOff: [...sidebar.querySelectorAll('button')]
        .filter((b) => !inside(rect(b), view) || !inside(rect(b), sidebarBox))
        .map((b) => b.textContent.trim()),
      pastRightEdge: [...document.querySelectorAll('body *')]
        .filter((e) => rect(e).width > 0 && Math.floor(rect(e).right) > innerWidth)
        .map((e) => e.tagName.toLowerCase() + '.' + e.className),
      heights: {
        topBar: height('header.top-bar'),
        drive: height('section.drive-contents'),
        deviceBar: height('footer.device-bar'),
        sidebar: height('.sidebar'),
      },
    };
  `)) as Room;
}

/** Whether the selected entry is drawn whole inside the list's visible box and the window. */
async function selectedInSight(app: AppSession): Promise<boolean> {
  return (await app.driver.executeScript(`
    const list = document.querySelector('.profile-list').getBoundingClientRect();
    const entry = document.querySelector('.profile-item.active')?.getBoundingClientRect();
    return !!entry && entry.top >= list.top - 0.5 && entry.bottom <= list.bottom + 0.5
      && entry.top >= 0 && entry.bottom <= innerHeight;
  `)) as boolean;
}

/** A report as a logger writes one, long enough that its box scrolls. */
const reportText = [
  'Veltrana R-7350',
  'Firmware: 2.14.0',
  ...Array.from({ length: 20 }, (_, line) => `Track ${line + 1}: 1204 points`),
  '',
].join('\r\n');

const drives = drivesAvailable();
if (!drives.isPrivate) console.warn(`SKIPPING the room of the window: ${drives.reason}`);

describe.skipIf(!drives.isPrivate).each([
  { theme: 'light', env: {} as Record<string, string> },
  { theme: 'dark', env: { GTK_THEME: 'Adwaita:dark' } },
])('room in the $theme theme', ({ theme, env }) => {
  const plugged = new Drives();
  let app: AppSession;

  beforeAll(async () => {
    plugged.hideHost();
    app = await AppSession.launch({ env });
    clearProfiles(app);
    seedProfiles(
      app,
      Array.from({ length: storedCount }, (_, i) => tripName(i + 1)),
    );
    const drive = plugged.plugIn('R-7350');
    writeFileSync(
      join(drive, 'CONFIG.TXT'),
      expectedText({ TimeZone: '+05:45', Format: 'CSV', LogMode: '10s' }),
    );
    writeFileSync(join(drive, 'INFO.TXT'), reportText);
    await restartPage(app);
    await waitForConnected(app, drive);
    await waitUntil(
      async () => (await readDriveContents(app))?.differences?.length === 3 || undefined,
      pollWaitMs,
      'the differences of the waiting configuration',
    );
    expect((await readProfiles(app)).names).toHaveLength(storedCount + 1);
  });

  afterAll(async () => {
    if (app) clearProfiles(app);
    await app?.close();
    plugged.unplugAll();
  });

  test.each([
    { width: 960, height: 680, inSight: 6, columns: 2 },
    { width: 1024, height: 600, inSight: 3, columns: 2 },
    { width: 1280, height: 800, inSight: 8, columns: 2 },
    // The smallest the window can be: one column.
    { width: 840, height: 560, inSight: 3, columns: 1 },
  ])(
    '$width × $height: $inSight profiles in sight, the form in $columns columns, nothing cut off',
    async ({ width, height, inSight, columns }) => {
      await setPageSize(app, width, height);
      await clickProfile(app, tripName(storedCount));
      await expect.poll(() => selectedInSight(app)).toBe(true);
      const room = await readRoom(app);
      expect(room.profilesInSight).toBeGreaterThanOrEqual(inSight);
      expect(room.listScrollBar).toBe(true);
      expect(room.formHeight).toBeGreaterThanOrEqual(height / 2);
      expect(room.formColumns).toBe(columns);
      expect(room).toMatchObject({
        scrollsSideways: false,
        scrollsDown: false,
        actionsCutOff: [],
        pastRightEdge: [],
      });
      expect(await seriousAxeFindings(app)).toEqual([]);
      displayScreenshot(app, `room-${theme}-${width}x${height}`);
    },
  );

  test('four loggers, then twelve: every row in one list that scrolls, nothing cut off; pictures', async () => {
    // Twelve mount points the window takes for loggers: the label in either case, bare or with a
    // blank around it (the label is matched without them), under /media and under the user's own.
    // The first, /media/R-7350, is the logger plugged in already.
    const names = ['', `${userInfo().username}/`]
      .flatMap((root) =>
        ['R-7350', 'r-7350', 'R-7350 ', 'r-7350 ', ' R-7350', ' r-7350'].map((name) => root + name),
      )
      .slice(1);
    const fleet = names.slice(0, 3).map((name) => plugged.plugIn(name));
    const rows = async () =>
      (await app.driver.executeScript(
        `return document.querySelectorAll('.logger-list li.logger-row').length;`,
      )) as number;
    await expect.poll(rows, { timeout: pollWaitMs }).toBe(4);
    for (const [width, height] of [
      [960, 680],
      [1024, 600],
      [1280, 800],
    ] as const) {
      await setPageSize(app, width, height);
      const room = await readRoom(app);
      expect(room).toMatchObject({ scrollsSideways: false, scrollsDown: false, pastRightEdge: [] });
      expect(await seriousAxeFindings(app)).toEqual([]);
      displayScreenshot(app, `room-${theme}-four-loggers-${width}x${height}`);
    }

    fleet.push(...names.slice(3).map((name) => plugged.plugIn(name)));
    await expect.poll(rows, { timeout: pollWaitMs }).toBe(12);
    await setPageSize(app, 1024, 600);
    const list = (await app.driver.executeScript(`
      const list = document.querySelector('.logger-rows');
      const box = list.getBoundingClientRect();
      const last = list.lastElementChild;
      last.scrollIntoView({ block: 'nearest' });
      const lastBox = last.getBoundingClientRect();
      return {
        scrolls: list.scrollHeight > list.clientHeight,
        height: Math.round(box.height),
        lastInSight: lastBox.top >= box.top - 0.5 && lastBox.bottom <= box.bottom + 0.5,
        states: [...list.children].filter((row) => row.querySelector('.logger-state').textContent).length,
      };
    `)) as { scrolls: boolean; height: number; lastInSight: boolean; states: number };
    // The list keeps to a few rows' height and scrolls; the last logger is reached in it.
    expect(list).toMatchObject({ scrolls: true, lastInSight: true, states: 12 });
    expect(list.height).toBeLessThanOrEqual(600 / 4);
    const room = await readRoom(app);
    expect(room).toMatchObject({ scrollsSideways: false, scrollsDown: false, pastRightEdge: [] });
    expect(room.formHeight).toBeGreaterThanOrEqual(200);
    expect(await seriousAxeFindings(app)).toEqual([]);
    displayScreenshot(app, `room-${theme}-twelve-loggers-1024x600`);
    for (const path of fleet) plugged.unplug(path);
    // Back to the one logger of the other tests: no list.
    await expect.poll(rows, { timeout: pollWaitMs }).toBe(0);
  });

  test('a name of 390 characters: one line with an ellipsis, whole on hover and to a screen reader', async () => {
    await setPageSize(app, 960, 680);
    clearProfiles(app);
    seedProfiles(app, [longName, ...Array.from({ length: 3 }, (_, i) => tripName(i + 1))]);
    await restartPage(app);
    await clickProfile(app, longName);
    // The selection waits for the profile's text: measure once the long name is the one selected.
    await expect
      .poll(() =>
        app.driver.executeScript(
          `return document.querySelector('.profile-item.active span')?.textContent ?? null;`,
        ),
      )
      .toBe(longName);
    const shown = (await app.driver.executeScript(`
      const entry = document.querySelector('.profile-item.active');
      const name = entry.querySelector('span');
      const short = [...document.querySelectorAll('.profile-item')].find((item) => item !== entry);
      const heading = document.querySelector('.form-heading span');
      const lineHeight = (element) => parseFloat(getComputedStyle(element).lineHeight);
      return {
        rowHeight: Math.round(entry.getBoundingClientRect().height),
        shortRowHeight: Math.round(short.getBoundingClientRect().height),
        cut: name.scrollWidth > name.clientWidth && getComputedStyle(name).textOverflow === 'ellipsis',
        title: name.title,
        text: name.textContent,
        headingLines: Math.round(heading.getBoundingClientRect().height / lineHeight(heading)),
        headingTitle: heading.title,
      };
    `)) as Record<string, unknown>;
    expect(shown).toEqual({
      rowHeight: shown.shortRowHeight,
      shortRowHeight: shown.shortRowHeight,
      cut: true,
      title: longName,
      text: longName,
      headingLines: 2,
      headingTitle: longName,
    });
    const room = await readRoom(app);
    expect(room).toMatchObject({ scrollsSideways: false, actionsCutOff: [], pastRightEdge: [] });
    expect(await seriousAxeFindings(app)).toEqual([]);
    displayScreenshot(app, `room-${theme}-long-name`);
  });
});
