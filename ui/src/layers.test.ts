// The arrows between the page's parts (docs/architecture.md): each part imports only what lies below
// it, and what the command line evaluates reaches neither a view, the bridge nor Preact.

import { describe, expect, it } from 'vitest';
import { importsOf, pageSources, type PageSource } from './testing/pageSources';

const shipped = pageSources().filter(
  (source) => !source.forTests && source.file.startsWith('src/'),
);
const byFile = new Map(shipped.map((source) => [source.file, source]));

const inside = (folder: string) => (file: string) => file.startsWith(folder);
const isPackage = (file: string) => !file.startsWith('src/');

/**
 * The parts of the i18n layer that import nothing, not even a package: the marker of messages and the
 * plain translator. The model and the track reader say their texts through them, and stay free of the
 * page's message runtime, which the command line's check would pay for on every run.
 */
const plainI18n = ['src/i18n/message.ts', 'src/i18n/plainTranslator.ts'];

/** The arrows of each part: which of its imports are not allowed. */
const parts: {
  part: string;
  files: (file: string) => boolean;
  allowed: (file: string) => boolean;
}[] = [
  {
    part: 'model',
    files: inside('src/model/'),
    allowed: (file) => inside('src/model/')(file) || plainI18n.includes(file),
  },
  { part: 'generated', files: inside('src/generated/'), allowed: () => false },
  {
    part: 'tracks',
    files: inside('src/tracks/'),
    allowed: (file) => isPackage(file) || inside('src/tracks/')(file) || plainI18n.includes(file),
  },
  {
    part: 'the plain i18n files',
    files: (file) => plainI18n.includes(file),
    allowed: () => false,
  },
  {
    part: 'records, commandError and menuKeys',
    files: (file) => ['src/records.ts', 'src/commandError.ts', 'src/menuKeys.ts'].includes(file),
    allowed: inside('src/generated/'),
  },
  {
    part: 'i18n',
    files: inside('src/i18n/'),
    allowed: (file) => isPackage(file) || inside('src/i18n/')(file),
  },
  {
    part: 'texts',
    files: inside('src/texts/'),
    allowed: (file) =>
      inside('src/texts/')(file) ||
      inside('src/model/')(file) ||
      inside('src/i18n/')(file) ||
      ['src/records.ts', 'src/menuKeys.ts'].includes(file),
  },
  {
    part: 'views',
    files: inside('src/views/'),
    allowed: (file) =>
      isPackage(file) ||
      (!['src/bridge.ts', 'src/main.tsx', 'src/app/AppShell.tsx'].includes(file) &&
        !inside('src/cli/')(file) &&
        !inside('src/testing/')(file)),
  },
];

/** Every page file `entry` reaches through its imports, itself included. */
function reachedFrom(entry: string): Set<string> {
  const reached = new Set<string>();
  const next = [entry];
  while (next.length > 0) {
    const file = next.pop()!;
    if (reached.has(file)) continue;
    reached.add(file);
    const source = byFile.get(file);
    if (source) next.push(...importsOf(source));
  }
  return reached;
}

describe('the page imports downwards', () => {
  it.each(parts)('$part', ({ files, allowed }) => {
    const wrong = shipped
      .filter((source: PageSource) => files(source.file))
      .flatMap((source) =>
        importsOf(source)
          .filter((file) => !allowed(file))
          .map((file) => `${source.file} -> ${file}`),
      );
    expect(wrong).toEqual([]);
  });

  it.each(['src/cli/modelEntry.ts', 'src/cli/textModelEntry.ts'])(
    '%s reaches no view, no hook, no bridge and no Preact',
    (entry) => {
      const wrong = [...reachedFrom(entry)].filter(
        (file) =>
          inside('src/views/')(file) ||
          /^src\/app\/(use[A-Z]|AppShell)/.test(file) ||
          file === 'src/bridge.ts' ||
          /^(preact|@preact)/.test(file),
      );
      expect(wrong).toEqual([]);
    },
  );

  it('keeps the text model to the model and its plain translator: check and format evaluate nothing else', () => {
    const reached = [...reachedFrom('src/cli/textModelEntry.ts')].filter(
      (file) => !inside('src/model/')(file),
    );
    expect(reached.sort()).toEqual([
      'src/cli/textModel.ts',
      'src/cli/textModelEntry.ts',
      ...plainI18n,
    ]);
  });

  it('keeps the track reader of the command line away from the model and the page’s message runtime', () => {
    const reached = [...reachedFrom('src/cli/tracksEntry.ts')].filter(
      (file) =>
        inside('src/model/')(file) ||
        file === 'src/i18n/translator.ts' ||
        file.startsWith('@lingui/'),
    );
    expect(reached).toEqual([]);
  });
});
