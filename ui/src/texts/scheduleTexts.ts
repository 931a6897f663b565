// The words of the schedule's picture: when the logger is awake, in one sentence that screen readers
// read in place of the bar and that stands below it.

import { english, type Translator } from '../i18n/translator';
import { minutesPerDay, type ScheduleDay } from '../model';

/** The hours the bar marks, with their labels. */
export const scheduleTickHours: readonly number[] = [0, 6, 12, 18, 24];

/** A time of day as the fields hold it: HH:MM, 24-hour. */
export function clockText(minutes: number): string {
  const two = (n: number) => String(n).padStart(2, '0');
  return `${two(Math.floor(minutes / 60))}:${two(minutes % 60)}`;
}

/**
 * A length of time in hours and minutes: "2 h", "2 h 15 min", "45 min". The units are abbreviations,
 * which keep one form whatever the number.
 */
export function lengthText(minutes: number, tr: Translator = english): string {
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  if (hours === 0) {
    // Translators: "min" is the abbreviation of minutes.
    return tr.t('{minutes} min', { minutes: rest });
  }
  if (rest === 0) {
    // Translators: "h" is the abbreviation of hours.
    return tr.t('{hours} h', { hours });
  }
  // Translators: "h" and "min" are the abbreviations of hours and minutes.
  return tr.t('{hours} h {minutes} min', { hours, minutes: rest });
}

/** The bar's text equivalent. */
export function scheduleSentence(day: ScheduleDay, tr: Translator = english): string {
  switch (day.kind) {
    case 'off':
      return tr.t(
        'Scheduled power-on is Off: the logger keeps no daily schedule and records whenever it is switched on.',
      );
    case 'unset':
      return tr.t('Set a valid wake time and duration to see when the logger is awake.');
    case 'on': {
      const { wake, duration } = day;
      const from = clockText(wake);
      if (duration === 0) {
        // Translators: {from} is a time of day, HH:MM.
        return tr.t(
          'Wakes at {from} with a duration of 00:00, so the logger is awake at no time of the day.',
          { from },
        );
      }
      const end = wake + duration;
      const length = lengthText(duration, tr);
      if (end === minutesPerDay) {
        // Translators: {from} is a time of day, HH:MM; {length} a length of time such as "2 h 15 min".
        return tr.t('Awake from {from} to midnight, {length} a day.', { from, length });
      }
      if (end > minutesPerDay) {
        // Translators: {from} and {to} are times of day, HH:MM; {length} a length of time such as
        // "2 h 15 min".
        return tr.t('Awake from {from} to {to} the next day, {length} a day.', {
          from,
          to: clockText(end - minutesPerDay),
          length,
        });
      }
      // Translators: {from} and {to} are times of day, HH:MM; {length} a length of time such as
      // "2 h 15 min".
      return tr.t('Awake from {from} to {to}, {length} a day.', {
        from,
        to: clockText(end),
        length,
      });
    }
  }
}
