// Writes the pseudo-locale en-XA's catalogue from the template: every text marked ⟦…⟧, its letters
// accented and about 40 % longer, so that a text that escaped the catalogue shows plain in the window
// and a layout that breaks under longer words breaks in the tests. What the program fills in stays as
// it is: `{name}` and ICU's `{count, plural, one {…} other {…}}` (only the branches' text changes), `#`,
// and tag-like `<link>…</link>`.
//   node tools/i18n/pseudo-locale.mjs po/veltrana-config.pot > en_XA.po
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { keyOf, quote, readPo } from './po.mjs';

const accents = {
  a: 'á',
  b: 'ƀ',
  c: 'ç',
  d: 'ð',
  e: 'é',
  f: 'ƒ',
  g: 'ĝ',
  h: 'ĥ',
  i: 'í',
  j: 'ĵ',
  k: 'ķ',
  l: 'ļ',
  m: 'ɱ',
  n: 'ñ',
  o: 'ó',
  p: 'þ',
  r: 'ŕ',
  s: 'š',
  t: 'ţ',
  u: 'ú',
  w: 'ŵ',
  y: 'ý',
  z: 'ž',
  A: 'Á',
  C: 'Ç',
  D: 'Ð',
  E: 'É',
  G: 'Ĝ',
  H: 'Ĥ',
  I: 'Í',
  L: 'Ļ',
  N: 'Ñ',
  O: 'Ó',
  R: 'Ŕ',
  S: 'Š',
  T: 'Ţ',
  U: 'Ú',
  W: 'Ŵ',
  Y: 'Ý',
  Z: 'Ž',
};

/** Plain text in the pseudo-locale's letters, about 40 % longer. */
export function pseudoText(text) {
  let out = '';
  let letters = 0;
  for (const character of text) {
    out += accents[character] ?? character;
    if (/\p{L}/u.test(character)) {
      letters += 1;
      // Every fifth letter doubled, and a vowel after every fifth: the 40 % that German or French add.
      if (letters % 5 === 0) out += (accents[character] ?? character) + 'ə';
    }
  }
  return out;
}

// The text with its literal parts in the pseudo-locale's letters.
function transform(text) {
  let out = '';
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (c === '{') {
      const { end, body } = argument(text, i);
      out += body;
      i = end;
    } else if (c === '<') {
      const close = text.indexOf('>', i);
      if (close === -1) {
        out += c;
        i += 1;
      } else {
        out += text.slice(i, close + 1);
        i = close + 1;
      }
    } else {
      let end = i + 1;
      while (end < text.length && text[end] !== '{' && text[end] !== '<') end += 1;
      out += pseudoText(text.slice(i, end));
      i = end;
    }
  }
  return { out };
}

// One `{…}` from `start`: a simple argument kept, a plural or select with each branch transformed.
function argument(text, start) {
  let depth = 0;
  let end = start;
  for (; end < text.length; end += 1) {
    if (text[end] === '{') depth += 1;
    if (text[end] === '}' && --depth === 0) break;
  }
  const whole = text.slice(start, end + 1);
  const head = whole.match(/^\{\s*[\w]+\s*,\s*(plural|select|selectordinal)\s*,/);
  if (!head) return { end: end + 1, body: whole };
  let body = whole.slice(0, head[0].length);
  let i = head[0].length;
  while (i < whole.length - 1) {
    if (whole[i] === '{') {
      let d = 0;
      let j = i;
      for (; j < whole.length; j += 1) {
        if (whole[j] === '{') d += 1;
        if (whole[j] === '}' && --d === 0) break;
      }
      body += `{${transform(whole.slice(i + 1, j)).out}}`;
      i = j + 1;
    } else {
      body += whole[i];
      i += 1;
    }
  }
  return { end: end + 1, body: `${body}}` };
}

// Newlines at either end stay outside the marks: gettext wants a translation to begin and end as its
// source does, and the command line's lines still end where they did.
export function pseudo(text) {
  const [, before, middle, after] = text.match(/^(\n*)([\s\S]*?)(\n*)$/);
  if (middle === '') return text;
  return `${before}⟦${transform(middle).out}⟧${after}`;
}

function main(path) {
  const entries = readPo(readFileSync(path, 'utf8')).filter((e) => e.id !== '' && !e.obsolete);
  const out = [
    'msgid ""',
    'msgstr ""',
    '"Project-Id-Version: veltrana-config\\n"',
    '"PO-Revision-Date: 2026-01-01 00:00+0000\\n"',
    '"Last-Translator: tools/i18n/pseudo-locale.mjs\\n"',
    '"Language-Team: none\\n"',
    '"Language: en_XA\\n"',
    '"MIME-Version: 1.0\\n"',
    '"Content-Type: text/plain; charset=UTF-8\\n"',
    '"Content-Transfer-Encoding: 8bit\\n"',
    '"Plural-Forms: nplurals=2; plural=(n != 1);\\n"',
    '',
  ];
  const seen = new Set();
  for (const entry of entries) {
    if (seen.has(keyOf(entry))) continue;
    seen.add(keyOf(entry));
    if (entry.flags.includes('c-format')) out.push('#, c-format');
    if (entry.context !== null) out.push(`msgctxt ${quote(entry.context)}`);
    out.push(`msgid ${quote(entry.id)}`);
    if (entry.plural !== null) {
      out.push(`msgid_plural ${quote(entry.plural)}`);
      out.push(`msgstr[0] ${quote(pseudo(entry.id))}`, `msgstr[1] ${quote(pseudo(entry.plural))}`);
    } else {
      out.push(`msgstr ${quote(pseudo(entry.id))}`);
    }
    out.push('');
  }
  process.stdout.write(out.join('\n'));
}

// Run as a program, not when the page's build imports pseudoText.
if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url))
  main(process.argv[2]);
