// Every time the page shows, in the computer's own local date and time.

/** What writes a date and time in the user's language: the window's translator. */
interface DateWriter {
  dateTime(when: Date): string;
}

/**
 * A moment as `tr`'s locale writes it (the window's translator), or as the page's runtime does where
 * none is given. Takes a Date or an ISO 8601 text; a text that is not a time is shown as it came, so
 * nothing the native side said is hidden.
 */
export function shownTime(when: string | Date, tr?: DateWriter): string {
  const date = typeof when === 'string' ? new Date(when) : when;
  if (Number.isNaN(date.getTime())) return typeof when === 'string' ? when : '';
  return tr === undefined ? date.toLocaleString() : tr.dateTime(date);
}

/** A file's modification time from the native side: whole seconds since the epoch, as a decimal string. */
export function fileTime(modifiedAt: string): Date {
  return new Date(Number(modifiedAt) * 1000);
}

/**
 * A file's modification time as the page shows it. A time no Date can hold (a file dated hundreds of
 * thousands of years away) is shown as the seconds the native side gave, never as nothing.
 */
export function shownFileTime(
  modifiedAt: string,
  show: (when: Date) => string = shownTime,
): string {
  const date = fileTime(modifiedAt);
  return Number.isNaN(date.getTime()) ? modifiedAt : show(date);
}

/** A receipt's time: UTC in ISO 8601. */
export function receiptTime(time: string): Date {
  return new Date(time);
}

/**
 * The offset from UTC, in minutes east, of the zone a moment is shown in, at that moment. The page's
 * own zone is `pageZone`; the command line's comes from the program (its TZ), and tests give a fixed one.
 */
export type ZoneOffset = (when: Date) => number;

/** The zone of the page, as the computer's settings give it. */
export const pageZone: ZoneOffset = (when) => -when.getTimezoneOffset();

function twoDigits(value: number): string {
  return String(value).padStart(2, '0');
}

/** A moment's date, time and offset in `zone`, each as ISO 8601 writes it. */
function zonedParts(when: Date, zone: ZoneOffset) {
  const offset = Math.round(zone(when));
  const local = new Date(when.getTime() + offset * 60_000);
  const year = local.getUTCFullYear();
  const shownYear =
    year >= 0 && year <= 9999
      ? String(year).padStart(4, '0')
      : `${year < 0 ? '-' : '+'}${String(Math.abs(year)).padStart(6, '0')}`;
  const east = Math.abs(offset);
  return {
    date: `${shownYear}-${twoDigits(local.getUTCMonth() + 1)}-${twoDigits(local.getUTCDate())}`,
    minutes: `${twoDigits(local.getUTCHours())}:${twoDigits(local.getUTCMinutes())}`,
    seconds: twoDigits(local.getUTCSeconds()),
    offset: `${offset < 0 ? '-' : '+'}${twoDigits(Math.floor(east / 60))}:${twoDigits(east % 60)}`,
  };
}

/** A moment in ISO 8601 as the local time of `zone` with its offset: "2027-01-02T14:05:09+01:00". */
export function localIsoTime(when: Date, zone: ZoneOffset = pageZone): string {
  if (Number.isNaN(when.getTime())) return '';
  const { date, minutes, seconds, offset } = zonedParts(when, zone);
  return `${date}T${minutes}:${seconds}${offset}`;
}

/**
 * The local day of a moment in `zone`, "2027-01-02": the day the history's rows show it on, and what the
 * history's day filter compares. Empty for a moment that is not a time.
 */
export function localDay(when: Date, zone: ZoneOffset = pageZone): string {
  if (Number.isNaN(when.getTime())) return '';
  return zonedParts(when, zone).date;
}

/**
 * A receipt's time as the history's rows show it: the local date and time in `zone` with its offset,
 * "2027-01-02 14:05 +01:00", read the same way everywhere (no locale's order of day and month). A
 * text that is not a time is shown as it came.
 */
export function historyTime(time: string, zone: ZoneOffset = pageZone): string {
  const when = receiptTime(time);
  if (Number.isNaN(when.getTime())) return time;
  const { date, minutes, offset } = zonedParts(when, zone);
  return `${date} ${minutes} ${offset}`;
}

/**
 * The history's writer of its rows' times, in `zone`: in English the form above, as the history and its
 * exports have it; in another language the date and time as `locale` writes them, to the minute, with
 * the same offset after them ("02.01.2027, 14:05 +01:00"). The formatter is made once, for every row.
 */
export function historyTimeWriter(
  locale: string,
  zone: ZoneOffset = pageZone,
): (time: string) => string {
  if (locale === 'en' || locale.startsWith('en-')) return (time) => historyTime(time, zone);
  const format = new Intl.DateTimeFormat(locale, {
    year: 'numeric',
    month: 'numeric',
    day: 'numeric',
    hour: 'numeric',
    minute: 'numeric',
    timeZone: 'UTC',
  });
  return (time) => {
    const when = receiptTime(time);
    if (Number.isNaN(when.getTime())) return time;
    const { offset } = zonedParts(when, zone);
    return `${format.format(new Date(when.getTime() + Math.round(zone(when)) * 60_000))} ${offset}`;
  };
}
