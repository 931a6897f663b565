// The recordings copied off in the real window, end to end. Two loop loggers on a real udisks stack hold
// the track fixtures of the page's tests: Copy recordings… of the loggers list asks for the folder once
// (the GTK folder chooser, answered as a person does), copies both, and its report names each logger's
// files, bytes and folder; the copies on disk are the sources byte for byte (SHA-256) and each manifest
// lists them. A second run into the same folder rewrites nothing. Show tracks gives a logger's tracks
// their figures and drawings; a copy of that logger from its row, then cleared, removes its verified
// recordings and nothing else. Then, on a FUSE logger that holds a read until the test lets it go, the
// progress while the copy waits and Cancel, which keeps only whole, verified files. The window runs in
// a zone of its own, never the machine's; the pictures go to build/e2e-screenshots/.
import { createHash } from 'node:crypto';
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  rmSync,
  statSync,
  utimesSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest';
import { drivesAvailable } from '../drives';
import { FaultDrive, faultfsBinary } from '../faultDrive';
import {
  AppSession,
  answerFolderChooser,
  untilAnimationsFinish,
  visibleWindowIds,
} from '../harness';
import { startUdisksStack, udisksUnavailable, type UdisksStack } from '../udisks';
import { seriousAxeFindings } from './a11y';
import { Drives, answerConfirm, clickButton, loggerRows, pollWaitMs, volumeName } from './ui';

/** The track files the page's own tests read, figures worked out by hand beside them. */
const trackFixtures = fileURLToPath(new URL('../../src/tracks/fixtures/', import.meta.url));
const fixture = (name: string): Buffer => readFileSync(join(trackFixtures, name));

/** A copy of a few files takes a moment; far above what it takes, a bound for faults. */
const copyWaitMs = 20_000;

/** Every file below `folder` by its path relative to it, with the SHA-256 of its bytes. */
function hashedTree(folder: string): Record<string, string> {
  const files: Record<string, string> = {};
  const visit = (at: string) => {
    for (const entry of readdirSync(at, { withFileTypes: true })) {
      const path = join(at, entry.name);
      if (entry.isDirectory()) visit(path);
      else files[relative(folder, path)] = sha256(readFileSync(path));
    }
  };
  visit(folder);
  return files;
}

const sha256 = (bytes: Buffer | string): string => createHash('sha256').update(bytes).digest('hex');

/** The inode of every file below `folder`: a file written again gets a new one (its .part is renamed). */
function inodes(folder: string): Record<string, number> {
  return Object.fromEntries(
    Object.keys(hashedTree(folder)).map((path) => [path, statSync(join(folder, path)).ino]),
  );
}

/** One logger's row of the copy's dialog, as drawn. */
interface OffloadRowView {
  path: string;
  logger: string;
  /** The row's figures: the progress while copying, "N files verified (size)" after. */
  state: string;
  failures: string[];
  notes: string[];
  /** data-complete of a finished row, null while copying. */
  complete: string | null;
  buttons: string[];
  /** The progress bar's aria-valuenow, while copying. */
  percent: string | null;
}

interface OffloadView {
  heading: string;
  rows: OffloadRowView[];
  /** The total under the rows while copying, as drawn; null after. */
  total: string | null;
  buttons: { text: string; enabled: boolean }[];
}

async function readOffloadDialog(app: AppSession): Promise<OffloadView | null> {
  return (await app.driver.executeScript(`
    const root = document.querySelector('.offload');
    if (!root) return null;
    const texts = (element, selector) =>
      [...element.querySelectorAll(selector)].map((e) => e.textContent);
    return {
      heading: root.querySelector('h2').textContent,
      rows: [...root.querySelectorAll('ul.offload-rows > li')].map((li) => ({
        path: li.getAttribute('data-path'),
        logger: li.querySelector('.offload-logger')?.textContent ?? '',
        state: li.querySelector('.offload-state')?.textContent ?? '',
        failures: texts(li, '.offload-failure, .offload-failed > li'),
        notes: texts(li, '.offload-note'),
        complete: li.getAttribute('data-complete'),
        buttons: texts(li, 'button').map((text) => text.trim()),
        percent: li.querySelector('[role="progressbar"]')?.getAttribute('aria-valuenow') ?? null,
      })),
      total: root.querySelector('.offload-total')?.innerText.replace(/\\s+/g, ' ').trim() ?? null,
      buttons: [...root.querySelectorAll('.modal-actions button')].map((b) => ({
        text: b.textContent.trim(),
        enabled: !b.disabled,
      })),
    };
  `)) as OffloadView | null;
}

