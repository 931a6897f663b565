// Every time the page shows, in the computer's own local date and time.

/** A moment as the page shows it. */
export function shownTime(moment: Date): string {
  return moment.toLocaleString();
}

/** A file's modification time from the native side: whole seconds since the epoch, as a decimal string. */
export function fileTime(modifiedAt: string): Date {
  return new Date(Number(modifiedAt) * 1000);
}

/** A receipt's time: UTC in ISO 8601. */
export function receiptTime(time: string): Date {
  return new Date(time);
}
