import { describe, expect, it } from 'vitest';
import { shownFileTime, shownTime } from './shownTime';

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
