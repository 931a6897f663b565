// The words of the schedule's picture: when the logger is awake, in one sentence that screen readers
// read in place of the bar and that stands below it.

import { minutesPerDay, type ScheduleDay } from '../model';

/** The hours the bar marks, with their labels. */
export const scheduleTickHours: readonly number[] = [0, 6, 12, 18, 24];

/** A time of day as the fields hold it: HH:MM, 24-hour. */
export function clockText(minutes: number): string {
  const two = (n: number) => String(n).padStart(2, '0');
  return `${two(Math.floor(minutes / 60))}:${two(minutes % 60)}`;
}

/** A length of time in hours and minutes: "2 h", "2 h 15 min", "45 min". */
export function lengthText(minutes: number): string {
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  if (hours === 0) return `${rest} min`;
  return rest === 0 ? `${hours} h` : `${hours} h ${rest} min`;
}

/** The bar's text equivalent. */
export function scheduleSentence(day: ScheduleDay): string {
  switch (day.kind) {
    case 'off':
      return 'Scheduled power-on is Off: the logger keeps no daily schedule and records whenever it is switched on.';
    case 'unset':
      return 'Set a valid wake time and duration to see when the logger is awake.';
    case 'on': {
      const { wake, duration } = day;
      const from = clockText(wake);
      if (duration === 0)
        return `Wakes at ${from} with a duration of 00:00, so the logger is awake at no time of the day.`;
      const end = wake + duration;
      const to =
        end === minutesPerDay
          ? 'midnight'
          : end > minutesPerDay
            ? `${clockText(end - minutesPerDay)} the next day`
            : clockText(end);
      return `Awake from ${from} to ${to}, ${lengthText(duration)} a day.`;
    }
  }
}
