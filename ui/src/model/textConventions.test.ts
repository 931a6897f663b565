import { describe, expect, it } from 'vitest';
import { isAsciiDigit, isWhiteSpace, lower, splitLines, trimText, upper } from './textConventions';

const whiteSpace = [
  ...Array.from({ length: 5 }, (_, i) => 0x09 + i),
  0x20,
  0xa0,
  0x1680,
  ...Array.from({ length: 11 }, (_, i) => 0x2000 + i),
  0x2028,
  0x2029,
  0x202f,
  0x205f,
  0x3000,
  0xfeff,
].map((cp) => String.fromCharCode(cp));

describe('trimText', () => {
  it('removes exactly the white-space set from both ends, and nothing else', () => {
    const wrong: string[] = [];
    for (let cp = 0; cp <= 0xffff; cp++) {
      if (cp >= 0xd800 && cp <= 0xdfff) continue;
      const ch = String.fromCharCode(cp);
      const inSet = whiteSpace.includes(ch);
      if (trimText(`${ch}x${ch}`) !== (inSet ? 'x' : `${ch}x${ch}`) || isWhiteSpace(ch) !== inSet) {
        wrong.push(`U+${cp.toString(16).toUpperCase().padStart(4, '0')}`);
      }
    }
    expect(wrong).toEqual([]);
  });

  it.each([
    ['\uFEFF\u00a0 a b \u3000\t', 'a b'],
    ['\u0085a\u200b', '\u0085a\u200b'],
    ['\u200b a \u0085', '\u200b a \u0085'],
    [whiteSpace.join(''), ''],
    ['', ''],
    ['a \u2028 b', 'a \u2028 b'],
  ])('trimText(%j) is %j', (input, expected) => {
    expect(trimText(input)).toBe(expected);
  });
});

describe('case mapping and digits', () => {
  it.each([
    ['stra\u00dfe', 'STRASSE'],
    ['\ufb01x', 'FIX'],
    ['gnss+imu', 'GNSS+IMU'],
  ])('upper(%j) is %j with the full mapping', (input, expected) => {
    expect(upper(input)).toBe(expected);
  });

  it('lower-cases without regard to any locale', () => {
    expect(lower('TIMEZONE')).toBe('timezone');
    expect(lower('\u0130')).toBe('i\u0307');
  });

  it.each([
    ['0', true],
    ['9', true],
    ['a', false],
    ['\u0660', false],
    ['\uff11', false],
    ['12', false],
    ['', false],
  ])('isAsciiDigit(%j) is %s', (ch, expected) => {
    expect(isAsciiDigit(ch)).toBe(expected);
  });
});

describe('splitLines', () => {
  // Every mix of the three line endings, next to each other and at the ends, splits as the pattern
  // /\r\n|\r|\n/ does: CR LF is one break, LF CR two.
  it.each([
    '',
    'a',
    '\n',
    '\r',
    '\r\n',
    '\n\r',
    'a\r\nb\rc\nd',
    '\r\r\n\n',
    'a\n',
    '\ra',
    'x\u2028y\u0085z',
  ])('splitLines(%j) splits as the line-break pattern does', (text) => {
    expect(splitLines(text)).toEqual(text.split(/\r\n|\r|\n/));
  });
});
