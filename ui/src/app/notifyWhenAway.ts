// A desktop notification at the end of a long operation that the user stopped watching: a write to
// every logger, their ejects, a copy-off. The window itself always shows the outcome; the notification
// only calls the user back to it, so it is sent only when the operation took long enough for the user
// to turn to something else and the window is not in front of them at its end.

import { sendNotification } from '../bridge';
import type { Clock } from './clock';

/** What a notification says: a headline, and lines beneath it. */
export interface AwayNotice {
  title: string;
  body: string;
}

/** What the decision reads of the window: `document` in the running page. */
export interface WindowPresence {
  hasFocus(): boolean;
  readonly visibilityState: DocumentVisibilityState;
}

/** An operation shorter than this ends while the user still watches the window. */
export const longOperationMs = 4000;

/** The window is not in front of the user: another window has the focus, or this one is hidden. */
export function isAway(presence: WindowPresence): boolean {
  return presence.visibilityState === 'hidden' || !presence.hasFocus();
}

/** Whether an operation from `startedAt` to `endedAt` that ends while the window is away is told. */
export function shouldNotify(
  startedAt: Date,
  endedAt: Date,
  away: boolean,
  thresholdMs: number = longOperationMs,
): boolean {
  return away && endedAt.getTime() - startedAt.getTime() > thresholdMs;
}

// The shell refuses control characters, which a logger's name or a native sentence could carry: each
// becomes a space (the body keeps its line breaks), so that the notice is never lost over one of them.
const controls = /[\u0000-\u0009\u000b-\u001f\u007f-\u009f]/g;
function shown(text: string, lineBreaks: boolean): string {
  const cleaned = text.replace(controls, ' ');
  return lineBreaks ? cleaned : cleaned.replace(/\n/g, ' ');
}

export interface NotifyWhenAwayOptions {
  clock: Clock;
  /** The window's focus and visibility; the page's `document` where left out. */
  presence?: WindowPresence;
  /** Where the notice goes; the shell's desktop notification where left out. */
  send?: (title: string, body: string) => Promise<void>;
  thresholdMs?: number;
}

/**
 * Starts timing an operation now. Call the result once, when the operation has ended, with what the
 * notification would say (made only when it is sent): it sends it when the operation was long and the
 * window is away at that moment, and says whether it did.
 */
export function notifyWhenAway(
  options: NotifyWhenAwayOptions,
): (notice: () => AwayNotice) => boolean {
  const { clock, presence = document, send = sendNotification, thresholdMs } = options;
  const startedAt = clock();
  return (notice) => {
    if (!shouldNotify(startedAt, clock(), isAway(presence), thresholdMs)) return false;
    const { title, body } = notice();
    void send(shown(title, false), shown(body, true));
    return true;
  };
}
