import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { distanceMetres, localProjection, roundLength } from './geo';
import { readTrackFile, readTrackFileInChunks, trackNotes, type TrackFile } from './readTrackFile';
import { drawnPointsBound } from './trackBuilder';

const fixture = (name: string) =>
  readFileSync(new URL(`./fixtures/${name}`, import.meta.url), 'utf8');
const read = (name: string) => readTrackFile(name, fixture(name));
const at = (iso: string) => Date.parse(iso);

// One degree of latitude, and of longitude on the equator, is R·π/180 = 6 371 000 · 0.017453293
// = 111 194.927 m: each figure below is a sum of such steps.
const degree = 111_194.927;

describe('the figures of the test tracks, worked by hand', () => {
  it.each([
    {
      // Four good fixes 0.0009° of latitude apart, one minute apart: each step 0.0009 · 111 194.927
      // = 100.075 m, three of them 300.226 m in 180 s (08:00Z to 10:03+02:00 = 08:03Z), the fastest
      // 100.075 / 60 = 1.668 m/s. The fix 760 m east between the second and third (0.01° · cos 47°
      // · 111 194.927 = 758 m out, as far back, against 200 m direct) is a spike: without the guard
      // the top speed would be 758 / 30 = 25 m/s and the distance 1.7 km.
      file: 'walk.gpx',
      kind: 'gpx',
      name: 'Morning walk',
      start: '2024-05-04T08:00:00Z',
      end: '2024-05-04T08:03:00Z',
      durationSeconds: 180,
      points: 5,
      spikes: 1,
      distance: 3 * 0.0009 * degree,
      topSpeed: (0.0009 * degree) / 60,
      skippedLines: 0,
    },
    {
      // On the equator from 179.9985° E to 179.9985° W, 0.001° a step, one second a step: 3 · 111.195
      // = 333.585 m in 3 s, 111.195 m/s at most. The GGA of 23:59:58 is the RMC's fix again, not a
      // fourth step; the GGA of 00:00:00 has only its time of day, which after 23:59:59 of the
      // 31st is the 1st of January.
      file: 'midnight-antimeridian.nmea',
      kind: 'nmea',
      name: null,
      start: '2024-12-31T23:59:58Z',
      end: '2025-01-01T00:00:01Z',
      durationSeconds: 3,
      points: 4,
      spikes: 0,
      distance: 3 * 0.001 * degree,
      topSpeed: 0.001 * degree,
      skippedLines: 0,
    },
    {
      // 10°00.000' N, (10°00.060' with a wrong checksum, skipped), 10°00.120' N = 10.002° N: 0.002 ·
      // 111 194.927 = 222.390 m in 20 s, so 11.119 m/s.
      file: 'bad-checksum.nmea',
      kind: 'nmea',
      name: null,
      start: '2024-05-04T12:00:00Z',
      end: '2024-05-04T12:00:20Z',
      durationSeconds: 20,
      points: 2,
      spikes: 0,
      distance: 0.002 * degree,
      topSpeed: (0.002 * degree) / 20,
      skippedLines: 1,
    },
    {
      // Zone-less times, read as UTC. 0.001° of longitude on the equator a row, 111.195 m, three
      // steps 333.585 m; the second step takes no time (both rows say 12:00:10), which would be an
      // infinite speed: the fastest is 111.195 / 10 = 11.119 m/s. The row "not;a;row" is skipped.
      file: 'drive.csv',
      kind: 'csv',
      name: null,
      start: '2024-05-04T12:00:00Z',
      end: '2024-05-04T12:00:20Z',
      durationSeconds: 20,
      points: 4,
      spikes: 0,
      distance: 3 * 0.001 * degree,
      topSpeed: (0.001 * degree) / 10,
      skippedLines: 1,
    },
  ])('$file', (expected) => {
    const file = read(expected.file);
    expect(file.kind).toBe(expected.kind);
    expect(file.skippedLines).toBe(expected.skippedLines);
    expect(file.note).toBeNull();
    expect(file.tracks).toHaveLength(1);
    const [track] = file.tracks;
    expect(track.name).toBe(expected.name);
    expect(track.start).toBe(at(expected.start));
    expect(track.end).toBe(at(expected.end));
    expect(track.durationSeconds).toBe(expected.durationSeconds);
    expect(track.points).toBe(expected.points);
    expect(track.spikes).toBe(expected.spikes);
    expect(track.distanceMetres).toBeCloseTo(expected.distance, 2);
    expect(track.topSpeedMetresPerSecond).toBeCloseTo(expected.topSpeed, 3);
  });
});

