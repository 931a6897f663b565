// The page's bundle holds the page alone: the test helpers here stand in for the window shell and
// must never reach the packaged page, even when a production module imports one by mistake.
import { build } from 'esbuild';
import { fileURLToPath } from 'node:url';
import { expect, it } from 'vitest';

const ui = fileURLToPath(new URL('../..', import.meta.url));

it('leaves the test helpers and the tests out of the page bundle', async () => {
  const result = await build({
    absWorkingDir: ui,
    entryPoints: ['src/main.tsx'],
    bundle: true,
    write: false,
    format: 'esm',
    jsx: 'automatic',
    jsxImportSource: 'preact',
    outdir: 'unused',
    metafile: true,
    logLevel: 'silent',
  });
  const sources = Object.keys(result.metafile.inputs).filter((input) => input.startsWith('src/'));
  expect(sources).toContain('src/app/AppShell.tsx');
  expect(sources.filter((input) => /^src\/testing\/|\.test\.tsx?$/.test(input))).toEqual([]);
});
