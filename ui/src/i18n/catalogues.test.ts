// The program's own catalogues (po/<lang>.po), each page message held to its English source: the same
// placeholders, and no other (a translation that names one the program does not fill would show its
// braces), a count where the source counts, every plural category the language's own rules pick (a
// German or Spanish "one", a French "one" that 0 falls into too) and `other`; and every message says
// something for the counts people meet, 0, 1, 2, 5 and 21.
import { readFileSync } from 'node:fs';
import { parse, type Token } from '@messageformat/parser';
import { describe, expect, it } from 'vitest';
import {
  catalogueLanguages,
  compileCatalogue,
  extractMessages,
  pageTranslations,
  sourceFiles,
} from '../../../tools/i18n/page-messages.mjs';
import { createTranslator } from './translator';

const languages: string[] = catalogueLanguages();
const catalogueText = (language: string) =>
  readFileSync(new URL(`../../../po/${language}.po`, import.meta.url), 'utf8');

/** A message's arguments: each simple one by name, each plural or select with its branches' keys. */
function shapeOf(tokens: readonly Token[], shape = new Map<string, string[] | null>()) {
  for (const token of tokens) {
    if (token.type === 'argument') shape.set(token.arg, shape.get(token.arg) ?? null);
    if (token.type === 'plural' || token.type === 'select' || token.type === 'selectordinal') {
      const keys = token.cases.map((branch) => branch.key);
      shape.set(token.arg, [token.type, ...(shape.get(token.arg) ?? []), ...keys]);
      for (const branch of token.cases) shapeOf(branch.tokens, shape);
    }
  }
  return shape;
}

const argumentNames = (shape: Map<string, string[] | null>) => [...shape.keys()].sort();
const counted = (shape: Map<string, string[] | null>) =>
  [...shape.entries()].filter(([, kinds]) => kinds?.[0] === 'plural').map(([name]) => name);

const { messages: pageMessages } = await extractMessages(
  sourceFiles(new URL('..', import.meta.url).pathname),
);

describe.each(languages)('the %s catalogue', (language) => {
  // What the page's build takes of a catalogue is what it holds referenced under ui/: a text the page
  // shares with the menus or the native side must be there too, with the page's reference.
  it('gives the page every message it says', async () => {
    const translations: Record<string, string> = await pageTranslations(catalogueText(language));
    const ids = (pageMessages as { id: string }[]).map((entry) => entry.id);
    expect(ids.filter((id) => !Object.hasOwn(translations, id))).toEqual([]);
  });

  it('holds each page message with its source’s placeholders and its own plural forms', async () => {
    const translations: Record<string, string> = await pageTranslations(catalogueText(language));
    const needed = new Intl.PluralRules(language).resolvedOptions().pluralCategories;
    const faults: string[] = [];
    for (const [id, text] of Object.entries(translations)) {
      const source = shapeOf(parse(id));
      const translated = shapeOf(parse(text));
      if (argumentNames(translated).join() !== argumentNames(source).join()) {
        faults.push(
          `${id}: the placeholders ${argumentNames(translated)} for ${argumentNames(source)}`,
        );
      }
      // A language may count another of the sentence's numbers than English does (French agrees
      // "{ejected} enregistreurs éjectés sur {total}" with the loggers ejected), but it counts one.
      if (counted(source).length > 0 && counted(translated).length === 0) {
        faults.push(`${id}: nothing is counted`);
      }
      for (const name of counted(translated)) {
        const keys = translated.get(name)!;
        const missing = [...needed, 'other'].filter((category) => !keys.includes(category));
        if (missing.length > 0) faults.push(`${id}: no ${missing.join(', ')} form`);
      }
    }
    expect(faults).toEqual([]);
  });

  it('says every counted message for 0, 1, 2, 5 and 21 with nothing left in braces', async () => {
    const translations: Record<string, string> = await pageTranslations(catalogueText(language));
    const tr = createTranslator(language, await compileCatalogue(translations));
    const faults: string[] = [];
    for (const id of Object.keys(translations)) {
      const source = shapeOf(parse(id));
      const names = counted(source);
      if (names.length === 0) continue;
      for (const count of [0, 1, 2, 5, 21]) {
        const values = Object.fromEntries(
          argumentNames(source).map((name) => [name, names.includes(name) ? count : `‹${name}›`]),
        );
        const said = tr.t(id, values);
        if (said === id || /[{}]/.test(said.replace(/‹\w+›/g, ''))) {
          faults.push(`${id} (${count}): ${said}`);
        }
      }
    }
    expect(faults).toEqual([]);
  });
});
