// The command line's times: the program gives each bundle it loads its own way of writing a time.

import { shownTime } from '../texts/shownTime';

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

/** A time for the reader of the command line's output, as the program writes every other time. */
export function programTime(when: Date): string {
  return programLocalTime(when) ?? shownTime(when);
}
