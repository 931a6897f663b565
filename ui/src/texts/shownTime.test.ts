import { describe, expect, it } from 'vitest';
import {
  historyTime,
  historyTimeWriter,
  localDay,
  localIsoTime,
  shownFileTime,
  shownTime,
  type ZoneOffset,
} from './shownTime';
import { createTranslator } from '../i18n/translator';
import { trackSummaryText } from '../tracks/trackTexts';
import { programTime } from '../cli/programTime';

describe('shownTime', () => {
  it('writes a receipt time and a file time alike, in the page locale', () => {
    const when = new Date(Date.UTC(2026, 11, 16, 19, 42, 7));
    expect(shownTime('2026-12-16T19:42:07Z')).toBe(when.toLocaleString());
    expect(shownTime(when)).toBe(when.toLocaleString());
  });

  it.each(['', 'yesterday', '2026-13-45T99:00:00Z'])(
    'shows %j, which is not a time, as it came',
    (text) => {
      expect(shownTime(text)).toBe(text);
    },
  );
});

describe('shownFileTime', () => {
  it.each([
    { name: 'a time of 2026', seconds: '1797450127' },
    { name: 'a time before 1970', seconds: '-315619200' },
  ])('writes $name in the page locale', ({ seconds }) => {
    expect(shownFileTime(seconds)).toBe(new Date(Number(seconds) * 1000).toLocaleString());
  });

  it.each(['99999999999999999', '-99999999999999999'])(
    'shows %j, a time no Date can hold, as the seconds it is',
    (seconds) => {
      expect(shownFileTime(seconds)).toBe(seconds);
    },
  );
});

// The zone is given, never the machine's: each case names the offset it stands for.
const fixed =
  (minutes: number): ZoneOffset =>
  () =>
    minutes;
// Central European time: +01:00 in winter, +02:00 from the last Sunday of March.
const berlin: ZoneOffset = (when) =>
  when.getTime() >= Date.UTC(2027, 2, 28, 1) && when.getTime() < Date.UTC(2027, 9, 31, 1)
    ? 120
    : 60;

describe('localIsoTime, historyTime and localDay', () => {
  it.each([
    {
      receipt: '2027-01-02T13:05:09Z',
      zone: berlin,
      iso: '2027-01-02T14:05:09+01:00',
      row: '2027-01-02 14:05 +01:00',
    },
    {
      receipt: '2027-07-02T13:05:09Z',
      zone: berlin,
      iso: '2027-07-02T15:05:09+02:00',
      row: '2027-07-02 15:05 +02:00',
    },
    {
      receipt: '2027-01-02T13:05:09Z',
      zone: fixed(0),
      iso: '2027-01-02T13:05:09+00:00',
      row: '2027-01-02 13:05 +00:00',
    },
    {
      receipt: '2027-01-01T01:30:00Z',
      zone: fixed(-210),
      iso: '2026-12-31T22:00:00-03:30',
      row: '2026-12-31 22:00 -03:30',
    },
    {
      receipt: '2028-02-28T23:00:00Z',
      zone: fixed(14 * 60),
      iso: '2028-02-29T13:00:00+14:00',
      row: '2028-02-29 13:00 +14:00',
    },
    {
      receipt: '2027-01-02T13:05:09Z',
      zone: fixed(345),
      iso: '2027-01-02T18:50:09+05:45',
      row: '2027-01-02 18:50 +05:45',
    },
  ])('writes $receipt as $iso and $row', ({ receipt, zone, iso, row }) => {
    expect(localIsoTime(new Date(receipt), zone)).toBe(iso);
    expect(historyTime(receipt, zone)).toBe(row);
    // The day the row shows it on.
    expect(localDay(new Date(receipt), zone)).toBe(row.slice(0, 10));
  });

  it('shows a receipt time that is not a time as it came', () => {
    expect(historyTime('yesterday', fixed(60))).toBe('yesterday');
    expect(localIsoTime(new Date('yesterday'), fixed(60))).toBe('');
    expect(localDay(new Date('yesterday'), fixed(60))).toBe('');
  });
});

