// The page's bundle holds the page alone: the test helpers here stand in for the window shell and
// must never reach the packaged page, even when a production module imports one by mistake.
import { build } from 'esbuild';
import { fileURLToPath } from 'node:url';
import { expect, it } from 'vitest';
import { pageMessagesPlugin } from '../../../tools/i18n/page-messages.mjs';

const pageMessages = pageMessagesPlugin();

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
    plugins: [pageMessages.plugin],
  });
  const sources = Object.keys(result.metafile.inputs).filter((input) => input.startsWith('src/'));
  expect(sources).toContain('src/app/AppShell.tsx');
  expect(sources.filter((input) => /^src\/testing\/|\.test\.tsx?$/.test(input))).toEqual([]);
});

it("keeps the track look out of the page's first script: it loads as a chunk of its own", async () => {
  const result = await build({
    absWorkingDir: ui,
    entryPoints: ['src/main.tsx'],
    bundle: true,
    write: false,
    format: 'esm',
    splitting: true,
    jsx: 'automatic',
    jsxImportSource: 'preact',
    outdir: 'unused',
    metafile: true,
    logLevel: 'silent',
    plugins: [pageMessages.plugin],
  });
  const outputs = Object.values(result.metafile.outputs);
  const entry = outputs.find((output) => output.entryPoint === 'src/main.tsx')!;
  // What the first script pulls in before it runs: itself and the chunks it imports statically.
  const first = [entry, ...entry.imports.filter((i) => i.kind === 'import-statement')];
  const firstInputs = first.flatMap((output) =>
    Object.keys('inputs' in output ? output.inputs : result.metafile.outputs[output.path].inputs),
  );
  expect(firstInputs).toContain('src/views/DriveContents.tsx');
  expect(
    firstInputs.filter((input) =>
      /src\/tracks\/|TrackDrawing|TracksSection|simplify-js|nmea-simple/.test(input),
    ),
  ).toEqual([]);
  expect(outputs.some((output) => 'src/app/trackLook.ts' in output.inputs)).toBe(true);
});