/** Waits until the dialog's heading is `heading` and answers what it then shows. */
async function offloadShows(app: AppSession, heading: string): Promise<OffloadView> {
  await expect
    .poll(async () => (await readOffloadDialog(app))?.heading, { timeout: copyWaitMs })
    .toBe(heading);
  return (await readOffloadDialog(app))!;
}

/**
 * Presses a copy button and answers the folder chooser that opens with `folder`; the copy then starts.
 * The chooser is the GTK one of the open dialog in its folder mode: its location field takes the path.
 */
async function copyInto(
  app: AppSession,
  press: { text: string; scope: string },
  folder: string,
): Promise<void> {
  const pid = app.appPid()!;
  const before = visibleWindowIds(pid);
  await clickButton(app, press.text, press.scope);
  await answerFolderChooser(pid, before, folder);
}

/** The rows of a manifest.csv, after its header, as cells; fails unless it is the CSV the copy writes. */
function manifestRows(folder: string): string[][] {
  const text = readFileSync(join(folder, 'manifest.csv'), 'utf8');
  const [header, ...rows] = text.split('\r\n');
  expect(header).toBe('path,size,modified,sha256,cleared');
  expect(rows.pop()).toBe('');
  // None of the fixtures' names needs quoting.
  return rows.map((row) => row.split(','));
}

/** A file's modification time as the manifest writes it: UTC to the second. */
const manifestTime = (path: string): string =>
  statSync(path)
    .mtime.toISOString()
    .replace(/\.\d{3}Z$/, 'Z');

const udisks = udisksUnavailable();
if (udisks) console.warn(`SKIPPING the copy-off of udisks loggers: ${udisks}`);

