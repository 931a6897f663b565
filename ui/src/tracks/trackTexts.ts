// How a track's figures read, the same in the window's drawing and in the command line's lines, in the
// language of the translator given (English unless one is).

import { sourceTexts, type PlainTranslator } from '../i18n/plainTranslator';
import type { TrackFile } from './readTrackFile';
import type { TrackSummary } from './trackBuilder';

/** What the track texts need of a translator: the page's and the command line's both are one. */
type TrackTranslator = Pick<PlainTranslator, 'locale' | 't' | 'known'>;

/** A number with `digits` decimals, as `tr`'s locale writes it (no grouping, as the figures are short). */
function decimal(value: number, digits: number, tr: TrackTranslator): string {
  return new Intl.NumberFormat(tr.locale, {
    minimumFractionDigits: digits,
    maximumFractionDigits: digits,
    useGrouping: false,
  }).format(value);
}

export function durationText(seconds: number, tr: TrackTranslator = sourceTexts): string {
  const whole = Math.round(seconds);
  const [hours, minutes, rest] = [
    Math.floor(whole / 3600),
    Math.floor(whole / 60) % 60,
    whole % 60,
  ];
  const two = (value: number) => String(value).padStart(2, '0');
  if (hours > 0) return tr.t('{hours} h {minutes} min', { hours, minutes: two(minutes) });
  if (minutes > 0) return tr.t('{minutes} min {seconds} s', { minutes, seconds: two(rest) });
  return tr.t('{seconds} s', { seconds: rest });
}

export function distanceText(metres: number, tr: TrackTranslator = sourceTexts): string {
  if (metres < 1000) return tr.t('{metres} m', { metres: Math.round(metres) });
  return tr.t('{kilometres} km', {
    kilometres: decimal(metres / 1000, metres < 10_000 ? 2 : 1, tr),
  });
}

export function speedText(metresPerSecond: number, tr: TrackTranslator = sourceTexts): string {
  return tr.t('{speed} km/h', { speed: decimal(metresPerSecond * 3.6, 1, tr) });
}

export function sizeText(bytes: number, tr: TrackTranslator = sourceTexts): string {
  if (bytes < 1024) return tr.t('{bytes} B', { bytes });
  const units = ['KiB', 'MiB', 'GiB'];
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  // Translators: {size} is a number, {unit} one of KiB, MiB, GiB.
  return tr.t('{size} {unit}', { size: decimal(value, 1, tr), unit: units[unit] });
}

/** "…, 5 points, 300 m, top speed 6.0 km/h": a track's figures, its times written by `time`. */
export function trackSummaryText(
  track: TrackSummary,
  time: (when: Date) => string,
  tr: TrackTranslator = sourceTexts,
): string {
  const parts: string[] = [];
  if (track.name) parts.push(track.name);
  if (track.start !== null && track.end !== null) {
    // Translators: {start} and {end} are dates and times.
    parts.push(
      tr.t('{start} to {end}', {
        start: time(new Date(track.start)),
        end: time(new Date(track.end)),
      }),
    );
  } else {
    parts.push(tr.t('no times'));
  }
  if (track.durationSeconds !== null) parts.push(durationText(track.durationSeconds, tr));
  parts.push(
    tr.t('{count, plural, one {{count} point} other {{count} points}}', { count: track.points }),
  );
  parts.push(distanceText(track.distanceMetres, tr));
  if (track.topSpeedMetresPerSecond !== null) {
    parts.push(tr.t('top speed {speed}', { speed: speedText(track.topSpeedMetresPerSecond, tr) }));
  }
  return parts.join(', ');
}

/** The lines of a file, without its name: one per track, or one saying what the file is. */
export function trackFileTexts(
  file: TrackFile,
  time: (when: Date) => string,
  tr: TrackTranslator = sourceTexts,
): string[] {
  const skipped = (line: string) =>
    file.skippedLines > 0
      ? // Translators: {line} is what the file holds; {count} lines of it could not be read.
        tr.t(
          '{count, plural, one {{line}, {count} line skipped} other {{line}, {count} lines skipped}}',
          { line, count: file.skippedLines },
        )
      : line;
  if (file.kind === 'fusion') {
    const facts = [file.size === null ? null : sizeText(file.size, tr)];
    if (file.modified !== null) {
      facts.push(tr.t('modified {time}', { time: time(new Date(file.modified * 1000)) }));
    }
    return [['fusion', ...facts.filter((fact) => fact !== null)].join(', ')];
  }
  if (file.tracks.length === 0) {
    const note = file.note === null ? '' : tr.known(file.note);
    return [
      skipped(
        file.kind === 'other'
          ? tr.t('not a track: {note}', { note })
          : // Translators: {kind} is gpx, nmea or csv.
            tr.t('{kind}: {note}', { kind: file.kind, note }),
      ),
    ];
  }
  return file.tracks.map((track) =>
    // Translators: {kind} is gpx, nmea or csv; {summary} the track's figures.
    skipped(
      tr.t('{kind}, {summary}', { kind: file.kind, summary: trackSummaryText(track, time, tr) }),
    ),
  );
}
