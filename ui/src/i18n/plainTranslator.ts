// The translator of the model's own texts and of the command line's scripts. The program evaluates
// its text model anew for every `check`, and JavaScriptCore pays for every byte it reads: the page's
// runtime (@lingui/core, with the compiled English forms of every page message) would make each check
// read about three times the model's script to say the same English. This one reads the same things
// lingui reads (a language's compiled catalogue, and the English ids themselves, which are ICU
// MessageFormat) with nothing of its own to evaluate before a text is asked for; its tests hold it to
// lingui's output for every message of the model, the command line and the tracks.

/** A compiled message as the build writes a catalogue: lingui's form of a parsed ICU message. */
type Compiled = string | readonly unknown[];

/** What a message's placeholders take. */
type Values = Readonly<Record<string, string | number>>;

/** A translator without the page's elements: enough for every text the model and the scripts give. */
export interface PlainTranslator {
  /** The BCP 47 tag dates, numbers and plurals follow. */
  readonly locale: string;
  t(id: string, values?: Values): string;
  /** A message marked with message() where it was written. */
  known(id: string, values?: Values): string;
  dateTime(when: Date): string;
}

/**
 * An ICU message in the compiled form, for the English ids: text (with '' and quoted braces), simple
 * arguments, and plural, selectordinal and select with their cases. `at` is where to start; the answer
 * ends before the `}` that closes the case it stands in.
 */
function compiled(id: string, at = { i: 0 }, inPlural = false): unknown[] {
  const out: unknown[] = [];
  let text = '';
  const flush = () => {
    if (text !== '') out.push(text);
    text = '';
  };
  while (at.i < id.length) {
    const c = id[at.i];
    if (c === '}') break;
    if (c === "'" && id[at.i + 1] === "'") {
      text += "'";
      at.i += 2;
    } else if (c === "'" && /[{}#]/.test(id[at.i + 1] ?? '')) {
      const end = id.indexOf("'", at.i + 1);
      text += id.slice(at.i + 1, end < 0 ? id.length : end);
      at.i = end < 0 ? id.length : end + 1;
    } else if (c === '#' && inPlural) {
      flush();
      out.push('#');
      at.i += 1;
    } else if (c === '{') {
      flush();
      out.push(argument(id, at));
    } else {
      text += c;
      at.i += 1;
    }
  }
  flush();
  return out;
}

function argument(id: string, at: { i: number }): unknown[] {
  const head = /^\{\s*([\w-]+)\s*(?:,\s*(\w+)\s*(?:,\s*)?)?/.exec(id.slice(at.i));
  if (!head) throw new Error(`not a message: ${id}`);
  at.i += head[0].length;
  const [, name, type] = head;
  if (type === undefined) {
    at.i = id.indexOf('}', at.i) + 1;
    return [name];
  }
  const cases: Record<string, unknown[]> = {};
  for (;;) {
    const key = /^\s*(=?[\w-]+)\s*\{/.exec(id.slice(at.i));
    if (!key) break;
    at.i += key[0].length;
    cases[key[1].replace(/^=/, '')] = compiled(id, at, type !== 'select');
    at.i += 1;
  }
  at.i = id.indexOf('}', at.i) + 1;
  return [name, type, cases];
}

/** A moment's date and time, each field in numbers, as `locale` writes them, in `timeZone` if given. */
export function dateTimeFormat(locale: string, timeZone?: string): Intl.DateTimeFormat {
  return new Intl.DateTimeFormat(locale, {
    year: 'numeric',
    month: 'numeric',
    day: 'numeric',
    hour: 'numeric',
    minute: 'numeric',
    second: 'numeric',
    ...(timeZone === undefined ? {} : { timeZone }),
  });
}

/**
 * An id that holds simple placeholders alone (most do), filled in one pass; null for any other. A
 * check's findings cost far less so than read token by token, with no pattern to compile first.
 */
function filled(id: string, values: Values): string | null {
  if (id.includes("'")) return null;
  let out = '';
  let from = 0;
  for (;;) {
    const open = id.indexOf('{', from);
    if (open < 0) return out + id.slice(from);
    const close = id.indexOf('}', open);
    const name = close < 0 ? ',' : id.slice(open + 1, close);
    if (name.includes(',') || name.includes('{')) return null;
    const value = values[name];
    out += id.slice(from, open) + (value == null ? '' : String(value));
    from = close + 1;
  }
}

/**
 * English's plural category, the source's, without Intl: its rules would cost a run of the command line
 * more than the rest of its work. Other languages' come from Intl.
 */
function pluralCategory(locale: string, n: number, ordinal: boolean): string {
  if (!ordinal && (locale === 'en' || locale.startsWith('en-'))) return n === 1 ? 'one' : 'other';
  return new Intl.PluralRules(locale, { type: ordinal ? 'ordinal' : 'cardinal' }).select(n);
}

/**
 * The translator of `locale` with `catalogue` (null for English): an id the catalogue lacks is said in
 * English, as the page says it.
 */
export function createPlainTranslator(
  locale: string,
  catalogue: Readonly<Record<string, Compiled>> | null = null,
  { timeZone }: { timeZone?: string } = {},
): PlainTranslator {
  let dates: Intl.DateTimeFormat | undefined;
  const format = (tokens: Compiled, values: Values, count?: number): string => {
    if (typeof tokens === 'string') return tokens;
    let out = '';
    for (const token of tokens) {
      if (typeof token === 'string') {
        out +=
          token === '#' && count !== undefined
            ? new Intl.NumberFormat(locale).format(count)
            : token;
        continue;
      }
      const [name, type, cases] = token as [string, string?, Record<string, Compiled>?];
      const value = values[name];
      if (type === 'plural' || type === 'selectordinal') {
        const n = Number(value);
        const rule = pluralCategory(locale, n, type === 'selectordinal');
        out += format(cases![String(n)] ?? cases![rule] ?? cases!.other, values, n);
      } else if (type === 'select') {
        const key = String(value);
        out += format(Object.hasOwn(cases!, key) ? cases![key] : cases!.other, values);
      } else if (value != null) {
        out += String(value);
      }
    }
    return out;
  };
  const t = (id: string, values: Values = {}) => {
    if (catalogue !== null && Object.hasOwn(catalogue, id)) return format(catalogue[id], values);
    return filled(id, values) ?? format(compiled(id), values);
  };
  return {
    locale,
    t,
    known: t,
    dateTime: (when) => (dates ??= dateTimeFormat(locale, timeZone)).format(when),
  };
}

// A BCP 47 tag's shape. Checked by its shape, not by Intl: Intl's first call would cost a check of a
// valid file more than the rest of its run, and most runs format no date or number at all.
const tagShape = /^[A-Za-z]{2,3}(-[A-Za-z0-9]{1,8})*$/;

/**
 * The translator for the languages and catalogue the program hands a script: the first tag formats
 * (English where none is one), the catalogue translates.
 */
export function programTranslator(
  tags: readonly string[],
  catalogue: Readonly<Record<string, unknown>> | null,
): PlainTranslator {
  const locale = tags.find((tag) => tagShape.test(tag)) ?? 'en';
  return createPlainTranslator(locale, catalogue as Readonly<Record<string, Compiled>> | null);
}

/**
 * An English id's compiled form, for a formatter that reads compiled messages (the page's lingui): the
 * page compiles its sources as they are asked for, rather than carrying a second copy of them.
 */
export function englishForm(id: string): Compiled {
  return compiled(id);
}

/** English, the source: what the model says where nobody chose a language. */
export const sourceTexts: PlainTranslator = createPlainTranslator('en');
