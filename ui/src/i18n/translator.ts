// The page's messages in the chosen language. Every text the page shows is an ICU MessageFormat message
// whose id is its English source text; a language's catalogue maps ids to their compiled translations
// (compiled when the page is built, so the page carries no message parser). English has no catalogue:
// a text with nothing to fill in is its own id, and one with placeholders, plurals or quotes is compiled
// from itself when first asked for, by the model's own small compiler of English ids (which the page
// carries anyway, and whose tests hold it to lingui's for every message of the page).
//
// A sentence with an element inside (a link, a button) is one message whose element is written as a
// tag, `Plug in the device, or <link>read how to apply</link>.`; `parts` cuts the formatted sentence at
// its tags so that a view puts its element in between.

import { setupI18n, type I18n } from '@lingui/core';
import { dateTimeFormat, englishForm } from './plainTranslator';

/** A message compiled by the build: lingui's form of a parsed ICU message. */
export type CompiledMessage = string | readonly unknown[];

/** A language's compiled messages by their English id. */
export type Catalogue = Readonly<Record<string, CompiledMessage>>;

/** What a message's placeholders take. */
export type MessageValues = Readonly<Record<string, string | number>>;

/** A piece of a sentence cut at its tags: text as it is, or the text a view's element shows. */
export type MessagePart = string | { readonly tag: string; readonly text: string };

export interface Translator {
  /** The BCP 47 tag the page formats dates, numbers and plurals in, and gives `<html lang>`. */
  readonly locale: string;
  /** The message `id` in the chosen language, its placeholders filled from `values`. */
  t(id: string, values?: MessageValues): string;
  /** A message whose id `message()` marked where it was written, and that comes here as a value. */
  known(id: string, values?: MessageValues): string;
  /** The same, cut at its tags (`<link>…</link>`) for a view to fill in its elements. */
  rich(id: string, values?: MessageValues): readonly MessagePart[];
  /** A moment as the chosen locale writes a date and time. */
  dateTime(when: Date): string;
}

/** A text ICU reads as more than itself: a placeholder, a plural or select, a quote. */
const needsForm = (id: string) => /[{}']/.test(id);

function formatted(
  i18n: I18n,
  catalogue: Catalogue,
  englishForms: Map<string, CompiledMessage>,
  id: string,
  values?: MessageValues,
): string {
  if (catalogue[id] !== undefined) return i18n._(id, values);
  if (!needsForm(id)) return id;
  // Not translated (English, or a text not translated yet): lingui formats the source's own form.
  let form = englishForms.get(id);
  if (form === undefined) englishForms.set(id, (form = englishForm(id)));
  return i18n._(id, values, { message: form as never });
}

const tagPattern = /<([a-zA-Z][\w-]*)>(.*?)<\/\1>/gs;

/** `text` cut at its tags; a text without tags is one part. */
export function messageParts(text: string): readonly MessagePart[] {
  const parts: MessagePart[] = [];
  let from = 0;
  for (const match of text.matchAll(tagPattern)) {
    if (match.index > from) parts.push(text.slice(from, match.index));
    parts.push({ tag: match[1], text: match[2] });
    from = match.index + match[0].length;
  }
  if (from < text.length) parts.push(text.slice(from));
  return parts;
}

/** English, the source: what a text shows where no window chose a language (a view's own test). */
export const english: Translator = createTranslator('en');

/**
 * The translator of one window (or one command-line run, or one test): `locale` formats, `catalogue`
 * translates (null for English). Times show in the computer's zone unless `timeZone` names another.
 */
export function createTranslator(
  locale: string,
  catalogue: Catalogue | null = null,
  { timeZone }: { timeZone?: string } = {},
): Translator {
  const messages = catalogue ?? {};
  const i18n = setupI18n({ locale, messages: { [locale]: messages as never } });
  const englishForms = new Map<string, CompiledMessage>();
  // Made when first asked for: a formatter costs the command line's scripts more than the rest of a run.
  let dates: Intl.DateTimeFormat | undefined;
  return {
    locale,
    t: (id, values) => formatted(i18n, messages, englishForms, id, values),
    known: (id, values) => formatted(i18n, messages, englishForms, id, values),
    rich: (id, values) => messageParts(formatted(i18n, messages, englishForms, id, values)),
    dateTime: (when) => (dates ??= dateTimeFormat(locale, timeZone)).format(when),
  };
}
