// How a track's figures read, the same in the window's drawing and in the command line's lines.

import type { TrackFile } from './readTrackFile';
import type { TrackSummary } from './trackBuilder';

export function durationText(seconds: number): string {
  const whole = Math.round(seconds);
  const [hours, minutes, rest] = [
    Math.floor(whole / 3600),
    Math.floor(whole / 60) % 60,
    whole % 60,
  ];
  const two = (value: number) => String(value).padStart(2, '0');
  if (hours > 0) return `${hours} h ${two(minutes)} min`;
  if (minutes > 0) return `${minutes} min ${two(rest)} s`;
  return `${rest} s`;
}

export function distanceText(metres: number): string {
  if (metres < 1000) return `${Math.round(metres)} m`;
  return `${(metres / 1000).toFixed(metres < 10_000 ? 2 : 1)} km`;
}

export function speedText(metresPerSecond: number): string {
  return `${(metresPerSecond * 3.6).toFixed(1)} km/h`;
}

export function sizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  const units = ['KiB', 'MiB', 'GiB'];
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${value.toFixed(1)} ${units[unit]}`;
}

/** "…, 5 points, 300 m, top speed 6.0 km/h": a track's figures, its times written by `time`. */
export function trackSummaryText(track: TrackSummary, time: (when: Date) => string): string {
  const parts: string[] = [];
  if (track.name) parts.push(track.name);
  if (track.start !== null && track.end !== null) {
    parts.push(`${time(new Date(track.start))} to ${time(new Date(track.end))}`);
  } else {
    parts.push('no times');
  }
  if (track.durationSeconds !== null) parts.push(durationText(track.durationSeconds));
  parts.push(`${track.points} ${track.points === 1 ? 'point' : 'points'}`);
  parts.push(distanceText(track.distanceMetres));
  if (track.topSpeedMetresPerSecond !== null) {
    parts.push(`top speed ${speedText(track.topSpeedMetresPerSecond)}`);
  }
  return parts.join(', ');
}

/** The lines of a file, without its name: one per track, or one saying what the file is. */
export function trackFileTexts(file: TrackFile, time: (when: Date) => string): string[] {
  const skipped =
    file.skippedLines > 0
      ? `, ${file.skippedLines} ${file.skippedLines === 1 ? 'line' : 'lines'} skipped`
      : '';
  if (file.kind === 'fusion') {
    const facts = [file.size === null ? null : sizeText(file.size)];
    if (file.modified !== null) facts.push(`modified ${time(new Date(file.modified * 1000))}`);
    return [['fusion', ...facts.filter((fact) => fact !== null)].join(', ')];
  }
  if (file.tracks.length === 0) {
    return [`${file.kind === 'other' ? 'not a track' : file.kind}: ${file.note ?? ''}${skipped}`];
  }
  return file.tracks.map((track) => `${file.kind}, ${trackSummaryText(track, time)}${skipped}`);
}
