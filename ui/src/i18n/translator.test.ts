import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { compileCatalogue, pageTranslations } from '../../../tools/i18n/page-messages.mjs';
import { chooseLocale, translatorFor } from './locale';
import { createTranslator, messageParts, type Catalogue } from './translator';

async function fixtureCatalogue(language: string): Promise<Catalogue> {
  const po = readFileSync(new URL(`./fixtures/po/${language}.po`, import.meta.url), 'utf8');
  return compileCatalogue(await pageTranslations(po));
}

const verified = '{count, plural, one {{count} file} other {{count} files}} verified ({size})';

describe('plurals follow the language’s rules', () => {
  it.each([
    ['de', 0, '0 Dateien geprüft (1 kB)'],
    ['de', 1, '1 Datei geprüft (1 kB)'],
    ['de', 2, '2 Dateien geprüft (1 kB)'],
    ['de', 5, '5 Dateien geprüft (1 kB)'],
    ['de', 21, '21 Dateien geprüft (1 kB)'],
    // French counts 0 as one, and so does its "one" form.
    ['fr', 0, '0 fichier vérifié (1 kB)'],
    ['fr', 1, '1 fichier vérifié (1 kB)'],
    ['fr', 2, '2 fichiers vérifiés (1 kB)'],
    ['fr', 5, '5 fichiers vérifiés (1 kB)'],
    ['fr', 21, '21 fichiers vérifiés (1 kB)'],
    ['es', 0, '0 archivos verificados (1 kB)'],
    ['es', 1, '1 archivo verificado (1 kB)'],
    ['es', 2, '2 archivos verificados (1 kB)'],
    ['es', 5, '5 archivos verificados (1 kB)'],
    ['es', 21, '21 archivos verificados (1 kB)'],
  ])('%s with %i', async (language, count, shown) => {
    const tr = createTranslator(language, await fixtureCatalogue(language));
    expect(tr.t(verified, { count, size: '1 kB' })).toBe(shown);
  });
});

describe('a catalogue', () => {
  it('keeps only the page’s translated, settled entries', async () => {
    const catalogue = await fixtureCatalogue('de');
    // Native only, fuzzy, untranslated: English stays.
    expect(Object.keys(catalogue).sort()).toEqual([
      'Plug in the logger, or <link>read how to apply</link>.',
      verified,
    ]);
    const tr = createTranslator('de', catalogue);
    expect(['Profiles', 'Settings', 'History'].map((id) => tr.t(id))).toEqual([
      'Profiles',
      'Settings',
      'History',
    ]);
  });

  it('cuts a sentence with an element at its tags, in the language’s order', async () => {
    const tr = createTranslator('de', await fixtureCatalogue('de'));
    expect(tr.rich('Plug in the logger, or <link>read how to apply</link>.')).toEqual([
      'Schließen Sie den Logger an, oder ',
      { tag: 'link', text: 'lesen Sie, wie man ihn anwendet' },
      '.',
    ]);
    expect(messageParts('<b>all</b>')).toEqual([{ tag: 'b', text: 'all' }]);
    expect(messageParts('no tags')).toEqual(['no tags']);
  });
});

describe('dates and times', () => {
  // 2027-01-02T22:14:42Z: late evening in London, already the next day in Berlin's winter.
  const when = new Date(Date.UTC(2027, 0, 2, 22, 14, 42));
  it.each([
    ['en', 'Europe/London', '1/2/2027, 10:14:42 PM'],
    ['en-GB', 'Europe/London', '02/01/2027, 22:14:42'],
    ['de', 'Europe/Berlin', '2.1.2027, 23:14:42'],
    ['fr', 'Europe/Paris', '02/01/2027 23:14:42'],
    ['es', 'Pacific/Kiritimati', '3/1/2027, 12:14:42'],
  ])('%s in %s', (locale, timeZone, shown) => {
    expect(createTranslator(locale, null, { timeZone }).dateTime(when)).toBe(shown);
  });
});

describe('the locale', () => {
  const catalogues = ['de', 'fr', 'es', 'en-XA', 'pt-BR'];
  it.each([
    [['de-DE', 'en'], { tag: 'de-DE', catalogue: 'de' }],
    [['de'], { tag: 'de', catalogue: 'de' }],
    [['fr-CA', 'de'], { tag: 'fr-CA', catalogue: 'fr' }],
    // A full tag's own catalogue comes before its language's.
    [['pt-BR'], { tag: 'pt-BR', catalogue: 'pt-BR' }],
    [['pt-PT', 'es'], { tag: 'es', catalogue: 'es' }],
    // English is the source: it wins where it comes first, and needs no catalogue.
    [['en-GB', 'de'], { tag: 'en-GB', catalogue: null }],
    [['en-XA'], { tag: 'en-XA', catalogue: 'en-XA' }],
    [['ja', 'x_bad tag'], { tag: 'en', catalogue: null }],
    [[], { tag: 'en', catalogue: null }],
  ])('%j', (languages, choice) => {
    expect(chooseLocale(languages, catalogues)).toEqual(choice);
  });

  it('loads only the chosen language’s catalogue', async () => {
    const loaded: string[] = [];
    const loader = (language: string) => async () => {
      loaded.push(language);
      return { default: await fixtureCatalogue(language) };
    };
    const tr = await translatorFor(['es-MX', 'de'], { de: loader('de'), es: loader('es') });
    expect(loaded).toEqual(['es']);
    expect(tr.locale).toBe('es-MX');
    expect(tr.t(verified, { count: 1, size: '2 MB' })).toBe('1 archivo verificado (2 MB)');
    expect((await translatorFor(['en-US'], { de: loader('de') })).locale).toBe('en-US');
    expect(loaded).toEqual(['es']);
  });
});
