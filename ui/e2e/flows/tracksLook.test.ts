// The look at a logger's tracks in the real window, in the light and the dark theme: the list of its
// recordings, each track's drawing with its scale bar and its speed beneath, readable at 960 × 680, and
// whole at 200 % zoom, where nothing may reach past the window or out of its own box. Pictures of both
// go to build/e2e-screenshots/ for a reviewer.
import { copyFileSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { drivesAvailable } from '../drives';
import { AppSession, untilAnimationsFinish } from '../harness';
import { displayScreenshot } from '../screen';
import { Drives, clickButton, pollWaitMs, readDeviceBar } from './ui';

const fixtures = join(dirname(fileURLToPath(import.meta.url)), '../../src/tracks/fixtures');
// Two tracks and a file that is none, in folders as the logger keeps them.
const recordings: [string, string][] = [
  ['walk.gpx', 'DATA/2024-05-04/walk.gpx'],
  ['midnight-antimeridian.nmea', 'DATA/2024-12-31/crossing.nmea'],
  ['empty.gpx', 'DATA/empty.gpx'],
];

interface TracksLayout {
  files: number;
  drawings: number;
  /** Each drawing's track map and speed strip, drawn size in CSS pixels. */
  maps: { width: number; height: number }[];
  speeds: number;
  scaleBars: number;
  /** The smallest text size in the tracks, in CSS pixels. */
  smallestText: number;
  /** The document is wider than the window. */
  scrollsSideways: boolean;
  /** The section that holds the tracks is wider inside than its box. */
  sectionScrollsSideways: boolean;
  /** Elements of the tracks whose content is wider than their box, or that reach past its right edge. */
  overflowing: string[];
  /** The line and its background differ: the colour of the line against the drawing's. */
  line: string;
  background: string;
}

async function readTracks(app: AppSession): Promise<TracksLayout> {
  return (await app.driver.executeScript(`
    const section = document.querySelector('.drive-contents');
    const tracks = section.querySelector('.drive-tracks .tracks');
    const box = tracks.getBoundingClientRect();
    const size = (element) => {
      const rect = element.getBoundingClientRect();
      return { width: Math.round(rect.width), height: Math.round(rect.height) };
    };
    const texts = [...tracks.querySelectorAll('h4, p, figcaption, text')];
    const map = tracks.querySelector('svg.track-drawing-map');
    return {
      files: tracks.querySelectorAll('.tracks-file').length,
      drawings: tracks.querySelectorAll('figure.track-drawing').length,
      maps: [...tracks.querySelectorAll('svg.track-drawing-map')].map(size),
      speeds: tracks.querySelectorAll('svg.track-drawing-speed').length,
      scaleBars: tracks.querySelectorAll('.track-scale line').length,
      smallestText: Math.min(...texts.map((element) => parseFloat(getComputedStyle(element).fontSize))),
      scrollsSideways: document.scrollingElement.scrollWidth > document.scrollingElement.clientWidth,
      sectionScrollsSideways: section.scrollWidth > section.clientWidth + 1,
      overflowing: [tracks, ...tracks.querySelectorAll('*')]
        .filter((element) => {
          if (element instanceof SVGElement && element.tagName !== 'svg') return false;
          const rect = element.getBoundingClientRect();
          return element.scrollWidth > element.clientWidth + 1 || rect.right > box.right + 1;
        })
        .map((element) => element.tagName.toLowerCase() + '.' + element.getAttribute('class')),
      line: getComputedStyle(map.querySelector('.track-line')).stroke,
      background: getComputedStyle(map).backgroundColor,
    };
  `)) as TracksLayout;
}

/** Zooms the page as a reader's zoom does: its CSS pixels `zoom` times the size, the window the same. */
async function setZoom(app: AppSession, zoom: number): Promise<void> {
  await app.driver.executeScript(
    `document.documentElement.style.zoom = arguments[0];`,
    String(zoom),
  );
  await untilAnimationsFinish(app);
}

const drives = drivesAvailable();
if (!drives.isPrivate) console.warn(`SKIPPING the look at the tracks: ${drives.reason}`);

describe.skipIf(!drives.isPrivate).each([
  { theme: 'light', env: {} as Record<string, string> },
  { theme: 'dark', env: { GTK_THEME: 'Adwaita:dark' } },
])('the tracks of a logger in the $theme theme', ({ theme, env }) => {
  const plugged = new Drives();
  let app: AppSession;
  let drive: string;

  beforeAll(async () => {
    plugged.hideHost();
    drive = plugged.plugIn('R-7350');
    for (const [fixture, path] of recordings) {
      mkdirSync(dirname(join(drive, path)), { recursive: true });
      copyFileSync(join(fixtures, fixture), join(drive, path));
    }
    app = await AppSession.launch({ env });
  });

  afterAll(async () => {
    await app?.close();
    plugged.unplugAll();
  });

  test('at 960 × 680 every track is drawn with its scale and speed, in the theme’s colours; a picture', async () => {
    await expect
      .poll(async () => (await readDeviceBar(app)).text, { timeout: pollWaitMs })
      .toBe(`R-7350 connected (${drive})`);
    expect(
      await app.driver.executeScript(`return matchMedia('(prefers-color-scheme: dark)').matches;`),
    ).toBe(theme === 'dark');
    await clickButton(app, 'Show tracks', '.drive-tracks');
    await expect
      .poll(
        async () =>
          (await app.driver.executeScript(
            `return document.querySelectorAll('.drive-tracks figure.track-drawing').length;`,
          )) as number,
        { timeout: pollWaitMs },
      )
      .toBe(2);
    await app.driver.executeScript(
      `document.querySelector('.drive-tracks').scrollIntoView({ block: 'start' });`,
    );
    await untilAnimationsFinish(app);
    const layout = await readTracks(app);
    expect(layout).toMatchObject({
      files: 3,
      drawings: 2,
      speeds: 2,
      scaleBars: 2,
      scrollsSideways: false,
      overflowing: [],
    });
    // Big enough to read the shape of a walk, and its figures in the window's small type or larger.
    for (const map of layout.maps) {
      expect(map.width).toBeGreaterThanOrEqual(240);
      expect(map.height).toBeGreaterThanOrEqual(150);
    }
    expect(layout.smallestText).toBeGreaterThanOrEqual(12);
    expect(layout.line).not.toBe(layout.background);
    displayScreenshot(app, `tracks-${theme}-960x680`);
  });

  test('at 200 % zoom nothing reaches past the window or out of its box; a picture', async () => {
    await setZoom(app, 2);
    try {
      await app.driver.executeScript(
        `document.querySelector('.drive-tracks figure').scrollIntoView({ block: 'start' });`,
      );
      await untilAnimationsFinish(app);
      const layout = await readTracks(app);
      // The window itself keeps its least width and scrolls sideways at this zoom; the section of the
      // tracks fits what it is given, and its drawings shrink with it, still big enough to read.
      expect(layout).toMatchObject({ drawings: 2, sectionScrollsSideways: false, overflowing: [] });
      for (const map of layout.maps) expect(map.width).toBeGreaterThanOrEqual(200);
      displayScreenshot(app, `tracks-${theme}-960x680-zoom-200`);
    } finally {
      await setZoom(app, 1);
    }
  });
});
