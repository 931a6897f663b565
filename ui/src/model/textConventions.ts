// The text conventions every part of the configuration model shares: which characters are white
// space, how lines end, how trimming and case mapping work, and what an ASCII digit is.

/**
 * The white-space characters, as code points: U+0009–U+000D, U+0020, U+00A0, U+1680,
 * U+2000–U+200A, U+2028, U+2029, U+202F, U+205F, U+3000 and U+FEFF. U+0085 and U+200B are not
 * among them.
 */
export const whiteSpaceCodePoints: readonly number[] = Object.freeze([
  0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x20, 0xa0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005,
  0x2006, 0x2007, 0x2008, 0x2009, 0x200a, 0x2028, 0x2029, 0x202f, 0x205f, 0x3000, 0xfeff,
]);

const whiteSpace = new Set(whiteSpaceCodePoints);

/**
 * The white-space set as the body of a regular-expression character class, for patterns that allow
 * a run of white space inside a value.
 */
export const whiteSpaceClassBody = whiteSpaceCodePoints
  .map((cp) => `\\u${cp.toString(16).padStart(4, '0')}`)
  .join('');

export function isWhiteSpace(ch: string): boolean {
  return ch.length === 1 && whiteSpace.has(ch.charCodeAt(0));
}

/** Removes white space from both ends. Scans instead of using a pattern so long runs stay linear. */
export function trimText(text: string): string {
  let start = 0;
  let end = text.length;
  while (start < end && whiteSpace.has(text.charCodeAt(start))) start++;
  while (end > start && whiteSpace.has(text.charCodeAt(end - 1))) end--;
  return text.slice(start, end);
}

/**
 * The lines of a text, split at every line break (CR LF, CR or LF): an empty text is one empty line.
 * Scans instead of splitting by a pattern: the command line evaluates the model in a fresh JavaScript
 * engine for each run, and JavaScriptCore compiles its pattern-splitting machinery on first use, which
 * cost a check about a twentieth of its whole run.
 */
export function splitLines(text: string): string[] {
  const lines: string[] = [];
  let start = 0;
  for (let at = 0; at < text.length; at++) {
    const ch = text.charCodeAt(at);
    if (ch !== 0x0a && ch !== 0x0d) continue;
    lines.push(text.slice(start, at));
    if (ch === 0x0d && text.charCodeAt(at + 1) === 0x0a) at++;
    start = at + 1;
  }
  lines.push(text.slice(start));
  return lines;
}

/** Locale-independent full upper-case mapping of the whole string ("ß" becomes "SS"). */
export function upper(text: string): string {
  return text.toUpperCase();
}

/** Locale-independent full lower-case mapping of the whole string. */
export function lower(text: string): string {
  return text.toLowerCase();
}

export function isAsciiDigit(ch: string): boolean {
  return ch.length === 1 && ch >= '0' && ch <= '9';
}
