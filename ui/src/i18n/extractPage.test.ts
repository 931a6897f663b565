import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { pseudoMessage } from '../../../tools/i18n/page-messages.mjs';

const extractor = fileURLToPath(new URL('../../../tools/i18n/extract-page.mjs', import.meta.url));
const fixture = (name: string) =>
  fileURLToPath(new URL(`../../../tools/i18n/fixtures/extract/${name}`, import.meta.url));

function extract(folder: string) {
  return spawnSync(process.execPath, [extractor, folder], { encoding: 'utf8' });
}

describe('the page extractor', () => {
  it('prints a POT of every message with its references and comments (a note over two lines whole), tests left out', () => {
    const run = extract(fixture('good'));
    expect(run.status).toBe(0);
    expect(run.stdout).toContain('"Content-Type: text/plain; charset=UTF-8\\n"');
    const entries = run.stdout.split('\n\n').slice(1);
    expect(entries).toEqual([
      '#: tools/i18n/fixtures/extract/good/notes.ts:7 tools/i18n/fixtures/extract/good/notes.ts:16\n' +
        'msgid "Close"\nmsgstr ""',
      '#. {count} is how many files; shown after a copy.\n' +
        '#: tools/i18n/fixtures/extract/good/notes.ts:12\n' +
        '#, icu-format\n' +
        'msgid "{count, plural, one {{count} file copied} other {{count} files copied}}"\nmsgstr ""\n',
    ]);
    expect(run.stdout).not.toContain('Only in a test');
  });

  it('refuses an id it cannot read from the source, naming where', () => {
    const run = extract(fixture('dynamic'));
    expect(run.status).toBe(1);
    expect(run.stdout).toBe('');
    expect(run.stderr.trim().split('\n')).toEqual([
      'tools/i18n/fixtures/extract/dynamic/built.ts:7: the message’s id is not a literal text, so no catalogue can hold it',
    ]);
  });

  it('finds the page’s own messages without a fault, its fixtures left out', () => {
    const run = extract(fileURLToPath(new URL('..', import.meta.url)));
    expect(run.stderr).toBe('');
    expect(run.status).toBe(0);
    expect(run.stdout).toContain('msgid "{name} connected ({path})"');
  });
});

describe('the pseudo-locale', () => {
  it.each([
    ['Close', '⟦Çļóšééə⟧'],
    ['{name} connected ({path})', '⟦{name} çóññééəçţéð ({path})⟧'],
    [
      '{count, plural, one {{count} file} other {{count} files}}',
      '⟦{count, plural, one {{count} ƒíļé} other {{count} ƒíļéššə}}⟧',
    ],
    // The tag's name stays, and an apostrophe is doubled as ICU quotes it.
    ["the drive's <link>lock</link>", "⟦ţĥé ðŕŕəívé''š <link>ļóçķ</link>⟧"],
  ])('%s', async (id, pseudo) => {
    expect(await pseudoMessage(id)).toBe(pseudo);
  });
});
