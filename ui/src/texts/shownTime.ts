// Every time the page shows, in the computer's own local date and time.

/**
 * A moment as the page's locale writes it. Takes a Date or an ISO 8601 text; a text that is not a time
 * is shown as it came, so nothing the native side said is hidden.
 */
export function shownTime(when: string | Date): string {
  const date = typeof when === 'string' ? new Date(when) : when;
  if (Number.isNaN(date.getTime())) return typeof when === 'string' ? when : '';
  return date.toLocaleString();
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
