// GPX 1.1: each <trk> a track, its <trkseg>s joined without a step across the gap, each <trkpt> a
// position (lat and lon attributes) with its <time>. A reader of these few elements rather than an XML
// parser: a parser builds the whole document's tree, which for a day's recording is many times the
// file, and reads it in one go, which freezes the window; this one takes the file in pieces and keeps
// only the track's figures.

import type { ChunkReader } from './lines';
import { readTrackTime } from './isoTime';
import { TrackBuilder, type TrackSummary } from './trackBuilder';

const attribute = (attributes: string, name: string): string | null => {
  const found = new RegExp(`(?:^|\\s)${name}\\s*=\\s*("([^"]*)"|'([^']*)')`).exec(attributes);
  return found ? (found[2] ?? found[3]) : null;
};

const entities: Record<string, string> = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };
const decoded = (text: string) =>
  text.replace(/&(amp|lt|gt|quot|apos);/g, (_, name: string) => entities[name]).trim();

export function gpxReader(): ChunkReader {
  const tracks: TrackSummary[] = [];
  let skippedLines = 0;
  let track: TrackBuilder | null = null;
  let trackName: string | null = null;
  let point: { lat: number; lon: number; time: number | null } | null = null;
  // The element whose text is being gathered (the point's <time>, the track's <name>), and its text.
  let gathering: 'time' | 'name' | null = null;
  let text = '';
  let carried = '';
  let depthInPoint = 0;

  const startTrack = () => {
    track = new TrackBuilder();
    trackName = null;
  };
  const endTrack = () => {
    if (track === null) return;
    const summary = track.finish();
    if (summary.points > 0) tracks.push({ ...summary, name: trackName });
    track = null;
  };
  const endPoint = () => {
    if (point === null) return;
    if (!Number.isFinite(point.lat) || !Number.isFinite(point.lon)) skippedLines += 1;
    else track?.add(point);
    point = null;
  };

  const onTag = (closing: boolean, qualified: string, attributes: string, empty: boolean) => {
    const name = qualified.slice(qualified.indexOf(':') + 1);
    if (closing) {
      if (name === 'time' && gathering === 'time' && point !== null) {
        point.time = readTrackTime(decoded(text));
      } else if (name === 'name' && gathering === 'name' && track !== null) {
        trackName = decoded(text) || null;
      }
      if (name === gathering) gathering = null;
      if (name === 'trkpt') endPoint();
      else if (name === 'trk') endTrack();
      if (point !== null && name !== 'trkpt') depthInPoint -= 1;
      return;
    }
    if (name === 'trk') startTrack();
    else if (name === 'trkseg') (track as TrackBuilder | null)?.breakSegment();
    else if (name === 'trkpt' && track !== null) {
      endPoint();
      point = {
        lat: Number(attribute(attributes, 'lat') ?? NaN),
        lon: Number(attribute(attributes, 'lon') ?? NaN),
        time: null,
      };
      depthInPoint = 0;
      if (empty) endPoint();
      return;
    } else if (point !== null) {
      // <time> directly in the point, not one inside its <extensions>.
      if (name === 'time' && depthInPoint === 0 && !empty) {
        gathering = 'time';
        text = '';
      }
      if (!empty) depthInPoint += 1;
      return;
    }
    if (name === 'name' && track !== null && !empty && point === null) {
      gathering = 'name';
      text = '';
    }
  };

  const push = (chunk: string) => {
    const input = carried + chunk;
    let from = 0;
    for (;;) {
      const open = input.indexOf('<', from);
      if (open === -1) {
        if (gathering) text += input.slice(from);
        from = input.length;
        break;
      }
      if (gathering) text += input.slice(from, open);
      const rest = input.startsWith('<!--', open)
        ? ['-->', 3]
        : input.startsWith('<![CDATA[', open)
          ? [']]>', 3]
          : ['>', 1];
      const close = input.indexOf(rest[0] as string, open);
      if (close === -1) {
        from = open;
        break;
      }
      const tag = input.slice(open, close + (rest[1] as number));
      from = close + (rest[1] as number);
      if (tag.startsWith('<![CDATA[')) {
        if (gathering) text += tag.slice(9, -3);
        continue;
      }
      if (tag.startsWith('<!') || tag.startsWith('<?')) continue;
      const parts = /^<(\/?)([A-Za-z_][\w.:-]*)([\s\S]*?)(\/?)>$/.exec(tag);
      if (parts) onTag(parts[1] === '/', parts[2], parts[3], parts[4] === '/');
    }
    carried = input.slice(from);
  };

  return {
    push,
    finish() {
      endPoint();
      endTrack();
      return { tracks, skippedLines };
    },
  };
}
