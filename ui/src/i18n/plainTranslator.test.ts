// The plain translator says what lingui says: for every message of the parts that use it (the model,
// the command line's scripts, the track texts), in English and with a catalogue; and its compiler of
// English ids, which the page's own translator uses for the English it says, compiles every message of
// the page as lingui's compiler does.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import {
  compileCatalogue,
  extractMessages,
  pageTranslations,
  sourceFiles,
} from '../../../tools/i18n/page-messages.mjs';
import { compileMessage } from '@lingui/message-utils/compileMessage';
import {
  createPlainTranslator,
  englishForm,
  programTranslator,
  sourceTexts,
} from './plainTranslator';
import { createTranslator, type Catalogue } from './translator';

const src = fileURLToPath(new URL('..', import.meta.url));

async function catalogueOf(language: string): Promise<Catalogue> {
  const po = readFileSync(join(src, `cli/fixtures/${language}.po`), 'utf8');
  return compileCatalogue(await pageTranslations(po));
}

/** Each placeholder of a message given a value: a text, or for a plural's count each of `counts`. */
function valuesFor(id: string): Record<string, string | number>[] {
  const counts = [0, 1, 2, 5, 21, 1000];
  const plural = /\{(\w+),\s*plural/.exec(id)?.[1];
  const names = [...id.matchAll(/\{(\w+)[,}]/g)].map((match) => match[1]);
  const texts = Object.fromEntries(names.map((name) => [name, `<${name}>`]));
  return plural === undefined ? [texts] : counts.map((count) => ({ ...texts, [plural]: count }));
}

const { messages } = await extractMessages(
  ['model', 'cli', 'tracks'].flatMap((folder) => sourceFiles(join(src, folder))),
);
const { messages: pageMessages } = await extractMessages(sourceFiles(src));
/** lingui's English: every id compiled by lingui's own compiler, as a catalogue. */
const linguiEnglish = createTranslator(
  'en',
  Object.fromEntries(
    pageMessages.map((entry: { id: string }) => [entry.id, compileMessage(entry.id)]),
  ),
);

describe('the plain translator', () => {
  it('finds the messages it must say', () => {
    const ids = messages.map((entry: { id: string }) => entry.id);
    expect(ids).toContain('Unknown key: {name}');
    expect(ids.some((id: string) => id.includes('plural'))).toBe(true);
  });

  it.each(messages.map((entry: { id: string }) => [entry.id]))(
    'says %j in English as lingui',
    (id) => {
      for (const values of valuesFor(id)) {
        expect(sourceTexts.t(id, values)).toBe(linguiEnglish.t(id, values));
      }
    },
  );

  it('compiles every message of the page as lingui’s compiler does', () => {
    expect(pageMessages.length).toBeGreaterThan(messages.length);
    for (const { id } of pageMessages as { id: string }[]) {
      expect([id, englishForm(id)]).toEqual([id, compileMessage(id)]);
    }
  });

  it('leaves the page’s English as lingui says it', () => {
    for (const { id } of pageMessages as { id: string }[]) {
      for (const values of valuesFor(id)) {
        expect(createTranslator('en').t(id, values)).toBe(linguiEnglish.t(id, values));
      }
    }
  });

  it.each(['de', 'fr', 'es'])('says the %s test catalogue as lingui', async (language) => {
    const catalogue = await catalogueOf(language);
    const lingui = createTranslator(language, catalogue);
    const plain = createPlainTranslator(language, catalogue);
    for (const id of Object.keys(catalogue)) {
      for (const values of valuesFor(id)) expect(plain.t(id, values)).toBe(lingui.t(id, values));
    }
  });

  it.each([
    ['de', 0, '0 Punkte'],
    ['de', 1, '1 Punkt'],
    ['de', 2, '2 Punkte'],
    ['de', 5, '5 Punkte'],
    ['de', 21, '21 Punkte'],
    ['fr', 0, '0 point'],
    ['fr', 1, '1 point'],
    ['fr', 2, '2 points'],
    ['fr', 21, '21 points'],
    ['es', 1, '1 punto'],
    ['es', 5, '5 puntos'],
    ['es', 1000, '1000 puntos'],
  ])('counts in %s: %i', async (language, count, said) => {
    const plain = createPlainTranslator(language, await catalogueOf(language));
    expect(plain.t('{count, plural, one {{count} point} other {{count} points}}', { count })).toBe(
      said,
    );
  });

  it.each([
    [['de-DE', 'en'], 'de-DE'],
    [['C', 'de'], 'de'],
    [['x_bad', 'not a tag'], 'en'],
    [[], 'en'],
  ])('formats in the first of the program’s tags that is one: %j', (tags, locale) => {
    expect(programTranslator(tags, null).locale).toBe(locale);
  });

  it('takes no id from the catalogue’s prototype', () => {
    expect(createPlainTranslator('de', {}).t('constructor')).toBe('constructor');
  });
});
