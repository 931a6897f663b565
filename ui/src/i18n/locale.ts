// Which of the languages the page has a catalogue for speaks to the user, from the languages the
// desktop gives the web view (navigator.languages), and the translator for it.

import catalogueLoaders from 'virtual:catalogues';
import { createTranslator, type Catalogue, type Translator } from './translator';

/** The user's language as the page serves it: the tag it formats in, and the catalogue it translates by. */
export interface LocaleChoice {
  /** The user's own tag (`de-AT`), so that dates and numbers follow the region too; `<html lang>`. */
  readonly tag: string;
  /** The catalogue's language (`de`), or null for English, the source. */
  readonly catalogue: string | null;
}

function canonical(tag: string): string | null {
  try {
    return Intl.getCanonicalLocales(tag)[0] ?? null;
  } catch {
    return null;
  }
}

/**
 * The first of `languages` that the page speaks: a catalogue of its full tag, then of its language
 * alone; English needs none. None of them: English.
 */
export function chooseLocale(
  languages: readonly string[],
  catalogues: readonly string[],
): LocaleChoice {
  const known = new Map(catalogues.map((tag) => [canonical(tag)?.toLowerCase(), tag]));
  for (const given of languages) {
    const tag = canonical(given);
    if (tag === null) continue;
    const language = tag.split('-')[0].toLowerCase();
    const full = known.get(tag.toLowerCase());
    if (full !== undefined) return { tag, catalogue: full };
    const byLanguage = known.get(language);
    if (byLanguage !== undefined) return { tag, catalogue: byLanguage };
    if (language === 'en') return { tag, catalogue: null };
  }
  return { tag: 'en', catalogue: null };
}

/** The translator for `languages`, loading only the chosen language's catalogue. */
export async function translatorFor(
  languages: readonly string[],
  loaders: Readonly<Record<string, () => Promise<{ default: Catalogue }>>> = catalogueLoaders,
): Promise<Translator> {
  const choice = chooseLocale(languages, Object.keys(loaders));
  const catalogue = choice.catalogue === null ? null : (await loaders[choice.catalogue]()).default;
  return createTranslator(choice.tag, catalogue);
}
