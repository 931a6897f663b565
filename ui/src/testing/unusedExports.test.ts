import { describe, expect, it } from 'vitest';
import { pageSources, type PageSource } from './pageSources';
import { unusedExports } from './unusedExports';

const source = (file: string, text: string, forTests = false): PageSource => ({
  file,
  text,
  forTests,
});

describe('unusedExports', () => {
  it('finds none in the page', () => {
    expect(unusedExports(pageSources())).toEqual([]);
  });

  it('names an export nothing uses, and only that one', () => {
    const found = unusedExports([
      source(
        'src/app/names.ts',
        [
          'export const used = 1;',
          'export const onlyTested = 2;',
          'export function localToo() { return 3; }',
          'export const total = localToo() + 1;',
          'export const dead = 4;',
          'export type Dead = string;',
          "export { gone as alsoGone } from './more';",
        ].join('\n'),
      ),
      source('src/app/more.ts', 'export const gone = 5;\nexport const reached = 6;'),
      source(
        'src/app/user.ts',
        "import { used, total } from './names';\nimport { reached } from './more';",
      ),
      source('src/app/names.test.ts', "import { onlyTested } from './names';", true),
    ]);
    expect(found).toEqual([
      'src/app/more.ts: gone',
      'src/app/names.ts: Dead',
      'src/app/names.ts: alsoGone',
      'src/app/names.ts: dead',
    ]);
  });
});