describe.skipIf(udisks !== undefined)('the recordings of two udisks loggers', () => {
  let stack: UdisksStack;
  let app: AppSession;
  let destination: string;

  beforeAll(async () => {
    stack = await startUdisksStack();
    app = await AppSession.launch({
      env: { DBUS_SYSTEM_BUS_ADDRESS: stack.busAddress, TZ: 'America/St_Johns' },
    });
    destination = mkdtempSync(join(tmpdir(), 'veltrana-offload-'));
  });

  afterAll(async () => {
    await app?.close();
    await stack?.unplugAll();
    await stack?.stop();
    if (destination) rmSync(destination, { recursive: true, force: true });
  });

  test('copied off verified, again with nothing rewritten, one logger cleared, the walk drawn', async () => {
    // Each logger's drive as a trip leaves it: its settings, its report and its recordings, some in a
    // folder, with times of their own that the manifest must carry.
    const holdings: Record<string, Buffer | string>[] = [
      {
        'CONFIG.TXT': '[SETTINGS]\r\nTimeZone=+01:00\r\n',
        'INFO.TXT': 'Veltrana R-7350\r\nFirmware: 2.14.0\r\n',
        'DATA/walk.gpx': fixture('walk.gpx'),
        'DATA/midnight-antimeridian.nmea': fixture('midnight-antimeridian.nmea'),
      },
      {
        'CONFIG.TXT': '[SETTINGS]\r\nTimeZone=+02:00\r\n',
        'INFO.TXT': 'Veltrana R-7350\r\nFirmware: 2.15.1\r\n',
        'LOG/bad-checksum.nmea': fixture('bad-checksum.nmea'),
        'LOG/drive.csv': fixture('drive.csv'),
        'empty.gpx': fixture('empty.gpx'),
      },
    ];
    const loggers: Awaited<ReturnType<UdisksStack['plugIn']>>[] = [];
    for (const [index, files] of holdings.entries()) {
      const logger = await stack.plugIn('R-7350');
      loggers.push(logger);
      for (const [path, bytes] of Object.entries(files)) {
        const at = join(logger.mountPoint, path);
        mkdirSync(dirname(at), { recursive: true });
        writeFileSync(at, bytes);
        const when = new Date(Date.UTC(2024, 4, 4, 9 + index, path.length));
        utimesSync(at, when, when);
      }
    }
    const names = loggers.map((logger) => volumeName(logger.uuid));
    await expect.poll(async () => (await loggerRows(app)).length, { timeout: pollWaitMs }).toBe(2);
    // What each logger's folder must hold: every file but CONFIG.TXT, byte for byte.
    const sources = loggers.map((logger) => {
      const copied = hashedTree(logger.mountPoint);
      delete copied['CONFIG.TXT'];
      return copied;
    });

    // Copy all: the folder asked once for both loggers.
    await copyInto(app, { text: 'Copy recordings…', scope: '.logger-list-head' }, destination);
    const report = await offloadShows(app, 'Recordings copied');
    expect(report.rows.map((row) => row.path).sort()).toEqual(
      loggers.map((logger) => logger.mountPoint).sort(),
    );
    const rowOf = (view: OffloadView, index: number) =>
      view.rows.find((row) => row.path === loggers[index]!.mountPoint)!;
    // 35 + 898 + 374 and 35 + 195 + 198 + 0 bytes.
    const verified = ['3 files verified (1.3 kB)', '4 files verified (428 B)'];
    const folders: string[] = [];
    for (const index of [0, 1]) {
      const row = rowOf(report, index);
      expect({ ...row, notes: [] }).toEqual({
        path: loggers[index]!.mountPoint,
        logger: names[index],
        state: verified[index],
        failures: [],
        notes: [],
        complete: 'true',
        buttons: ['Clear the logger after a verified copy', 'Show tracks'],
        percent: null,
      });
      // Its folder, where the window says: <destination>/<its name>/<the day of the copy>.
      expect(row.notes).toEqual([expect.stringMatching(/^Copied to /)]);
      const folder = row.notes[0]!.slice('Copied to '.length);
      expect(dirname(folder)).toBe(join(destination, names[index]!));
      expect(folder.slice(dirname(folder).length)).toMatch(/^\/\d{4}-\d\d-\d\d$/);
      folders.push(folder);
    }
    expect(readdirSync(destination).sort()).toEqual([...names].sort());
    expect(report.buttons).toEqual([{ text: 'Close', enabled: true }]);
    expect(await seriousAxeFindings(app)).toEqual([]);
    await untilAnimationsFinish(app);
    await app.screenshot('flow-offload-report');

    for (const [index, folder] of folders.entries()) {
      // The copies are the logger's files byte for byte, beside the two manifests.
      const copied = hashedTree(folder);
      expect(copied).toEqual({
        ...sources[index],
        'manifest.csv': expect.any(String),
        'manifest.jsonl': expect.any(String),
      });
      // Each copied file once, with its size, its time on the logger and its hash.
      const expected = Object.fromEntries(
        Object.entries(sources[index]!).map(([path, hash]) => {
          const source = join(loggers[index]!.mountPoint, path);
          return [path, [String(statSync(source).size), manifestTime(source), hash, 'no']];
        }),
      );
      const rows = manifestRows(folder);
      expect(rows).toHaveLength(Object.keys(expected).length);
      expect(Object.fromEntries(rows.map(([path, ...rest]) => [path, rest]))).toEqual(expected);
      const lines = readFileSync(join(folder, 'manifest.jsonl'), 'utf8').trimEnd().split('\n');
      const listed = lines.map((line) => JSON.parse(line) as { path: string; sha256: string });
      expect(Object.fromEntries(listed.map((entry) => [entry.path, entry.sha256]))).toEqual(
        sources[index],
      );
    }
    await clickButton(app, 'Close', '.offload');
    await expect.poll(() => readOffloadDialog(app)).toBeNull();

    // Again into the same folder: every file is there with the same hash, so none is written again
    // (a file written again is a new file, renamed over the old one from its .part).
    const recordingsOf = (folder: string) => {
      const files = inodes(folder);
      delete files['manifest.csv'];
      delete files['manifest.jsonl'];
      return files;
    };
    const firstCopies = folders.map(recordingsOf);
    await copyInto(app, { text: 'Copy recordings…', scope: '.logger-list-head' }, destination);
    const again = await offloadShows(app, 'Recordings copied');
    for (const index of [0, 1]) {
      const row = rowOf(again, index);
      expect([row.state, row.notes, row.failures]).toEqual([
        verified[index],
        [`Copied to ${folders[index]}`],
        [],
      ]);
    }
    expect(folders.map(recordingsOf)).toEqual(firstCopies);
    expect(folders.map((folder) => Object.keys(hashedTree(folder)).length)).toEqual([5, 6]);
    await clickButton(app, 'Close', '.offload');

    // The look at the first logger's recordings: each track's figures (worked out by hand beside the
    // fixtures: the walk's 08:00 UTC is 05:30 in the window's zone) and its drawing.
    await clickButton(app, `Show files: ${names[0]}`, '.logger-list');
    await clickButton(app, 'Show tracks', '.drive-contents');
    await expect
      .poll(() => readTrack(app, 'DATA/walk.gpx'), { timeout: pollWaitMs })
      .toEqual({
        facts: expect.stringMatching(/^898 B, /),
        summary:
          'Morning walk, 5/4/2024, 5:30:00 AM to 5/4/2024, 5:33:00 AM, 3 min 00 s, 5 points, 300 m, ' +
          'top speed 6.0 km/h',
        title: 'Morning walk',
        // The lone bad fix is left out of the line, not out of the points counted.
        points: 4,
        scale: '100 m',
        speed: true,
        seen: {
          line: 'drawn',
          scale: 'drawn',
          width: expect.any(Number),
          height: expect.any(Number),
          fits: true,
        },
      });
    // Drawn at most at the size it was made for (320 × 200), never stretched to the window's width,
    // and narrower where its card is: its proportions kept.
    const { seen } = (await readTrack(app, 'DATA/walk.gpx'))!;
    expect(seen.width).toBeLessThanOrEqual(320);
    expect(seen.width).toBeGreaterThan(200);
    expect(seen.height / seen.width).toBeCloseTo(200 / 320, 1);
    expect((await readTrack(app, 'DATA/midnight-antimeridian.nmea'))?.summary).toBe(
      '12/31/2024, 8:29:58 PM to 12/31/2024, 8:30:01 PM, 3 s, 4 points, 334 m, top speed 400.3 km/h',
    );
    expect(await seriousAxeFindings(app)).toEqual([]);
    // The walk's picture, brought into view, is seen whole in the section: its map and its speed.
    const walkSeen = (await app.driver.executeScript(`
      const row = [...document.querySelectorAll('.tracks-file')].find(
        (li) => li.querySelector('h4').textContent === 'DATA/walk.gpx');
      const figure = row.querySelector('figure.track-drawing');
      figure.scrollIntoView({ block: 'nearest' });
      const section = row.closest('section.drive-contents').getBoundingClientRect();
      return [...figure.querySelectorAll('svg')].every((svg) => {
        const box = svg.getBoundingClientRect();
        return box.top >= section.top && box.bottom <= section.bottom;
      });
    `)) as boolean;
    expect(walkSeen).toBe(true);
    await untilAnimationsFinish(app);
    await app.screenshot('flow-track-look');

    // Clearing the first logger after its verified copy: asked once with the count and the size of
    // what goes, then exactly its recordings go; its settings and report stay, the other is untouched.
    const first = loggers[0]!;
    const secondBefore = hashedTree(loggers[1]!.mountPoint);
    await copyInto(
      app,
      { text: `Copy recordings…: ${names[0]}`, scope: '.logger-list' },
      destination,
    );
    await offloadShows(app, 'Recordings copied');
    await clickButton(app, 'Clear the logger after a verified copy', '.offload-rows');
    expect(await answerConfirm(app, 'Clear')).toBe(
      // 898 + 374 bytes: INFO.TXT stays, so it is not counted.
      `Remove 2 verified files (1.3 kB) from ${names[0]}? CONFIG.TXT and INFO.TXT stay on the logger.`,
    );
    await expect
      .poll(async () => (await readOffloadDialog(app))?.rows)
      .toEqual([
        expect.objectContaining({
          path: first.mountPoint,
          notes: [`Copied to ${folders[0]}`, '2 files cleared from the logger.'],
          // The copy's tracks stay to be seen once the logger is cleared.
          buttons: ['Show tracks'],
        }),
      ]);
    expect(hashedTree(first.mountPoint)).toEqual({
      'CONFIG.TXT': sha256(holdings[0]!['CONFIG.TXT']!),
      'INFO.TXT': sha256(holdings[0]!['INFO.TXT']!),
    });
    // The folder the clearing emptied goes too.
    expect(existsSync(join(first.mountPoint, 'DATA'))).toBe(false);
    expect(hashedTree(loggers[1]!.mountPoint)).toEqual(secondBefore);
    // The manifest records it: the recordings and their folder cleared, the report kept on the logger.
    expect(Object.fromEntries(manifestRows(folders[0]!).map((row) => [row[0], row[4]]))).toEqual({
      'DATA/midnight-antimeridian.nmea': 'yes',
      'DATA/walk.gpx': 'yes',
      'DATA/': 'yes',
      'INFO.TXT': 'no',
    });
    await clickButton(app, 'Close', '.offload');
  });
});

