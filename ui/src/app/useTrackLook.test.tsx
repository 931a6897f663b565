// @vitest-environment happy-dom
import { cleanup, fireEvent, render } from '@testing-library/preact';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { nextTask } from '../testing/async';
import {
  installFakeBridge,
  logger,
  withFakePollTimerPerTest,
  type CommandHandler,
} from '../testing/fakeBridge';
import { fileTime, shownTime } from '../texts/shownTime';
import { AppShell } from './AppShell';
import { english } from '../i18n/translator';

// Whether the look's chunk was ever imported: it must be only once the user asks for it.
const chunk = vi.hoisted(() => ({ loaded: false }));
vi.mock('./trackLook', async (importOriginal) => {
  chunk.loaded = true;
  return importOriginal();
});

const walk = readFileSync(
  join(dirname(fileURLToPath(import.meta.url)), '../tracks/fixtures/walk.gpx'),
  'utf8',
);
const modifiedAt = '1714809600'; // 2024-05-04T08:00:00Z
const brokenSentence = 'DATA/broken.nmea could not be read: Input/output error';
// Smaller parts than asked for, as the native side answers near a character it will not cut.
const partChars = 200;

const recordings = [
  { file: 'DATA/0001.FUSION', size: 4096, modifiedAt },
  { file: 'DATA/broken.nmea', size: 900, modifiedAt },
  { file: 'DATA/walk.gpx', size: walk.length, modifiedAt },
];

const readRecording: CommandHandler = (args) => {
  if (args.file === 'DATA/broken.nmea') throw brokenSentence;
  if (args.file !== 'DATA/walk.gpx')
    throw `${String(args.file)} is not one of the logger's recordings.`;
  const offset = Number(args.offset);
  const end = Math.min(offset + Math.min(Number(args.length), partChars), walk.length);
  return { text: walk.slice(offset, end), next: end, size: walk.length };
};

withFakePollTimerPerTest();
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

async function settle(times = 20) {
  for (let i = 0; i < times; i++) await nextTask();
}

/** Lets the answers arrive until `done` holds (a dynamic import may take many tasks on a busy machine). */
async function until(done: () => boolean) {
  for (let i = 0; i < 2000 && !done(); i++) await nextTask();
}

async function open(handlers: Record<string, CommandHandler> = {}) {
  const bridge = installFakeBridge({
    list_device_drives: () => [logger()],
    list_recordings: () => ({ recordings, unreadable: [] }),
    read_recording: readRecording,
    ...handlers,
  });
  const view = render(<AppShell />);
  await settle();
  const tracks = () => view.container.querySelector<HTMLElement>('.drive-tracks');
  const row = (file: string) =>
    [...view.container.querySelectorAll<HTMLElement>('.tracks-file')].find(
      (item) => item.querySelector('h4')?.textContent === file,
    );
  const show = async () => {
    const button = [...tracks()!.querySelectorAll('button')].find(
      (b) => b.textContent === 'Show tracks',
    );
    fireEvent.click(button!);
    // Every row read: none says it is still reading.
    await until(
      () =>
        (view.container.querySelector('.tracks') !== null ||
          view.container.querySelector('.tracks-failure') !== null) &&
        view.container.querySelector('.tracks-file .tracks-reading-file') === null,
    );
    await settle();
  };
  return { ...view, bridge, tracks, row, show };
}

describe('the tracks of the logger shown', () => {
  it('loads its chunk and lists the recordings only when asked', async () => {
    const ui = await open();
    expect(ui.tracks()).not.toBeNull();
    expect(chunk.loaded).toBe(false);
    expect(ui.bridge.callsOf('list_recordings')).toEqual([]);
    await ui.show();
    expect(chunk.loaded).toBe(true);
    expect(ui.bridge.callsOf('list_recordings')).toEqual([
      { deviceId: 'r7350', path: '/media/R-7350' },
    ]);
    expect([...ui.container.querySelectorAll('.tracks-file h4')].map((h) => h.textContent)).toEqual(
      recordings.map((recording) => recording.file),
    );
  });

  it('reads a track in parts, each from where the last ended, and shows its figures and drawing', async () => {
    const ui = await open();
    await ui.show();
    const offsets = ui.bridge
      .callsOf('read_recording')
      .filter((call) => call.file === 'DATA/walk.gpx')
      .map((call) => call.offset);
    const expected = [];
    for (let at = 0; at < walk.length; at += partChars) expected.push(at);
    expect(offsets).toEqual(expected);
    expect(offsets.length).toBeGreaterThan(1);

    const row = ui.row('DATA/walk.gpx')!;
    const time = (iso: string) => shownTime(new Date(iso), english);
    const summary = row.querySelector('figcaption')!.textContent!;
    expect(summary).toMatch(
      new RegExp(
        `^Morning walk, ${escape(time('2024-05-04T08:00:00Z'))} to ${escape(
          time('2024-05-04T08:03:00Z'),
        )}, 3 min 00 s, 5 points, 300 m, top speed \\d+\\.\\d km/h$`,
      ),
    );
    expect(row.querySelector('svg.track-drawing-map polyline')!.getAttribute('points')).toMatch(
      /^[\d.]+,[\d.]+( [\d.]+,[\d.]+){2,}$/,
    );
    expect(row.querySelector('.tracks-file-facts')!.textContent).toBe(
      `${walk.length < 1024 ? `${walk.length} B` : `${(walk.length / 1024).toFixed(1)} KiB`}, ${shownTime(fileTime(modifiedAt), english)}`,
    );
  });

  it('lists a FUSION file with its size and time, without reading it', async () => {
    const ui = await open();
    await ui.show();
    expect(ui.bridge.callsOf('read_recording').some((c) => c.file === 'DATA/0001.FUSION')).toBe(
      false,
    );
    const row = ui.row('DATA/0001.FUSION')!;
    expect(row.querySelector('.tracks-file-facts')!.textContent).toBe(
      `4.0 KiB, ${shownTime(fileTime(modifiedAt), english)}`,
    );
    expect(row.querySelector('figure')).toBeNull();
  });

  it("shows a failed read as its sentence in that file's row, and reads the others", async () => {
    const ui = await open();
    await ui.show();
    expect(ui.row('DATA/broken.nmea')!.querySelector('.tracks-file-failure')!.textContent).toBe(
      brokenSentence,
    );
    expect(ui.row('DATA/walk.gpx')!.querySelector('.tracks-file-failure')).toBeNull();
    expect(ui.row('DATA/walk.gpx')!.querySelector('figure')).not.toBeNull();
  });

  it('shows a listing that failed as its sentence', async () => {
    const ui = await open({
      list_recordings: () => {
        throw 'R-7350 is not mounted at /media/R-7350 any more.';
      },
    });
    await ui.show();
    expect(ui.tracks()!.querySelector('.tracks-failure')!.textContent).toBe(
      'R-7350 is not mounted at /media/R-7350 any more.',
    );
  });
});

function escape(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}
