import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { getDefaultModel } from './catalogue';
import {
  awakeSpans,
  clockMinutes,
  minutesPerDay,
  scheduleDay,
  type ScheduleDay,
} from './scheduleSpans';
import type { ConfigModel } from './types';

const model = (changes: Partial<ConfigModel>): ConfigModel => ({
  ...getDefaultModel(),
  ...changes,
});
const on = (Wake: string, Duration: string) => model({ Schedule: 'ON', Wake, Duration });
const at = (hours: number, minutes = 0) => hours * 60 + minutes;

describe('scheduleDay', () => {
  it.each<[string, ConfigModel, ScheduleDay]>([
    [
      'a morning run',
      on('06:30', '02:15'),
      {
        kind: 'on',
        wake: at(6, 30),
        duration: at(2, 15),
        spans: [{ start: at(6, 30), end: at(8, 45) }],
      },
    ],
    [
      'a run past midnight, in two spans in the order of the day',
      on('23:00', '02:00'),
      {
        kind: 'on',
        wake: at(23),
        duration: at(2),
        spans: [
          { start: 0, end: at(1) },
          { start: at(23), end: minutesPerDay },
        ],
      },
    ],
    [
      'a run that ends at midnight, in one span',
      on('22:00', '02:00'),
      { kind: 'on', wake: at(22), duration: at(2), spans: [{ start: at(22), end: minutesPerDay }] },
    ],
    ['a duration of 00:00', on('00:00', '00:00'), { kind: 'on', wake: 0, duration: 0, spans: [] }],
    [
      'the longest duration, which leaves one minute asleep',
      on('06:30', '23:59'),
      {
        kind: 'on',
        wake: at(6, 30),
        duration: at(23, 59),
        spans: [
          { start: 0, end: at(6, 29) },
          { start: at(6, 30), end: minutesPerDay },
        ],
      },
    ],
    [
      'times as the logger takes them: one-digit hour, white space, lower-case on',
      model({ Schedule: 'on', Wake: ' 6:05', Duration: '0:30 ' }),
      { kind: 'on', wake: at(6, 5), duration: 30, spans: [{ start: at(6, 5), end: at(6, 35) }] },
    ],
    [
      'schedule off, whatever the times hold',
      model({ Schedule: 'off', Wake: '24:00' }),
      { kind: 'off' },
    ],
    ['a wake time of 24:00', on('24:00', '01:00'), { kind: 'unset' }],
    ['a wake time of 1:69', on('1:69', '01:00'), { kind: 'unset' }],
    ['an empty wake time', on('', '01:00'), { kind: 'unset' }],
    ['a duration without minutes', on('08:00', '2'), { kind: 'unset' }],
    ['a duration of 24:00', on('08:00', '24:00'), { kind: 'unset' }],
    ['a schedule value the logger refuses', model({ Schedule: 'DAILY' }), { kind: 'unset' }],
  ])('%s', (_name, settings, expected) => {
    expect(scheduleDay(settings)).toEqual(expected);
  });
});

describe('clockMinutes', () => {
  it.each<[string, number | undefined]>([
    ['00:00', 0],
    ['23:59', at(23, 59)],
    ['9:07', at(9, 7)],
    ['09:7', undefined],
    ['-1:00', undefined],
    ['08:00:00', undefined],
  ])('%j', (value, expected) => {
    expect(clockMinutes(value)).toBe(expected);
  });
});

describe('awakeSpans', () => {
  it('covers exactly the duration, inside the day, without overlap', () => {
    const minute = fc.integer({ min: 0, max: minutesPerDay - 1 });
    fc.assert(
      fc.property(minute, minute, (wake, duration) => {
        const spans = awakeSpans(wake, duration);
        const covered = new Set<number>();
        for (const { start, end } of spans) {
          expect(0 <= start && start < end && end <= minutesPerDay).toBe(true);
          for (let m = start; m < end; m++) covered.add(m);
        }
        expect(covered.size).toBe(duration);
        if (duration > 0) expect(covered.has(wake)).toBe(true);
        expect(spans.every((span, i) => i === 0 || spans[i - 1].end < span.start)).toBe(true);
      }),
    );
  });
});
