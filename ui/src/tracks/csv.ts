// A CSV file whose header names a latitude and a longitude column, and a time column where it has one.
// Comma, semicolon or tab separated; with a semicolon or a tab a decimal comma is read too.

import { lineSplitter, type ChunkReader } from './lines';
import { readTrackTime } from './isoTime';
import { TrackBuilder } from './trackBuilder';

const latitudeNames = ['lat', 'latitude'];
const longitudeNames = ['lon', 'lng', 'long', 'longitude'];
const timeNames = ['time', 'timestamp', 'datetime', 'date_time', 'utc', 'time_utc', 'gps_time'];

export interface CsvColumns {
  separator: string;
  latitude: number;
  longitude: number;
  time: number | null;
}

function fields(line: string, separator: string): string[] {
  const found: string[] = [];
  let field = '';
  let quoted = false;
  for (let at = 0; at < line.length; at += 1) {
    const c = line[at];
    if (quoted) {
      if (c === '"' && line[at + 1] === '"') {
        field += '"';
        at += 1;
      } else if (c === '"') quoted = false;
      else field += c;
    } else if (c === '"') quoted = true;
    else if (c === separator) {
      found.push(field);
      field = '';
    } else field += c;
  }
  found.push(field);
  return found.map((value) => value.trim());
}

/** A header's name as compared: its words before any unit ("Latitude (deg)" is "latitude"). */
const columnName = (name: string) =>
  name
    .toLowerCase()
    .replace(/[([].*$/, '')
    .trim()
    .replace(/[\s-]+/g, '_');

/** The columns a header line names, or null when it names no latitude and longitude. */
export function csvColumns(header: string): CsvColumns | null {
  const separator = [',', ';', '\t'].reduce((best, candidate) =>
    header.split(candidate).length > header.split(best).length ? candidate : best,
  );
  const names = fields(header.replace(/^\uFEFF/, ''), separator).map(columnName);
  const latitude = names.findIndex((name) => latitudeNames.includes(name));
  const longitude = names.findIndex((name) => longitudeNames.includes(name));
  if (latitude === -1 || longitude === -1) return null;
  const time = names.findIndex((name) => timeNames.includes(name));
  return { separator, latitude, longitude, time: time === -1 ? null : time };
}

export function csvReader(): ChunkReader {
  const track = new TrackBuilder();
  let columns: CsvColumns | null = null;
  let skippedLines = 0;
  const number = (text: string | undefined) =>
    text === undefined || text === ''
      ? NaN
      : Number(columns!.separator === ',' ? text : text.replace(',', '.'));

  const lines = lineSplitter((line) => {
    if (line.trim() === '') return;
    if (columns === null) {
      columns = csvColumns(line);
      return;
    }
    const values = fields(line, columns.separator);
    const lat = number(values[columns.latitude]);
    const lon = number(values[columns.longitude]);
    const time = columns.time === null ? null : readTrackTime(values[columns.time] ?? '');
    const timeMissing = columns.time !== null && time === null;
    if (
      !Number.isFinite(lat) ||
      !Number.isFinite(lon) ||
      Math.abs(lat) > 90 ||
      Math.abs(lon) > 180 ||
      timeMissing
    ) {
      skippedLines += 1;
      return;
    }
    track.add({ lat, lon, time });
  });
  return {
    push: lines.push,
    finish() {
      lines.finish();
      const summary = track.finish();
      return { tracks: summary.points > 0 ? [summary] : [], skippedLines };
    },
  };
}