/** One track file of the look, as drawn: its facts, its drawing's figures; null until it is read. */
interface TrackView {
  facts: string;
  summary: string;
  title: string;
  /** The points of the drawn line. */
  points: number;
  /** The scale bar's label. */
  scale: string | null;
  /** Whether the speed over time is drawn beneath. */
  speed: boolean;
  /** What is seen of the line and the scale bar: their strokes as drawn, and the picture's size. */
  seen: { line: string; scale: string; width: number; height: number; fits: boolean };
}

async function readTrack(app: AppSession, file: string): Promise<TrackView | null> {
  return (await app.driver.executeScript(
    `const row = [...document.querySelectorAll('.tracks-file')].find(
       (li) => li.querySelector('h4').textContent === arguments[0]);
     const figure = row?.querySelector('figure.track-drawing');
     if (!figure) return null;
     const line = figure.querySelector('svg.track-drawing-map polyline.track-line');
     return {
       facts: row.querySelector('.tracks-file-facts').textContent,
       summary: figure.querySelector('figcaption').textContent,
       title: figure.querySelector('svg.track-drawing-map title').textContent,
       points: line.getAttribute('points').trim().split(/\\s+/).length,
       scale: figure.querySelector('.track-scale line') ? figure.querySelector('.track-scale text').textContent : null,
       speed: !!figure.querySelector('svg.track-drawing-speed polyline.track-speed-line'),
       seen: (() => {
         // A line shows only with a stroke of some width; the picture must fit its column.
         const stroke = (element) => {
           const style = getComputedStyle(element);
           return style.stroke === 'none' || parseFloat(style.strokeWidth) === 0 ? 'none' : 'drawn';
         };
         const map = figure.querySelector('svg.track-drawing-map').getBoundingClientRect();
         const column = figure.closest('.drive-tracks').getBoundingClientRect();
         return {
           line: stroke(line),
           scale: stroke(figure.querySelector('.track-scale line')),
           width: Math.round(map.width),
           height: Math.round(map.height),
           fits: map.width <= column.width,
         };
       })(),
     };`,
    file,
  )) as TrackView | null;
}

