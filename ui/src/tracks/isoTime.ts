// Times as track files write them. A time without a zone is UTC, as the receivers' clocks are: reading
// it in the computer's zone would move a track by the offset of whoever opens it.

const iso =
  /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2}):(\d{2})(\.\d+)?\s*(Z|[+-]\d{2}(?::?\d{2})?)?$/i;

/** Milliseconds since the epoch of an ISO 8601 date and time, or of epoch seconds; null otherwise. */
export function readTrackTime(text: string): number | null {
  const trimmed = text.trim();
  if (/^\d{9,10}(\.\d+)?$/.test(trimmed)) return Math.round(Number(trimmed) * 1000);
  if (/^\d{12,13}$/.test(trimmed)) return Number(trimmed);
  const parts = iso.exec(trimmed);
  if (!parts) return null;
  const [, year, month, day, hour, minute, second, fraction, zone] = parts;
  const ms =
    Date.UTC(+year, +month - 1, +day, +hour, +minute, +second) +
    Math.round(Number(fraction ?? 0) * 1000);
  if (
    +month < 1 ||
    +month > 12 ||
    +day < 1 ||
    +day > 31 ||
    +hour > 23 ||
    +minute > 59 ||
    +second > 60
  ) {
    return null;
  }
  if (!zone || zone.toUpperCase() === 'Z') return ms;
  const offset = /^([+-])(\d{2}):?(\d{2})?$/.exec(zone)!;
  const minutes = Number(offset[2]) * 60 + Number(offset[3] ?? 0);
  return ms - (offset[1] === '-' ? -minutes : minutes) * 60_000;
}
