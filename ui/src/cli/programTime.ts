// The command line's times: the program gives each bundle it loads its own way of writing a time.

import { dateTimeFormat } from '../i18n/plainTranslator';
import { pageZone, shownTime, type ZoneOffset } from '../texts/shownTime';

/** What the program gives the model before it loads it: its one way of writing a time for a person. */
interface ProgramHost {
  localTime(secondsSinceEpoch: number): string;
}

/** The program's local time of a moment; null where there is no program (the page's own tests). */
export function programLocalTime(when: Date): string | null {
  const host = (globalThis as { veltranaHost?: ProgramHost }).veltranaHost;
  const seconds = Math.floor(when.getTime() / 1000);
  return host && Number.isFinite(seconds) ? host.localTime(seconds) : null;
}

const offsetPattern = /([+-])(\d{2})(\d{2})$/;

/** The offset, in minutes east, that ends the program's local time, or null. */
function offsetOf(local: string | null): number | null {
  const offset = offsetPattern.exec(local ?? '');
  if (!offset) return null;
  const minutes = Number(offset[2]) * 60 + Number(offset[3]);
  return offset[1] === '-' ? -minutes : minutes;
}

/**
 * The program's zone at a moment, read off the offset that ends its local time ("... +0100"): the
 * history's export and the times of another language then keep the zone of every other line of the
 * command line's output.
 */
export const programZone: ZoneOffset = (when) => offsetOf(programLocalTime(when)) ?? pageZone(when);

/**
 * A time for the reader of the command line's output. In English, as the program writes every other
 * time ("2027-01-02 14:05:09 +0100", which scripts read too); in another language, the date and time as
 * `locale` writes them, in the program's zone, with its offset as the program writes it.
 */
export function programTime(when: Date, locale = 'en'): string {
  const local = programLocalTime(when);
  if (locale === 'en' || locale.startsWith('en-') || local === null)
    return local ?? shownTime(when);
  const minutes = offsetOf(local);
  if (minutes === null) return local;
  const shifted = new Date(when.getTime() + minutes * 60_000);
  return `${dateTimeFormat(locale, 'UTC').format(shifted)} ${local.slice(-5)}`;
}