const drives = drivesAvailable();
const daemonBuilt = existsSync(faultfsBinary());
if (!drives.isPrivate) console.warn(`SKIPPING the cancelled copy: ${drives.reason}`);
else if (!daemonBuilt) console.warn(`SKIPPING the cancelled copy: ${faultfsBinary()} is not built`);

describe.skipIf(!drives.isPrivate || !daemonBuilt)('a copy cancelled on a slow logger', () => {
  const hidden = new Drives();
  let app: AppSession | undefined;
  let drive: FaultDrive | undefined;
  let destination: string | undefined;

  beforeAll(() => hidden.hideHost());

  afterEach(async () => {
    await app?.close();
    app = undefined;
    await drive?.unmount();
    drive = undefined;
    if (destination) rmSync(destination, { recursive: true, force: true });
    destination = undefined;
  });

  test('the progress while a read waits, then Cancel keeps only the whole, verified files', async () => {
    drive = await FaultDrive.mount();
    const files: Record<string, Buffer | string> = {
      'INFO.TXT': 'Veltrana R-7350\r\nFirmware: 2.14.0\r\n',
      'a.gpx': fixture('walk.gpx'),
      'b.bin': Buffer.alloc(3 << 20, 0x5a),
      'c.nmea': fixture('midnight-antimeridian.nmea'),
    };
    for (const [path, bytes] of Object.entries(files))
      writeFileSync(join(drive.backing, path), bytes);
    const before = hashedTree(drive.backing);
    // Name order: INFO.TXT and a.gpx are copied, then the first read of b.bin waits for the test.
    const held = await drive.rule('op=read times=once delay=120000 path=b.bin');
    const session = await AppSession.launch();
    app = session;
    destination = mkdtempSync(join(tmpdir(), 'veltrana-offload-'));
    await copyInto(session, { text: 'Copy recordings…', scope: '.drive-contents' }, destination);
    await expect.poll(() => drive!.fired(held), { timeout: copyWaitMs }).toBe(1);

    // While it waits: the two files copied before (35 + 898 bytes) out of the logger's four.
    await offloadShows(session, 'Copying recordings');
    await expect
      .poll(async () => (await readOffloadDialog(session))?.total, { timeout: copyWaitMs })
      .toBe('Total 2 of 4 files, 933 B of 3.1 MB');
    const copying = (await readOffloadDialog(session))!;
    expect(copying.rows).toEqual([
      {
        path: drive.path,
        logger: `${drive.path} (no identity of its own)`,
        state: expect.stringMatching(
          /^2 of 4 files, 933 B of 3\.1 MB · (Time left: estimating|About \d+ (s|min) left)$/,
        ),
        failures: [],
        notes: [
          expect.stringMatching(
            /^This logger tells no identity, so its folder is named “R-7350 \d\d\.\d\d\.\d\d” by its mount and the time\.$/,
          ),
        ],
        complete: null,
        buttons: [],
        // 933 of 3,146,661 bytes.
        percent: '0',
      },
    ]);
    expect(copying.buttons).toEqual([{ text: 'Cancel', enabled: true }]);
    await untilAnimationsFinish(session);
    await session.screenshot('flow-offload-progress');

    await clickButton(session, 'Cancel', '.offload');
    // The page's cancel has reached the copy once a later call on the same lane answers.
    expect(await session.invoke('cancel_offload', { batchId: 'none' })).toEqual({
      ok: true,
      value: null,
    });
    await drive.control('clear');
    const report = await offloadShows(session, 'Recordings copied');
    expect(
      report.rows.map(({ state, failures, complete, buttons }) => ({
        state,
        failures,
        complete,
        buttons,
      })),
    ).toEqual([
      {
        state: '2 files verified (933 B)',
        failures: ['The copy was cancelled; the files copied before stand verified.'],
        complete: 'false',
        // The files copied before the Cancel have their tracks.
        buttons: ['Show tracks'],
      },
    ]);
    const folder = report.rows[0]!.notes[0]!.slice('Copied to '.length);
    expect(hashedTree(folder)).toEqual({
      'INFO.TXT': sha256(files['INFO.TXT']!),
      'a.gpx': sha256(files['a.gpx']!),
      'manifest.csv': expect.any(String),
      'manifest.jsonl': expect.any(String),
    });
    expect(manifestRows(folder).map((cells) => cells[0])).toEqual(['INFO.TXT', 'a.gpx']);
    expect(hashedTree(drive.backing)).toEqual(before);
  });
});