describe('the history’s times in the chosen language', () => {
  // 22:14 UTC is already the next day at UTC+14: the day and the time are the zone's, in every language.
  it.each([
    ['en', '2027-01-03 12:14 +14:00'],
    ['en-GB', '2027-01-03 12:14 +14:00'],
    ['de', '3.1.2027, 12:14 +14:00'],
    ['fr', '03/01/2027 12:14 +14:00'],
    ['es', '3/1/2027, 12:14 +14:00'],
  ])('in %s: %s', (locale, shown) => {
    const zone: ZoneOffset = () => 14 * 60;
    expect(historyTimeWriter(locale, zone)('2027-01-02T22:14:42Z')).toBe(shown);
    expect(historyTimeWriter(locale, zone)('not a time')).toBe('not a time');
  });
});

// 2027-01-02T22:14:42Z: late evening in London, already the next day in Kiritimati (UTC+14).
const late = new Date(Date.UTC(2027, 0, 2, 22, 14, 42));

describe('times in the chosen language', () => {
  it.each([
    ['en', 'Europe/London', '1/2/2027, 10:14:42 PM'],
    ['de', 'Europe/Berlin', '2.1.2027, 23:14:42'],
    ['fr', 'Europe/Paris', '02/01/2027 23:14:42'],
    ['es', 'Pacific/Kiritimati', '3/1/2027, 12:14:42'],
  ])('a file’s and a receipt’s time in %s, %s', (locale, timeZone, shown) => {
    const tr = createTranslator(locale, null, { timeZone });
    expect(shownTime(late, tr)).toBe(shown);
    expect(shownTime('2027-01-02T22:14:42Z', tr)).toBe(shown);
    expect(shownFileTime(String(late.getTime() / 1000), (when) => shownTime(when, tr))).toBe(shown);
    expect(shownTime('not a time', tr)).toBe('not a time');
  });

  it.each([
    [
      'en',
      'Europe/London',
      '1/2/2027, 10:14:42 PM to 1/2/2027, 11:14:42 PM, 1 h 00 min, 2 points, 1.50 km',
    ],
    [
      'de',
      'Europe/Berlin',
      '2.1.2027, 23:14:42 to 3.1.2027, 00:14:42, 1 h 00 min, 2 points, 1,50 km',
    ],
    [
      'fr',
      'Europe/Paris',
      '02/01/2027 23:14:42 to 03/01/2027 00:14:42, 1 h 00 min, 2 points, 1,50 km',
    ],
    [
      'es',
      'Pacific/Kiritimati',
      '3/1/2027, 12:14:42 to 3/1/2027, 13:14:42, 1 h 00 min, 2 points, 1,50 km',
    ],
  ])('a track’s start and end in %s, %s', (locale, timeZone, shown) => {
    // Without a catalogue the words stay English; the dates and numbers follow the locale.
    const tr = createTranslator(locale, null, { timeZone });
    const track = {
      name: null,
      start: late.getTime(),
      end: late.getTime() + 3_600_000,
      durationSeconds: 3600,
      points: 2,
      distanceMetres: 1500,
      topSpeedMetresPerSecond: null,
      spikes: 0,
    };
    expect(trackSummaryText(track as never, tr.dateTime, tr)).toBe(shown);
  });
});

describe('the command line’s times', () => {
  // The program writes its local time with the offset last; here its zone is UTC+14, whatever the
  // zone the test runs in.
  const host = {
    localTime: (seconds: number) => {
      const shifted = new Date((seconds + 14 * 3600) * 1000).toISOString();
      return `${shifted.slice(0, 10)} ${shifted.slice(11, 19)} +1400`;
    },
  };
  it.each([
    ['en', '2027-01-03 12:14:42 +1400'],
    ['en-GB', '2027-01-03 12:14:42 +1400'],
    ['de-DE', '3.1.2027, 12:14:42 +1400'],
    ['fr', '03/01/2027 12:14:42 +1400'],
    ['es', '3/1/2027, 12:14:42 +1400'],
  ])('in %s, in the program’s zone', (locale, shown) => {
    const global = globalThis as { veltranaHost?: typeof host };
    global.veltranaHost = host;
    try {
      expect(programTime(late, locale)).toBe(shown);
    } finally {
      delete global.veltranaHost;
    }
  });
});
