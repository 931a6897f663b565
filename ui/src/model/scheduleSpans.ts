// When the logger is awake within one day, as the schedule settings set it. Pure functions of the
// model, so the schedule's picture and its words come from one reading of the values.

import { isClockTime, isScheduleOn } from './fieldRules';
import { trimText, upper } from './textConventions';
import type { ConfigModel } from './types';

export const minutesPerDay = 24 * 60;

/** A stretch of the day the logger is awake: minutes from midnight, `start` < `end` <= 1440. */
export interface AwakeSpan {
  readonly start: number;
  readonly end: number;
}

/**
 * What the schedule settings say of a day. `unset` stands for values the logger would refuse (the
 * form shows their errors), so nothing is drawn from them.
 */
export type ScheduleDay =
  | { readonly kind: 'off' }
  | { readonly kind: 'unset' }
  | {
      readonly kind: 'on';
      /** Minutes from midnight. */
      readonly wake: number;
      /** Minutes, 0 to 1439. */
      readonly duration: number;
      /** In the order of the day; two when the time awake runs past midnight, none for 00:00. */
      readonly spans: readonly AwakeSpan[];
    };

/** The minutes from midnight of an H:MM or HH:MM value, or undefined when it is not one. */
export function clockMinutes(value: string): number | undefined {
  if (!isClockTime(value)) return undefined;
  const [hours, minutes] = trimText(value).split(':');
  return Number(hours) * 60 + Number(minutes);
}

/** The awake spans of a wake time and a duration, both in minutes; a run past midnight wraps. */
export function awakeSpans(wake: number, duration: number): AwakeSpan[] {
  if (duration <= 0) return [];
  const end = wake + duration;
  if (end <= minutesPerDay) return [{ start: wake, end }];
  return [
    { start: 0, end: end - minutesPerDay },
    { start: wake, end: minutesPerDay },
  ];
}

/** The day as the model's Schedule, Wake and Duration set it. */
export function scheduleDay(model: ConfigModel): ScheduleDay {
  if (!isScheduleOn(model))
    return upper(model.Schedule) === 'OFF' ? { kind: 'off' } : { kind: 'unset' };
  const wake = clockMinutes(model.Wake);
  const duration = clockMinutes(model.Duration);
  if (wake === undefined || duration === undefined) return { kind: 'unset' };
  return { kind: 'on', wake, duration, spans: awakeSpans(wake, duration) };
}