describe('what is not a track', () => {
  it.each([
    { name: 'empty.gpx', text: '', kind: 'other', note: trackNotes.empty },
    {
      name: 'NOTES.TXT',
      text: 'Collar 7 at the ridge.\n',
      kind: 'other',
      note: trackNotes.noTrack,
    },
    { name: 'REC0001.FUSION', text: '\u0000\u0001binary', kind: 'fusion', note: trackNotes.fusion },
    {
      name: 'nofix.nmea',
      text: '$GPGSV,1,1,01,07,45,120,40*49\n',
      kind: 'nmea',
      note: trackNotes.noPoints,
    },
    {
      name: 'header.csv',
      text: 'lat,lon\n',
      kind: 'csv',
      note: trackNotes.noPoints,
    },
  ])('$name', ({ name, text, kind, note }) => {
    const file = readTrackFile(name, text, { size: text.length, modified: 1_714_800_000 });
    expect(file).toMatchObject({
      kind,
      note,
      tracks: [],
      size: text.length,
      modified: 1_714_800_000,
    });
  });

  it('knows a track by its content, not its name', () => {
    expect(readTrackFile('LOG.TXT', fixture('walk.gpx')).kind).toBe('gpx');
    expect(readTrackFile('track.gpx', fixture('bad-checksum.nmea')).kind).toBe('nmea');
    expect(readTrackFile('A.FUSION', fixture('drive.csv')).kind).toBe('csv');
  });
});

/** A day of 1 Hz fixes walking north and back as NMEA, about `bytes` long. */
function longRecording(bytes: number): string {
  const checksum = (body: string) =>
    [...body]
      .reduce((sum, c) => sum ^ c.charCodeAt(0), 0)
      .toString(16)
      .toUpperCase()
      .padStart(2, '0');
  const lines: string[] = [];
  let length = 0;
  for (let second = 0; length < bytes; second += 1) {
    const time = new Date(Date.UTC(2024, 4, 4) + second * 1000);
    const hhmmss = time.toISOString().slice(11, 19).replaceAll(':', '');
    const ddmmyy = '040524';
    // Wanders with a period long enough to need thinning: minutes of latitude with three decimals.
    const minutes = (30 + 20 * Math.sin(second / 300)).toFixed(3).padStart(6, '0');
    const body = `GPRMC,${hhmmss},A,47${minutes},N,01000.000,E,2.0,0.0,${ddmmyy},,,A`;
    const line = `$${body}*${checksum(body)}\n`;
    lines.push(line);
    length += line.length;
  }
  return lines.join('');
}

describe('a long recording', () => {
  const text = longRecording(4 * 1024 * 1024);

  it('is read in pieces with a pause between, to the same figures as in one go', async () => {
    let pauses = 0;
    const inChunks: TrackFile = await readTrackFileInChunks('long.nmea', text, {}, async () => {
      pauses += 1;
    });
    expect(pauses).toBeGreaterThanOrEqual(Math.floor(text.length / (256 * 1024)));
    expect(inChunks).toEqual(readTrackFile('long.nmea', text));
  });

  it('keeps its drawing bounded, with its first and last points', () => {
    const [track] = readTrackFile('long.nmea', text).tracks;
    expect(track.points).toBe(text.split('\n').length - 1);
    expect(track.drawn.length).toBeLessThanOrEqual(drawnPointsBound);
    expect(track.drawn.length).toBeGreaterThan(10);
    expect(track.drawn[0].time).toBe(track.start);
    expect(track.drawn.at(-1)!.time).toBe(track.end);
  });
});

describe('the flat picture', () => {
  it('keeps a track over the antimeridian whole, a metre as long across as up', () => {
    const points = [
      { lat: 0, lon: 179.9985 },
      { lat: 0, lon: -179.9985 },
    ];
    const projection = localProjection(points);
    // 0.003° across on the equator: 333.585 m, centred on 180°.
    expect(projection.widthMetres).toBeCloseTo(0.003 * degree, 2);
    expect(projection.project(points[0]).x).toBeCloseTo(-0.0015 * degree, 2);
    expect(projection.project(points[1]).x).toBeCloseTo(0.0015 * degree, 2);
    const north = localProjection([
      { lat: 60, lon: 10 },
      { lat: 60, lon: 10.002 },
    ]);
    // At 60° N a degree of longitude is half as long: 0.002 · 111 194.927 · 0.5 = 111.195 m, which
    // the haversine distance agrees with to a millimetre.
    expect(north.widthMetres).toBeCloseTo(0.001 * degree, 2);
    expect(distanceMetres({ lat: 60, lon: 10 }, { lat: 60, lon: 10.002 })).toBeCloseTo(
      north.widthMetres,
      2,
    );
  });

  it.each([
    [7, 5],
    [10, 10],
    [180, 100],
    [260, 200],
    [999, 500],
    [1200, 1000],
    [0, 0],
  ])('the scale bar within %d m is %d m long', (metres, length) => {
    expect(roundLength(metres)).toBe(length);
  });
});
