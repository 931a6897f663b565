// Every time the window shows, in the user's own zone and format.

/**
 * A time as the page's locale writes it. Takes an ISO 8601 text or a Date; a text that is not a time
 * is shown as it came, so nothing the native side said is hidden.
 */
export function localTime(when: string | Date): string {
  const date = typeof when === 'string' ? new Date(when) : when;
  if (Number.isNaN(date.getTime())) return typeof when === 'string' ? when : '';
  return date.toLocaleString();
}
