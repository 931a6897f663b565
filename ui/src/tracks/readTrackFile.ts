// A file of a logger's drive, recognised by what it holds rather than by its name: GPX, NMEA 0183 or a
// CSV with latitude and longitude columns. FUSION files, the logger maker's own format, are known only
// by their name and listed with their size and time.

import { message } from '../i18n/message';
import { csvColumns, csvReader } from './csv';
import { gpxReader } from './gpx';
import type { ChunkReader } from './lines';
import { nmeaReader, sentenceStart } from './nmea';
import type { TrackSummary } from './trackBuilder';

export type TrackFileKind = 'gpx' | 'nmea' | 'csv' | 'fusion' | 'other';

export interface TrackFile {
  name: string;
  kind: TrackFileKind;
  /** Bytes, and the modification time in seconds since the epoch, as the drive tells them. */
  size: number | null;
  modified: number | null;
  tracks: TrackSummary[];
  /** Lines or points that could not be read: a bad checksum, a field that is no number. */
  skippedLines: number;
  /** Why the file holds no track, where it holds none. */
  note: string | null;
}

export interface FileFacts {
  size?: number | null;
  modified?: number | null;
}

export const trackNotes = {
  empty: message('The file is empty.'),
  noTrack: message(
    'The file holds no track: it is neither GPX, NMEA 0183 nor a CSV with latitude and longitude columns.',
  ),
  noPoints: message('The file holds no position.'),
  fusion: message(
    "A FUSION recording: the logger maker's own format, listed with its size and time only.",
  ),
} as const;

/** What the start of a file shows it to be. */
export function recogniseTrackText(head: string): 'gpx' | 'nmea' | 'csv' | null {
  const text = head.replace(/^\uFEFF/, '').trimStart();
  if (text.startsWith('<') && /<([\w.-]+:)?gpx[\s>]/.test(text)) return 'gpx';
  const firstLine = text.split(/\r?\n/, 1)[0] ?? '';
  if (sentenceStart.test(firstLine)) return 'nmea';
  if (csvColumns(firstLine) !== null) return 'csv';
  return null;
}

const isFusionName = (name: string) => /\.(fusion|fus)$/i.test(name);

const readers: Record<'gpx' | 'nmea' | 'csv', () => ChunkReader> = {
  gpx: gpxReader,
  nmea: nmeaReader,
  csv: csvReader,
};

/** The pieces a file is read in: small enough that the window stays responsive between two. */
export const chunkLength = 256 * 1024;

/**
 * Reads a track file in pieces, handing each to `pause` before the next: the window passes one that
 * yields to its event loop, so that a 50 MB recording never freezes it.
 */
export async function readTrackFileInChunks(
  name: string,
  text: string,
  facts: FileFacts = {},
  pause: () => Promise<void> = () => new Promise((resolve) => setTimeout(resolve, 0)),
): Promise<TrackFile> {
  const reading = startReading(name, text, facts);
  if (!('reader' in reading)) return reading;
  for (let at = 0; at < text.length; at += chunkLength) {
    if (at > 0) await pause();
    reading.reader.push(text.slice(at, at + chunkLength));
  }
  return finishReading(reading);
}

/** The same in one go, for the command line, which has no window to keep responsive. */
export function readTrackFile(name: string, text: string, facts: FileFacts = {}): TrackFile {
  const reading = startReading(name, text, facts);
  if (!('reader' in reading)) return reading;
  for (let at = 0; at < text.length; at += chunkLength) {
    reading.reader.push(text.slice(at, at + chunkLength));
  }
  return finishReading(reading);
}

/**
 * The same from a file handed over in parts, `nextPart` answering null after the last: the window reads
 * a logger's recording a part at a time. What the first part shows decides what the file is, and a
 * file that is no track is not read further; a FUSION file is not read at all.
 */
export async function readTrackFileInParts(
  name: string,
  nextPart: () => Promise<string | null>,
  facts: FileFacts = {},
  pause: () => Promise<void> = () => new Promise((resolve) => setTimeout(resolve, 0)),
): Promise<TrackFile> {
  if (isFusionName(name)) return startReading(name, '', facts) as TrackFile;
  let part = await nextPart();
  const reading = startReading(name, part ?? '', facts);
  if (!('reader' in reading)) return reading;
  let first = true;
  while (part !== null) {
    for (let at = 0; at < part.length; at += chunkLength) {
      if (!first) await pause();
      first = false;
      reading.reader.push(part.slice(at, at + chunkLength));
    }
    part = await nextPart();
  }
  return finishReading(reading);
}

interface Reading {
  file: TrackFile;
  reader: ChunkReader;
}

function startReading(name: string, text: string, facts: FileFacts): Reading | TrackFile {
  const file: TrackFile = {
    name,
    kind: 'other',
    size: facts.size ?? null,
    modified: facts.modified ?? null,
    tracks: [],
    skippedLines: 0,
    note: null,
  };
  const kind = recogniseTrackText(text.slice(0, 4096));
  if (kind !== null) return { file: { ...file, kind }, reader: readers[kind]() };
  if (isFusionName(name)) return { ...file, kind: 'fusion', note: trackNotes.fusion };
  return { ...file, note: text.trim() === '' ? trackNotes.empty : trackNotes.noTrack };
}

function finishReading({ file, reader }: Reading): TrackFile {
  const { tracks, skippedLines } = reader.finish();
  return { ...file, tracks, skippedLines, note: tracks.length === 0 ? trackNotes.noPoints : null };
}
