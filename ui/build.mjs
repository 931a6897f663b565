// Builds the packaged page: one module script and one stylesheet under assets/, named with a hash of
// their content, and the document index.html that names them. No inline script or style, so the
// content security policy needs only the script file's hash.
//
// Beside the page it builds the model alone (src/cli/modelEntry.ts) as one classic script, model.js,
// its reader, writer and rules alone (src/cli/textModelEntry.ts) as text-model.js, and the track reader
// (src/cli/tracksEntry.ts) as tracks.js, which the program embeds for its command line.
//
// The page's messages come from its sources and ../po (tools/i18n/page-messages.mjs): the English
// sources' compiled forms go into the entry, each language of ../po/LINGUAS (and the pseudo-locale
// en-XA) into a chunk of its own that the page imports only when that language is chosen, and into
// messages-<tag>.json beside the model for the command line.
//
// Usage: node build.mjs [--outdir <dir>] [--model-outdir <dir>]   (default: dist and dist-model)
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { pageMessagesPlugin } from '../tools/i18n/page-messages.mjs';
import { gzipSync } from 'node:zlib';

const here = dirname(fileURLToPath(import.meta.url));

function directoryFromArgs(args, option, fallback) {
  const at = args.indexOf(option);
  if (at === -1) return join(here, fallback);
  const value = args[at + 1];
  if (!value) throw new Error(`${option} needs a directory`);
  return resolve(value);
}

// The title the window has before the page's script sets its own: the product's name, written once in
// package.json (CMake reads it there too, for the program's manifest).
const { productName } = JSON.parse(
  readFileSync(new URL('./package.json', import.meta.url), 'utf8'),
);

export function pageDocument(scriptName, stylesheetName) {
  return `<!doctype html>
<html lang="en">
  <head>
    <meta charset="UTF-8" />
    <meta name="viewport" content="width=device-width, initial-scale=1.0" />
    <title>${productName}</title>
    <script type="module" crossorigin src="/assets/${scriptName}"></script>
    <link rel="stylesheet" crossorigin href="/assets/${stylesheetName}">
  </head>
  <body>
    <div id="root"></div>
  </body>
</html>
`;
}

// The entry's own script and stylesheet; the parts of the page loaded only when opened (a dynamic
// import()) are chunks beside them, which the asset table packs as it packs every file of the folder.
function outputNamed(outputs, ending) {
  const names = Object.keys(outputs).filter(
    (path) =>
      path.endsWith(ending) && (ending === '.css' || outputs[path].entryPoint === 'src/main.tsx'),
  );
  if (names.length !== 1) {
    throw new Error(`expected one ${ending} file from the page build, found ${names.length}`);
  }
  return basename(names[0]);
}

async function loadEsbuild() {
  try {
    return await import('esbuild');
  } catch {
    throw new Error('esbuild is not installed: run scripts/install-deps.sh (npm ci in ui/) first');
  }
}

// The page's types and readers of the bridge are generated from schema/bridge.json and committed; a
// page built from a schema they no longer match would disagree with the native half it ships in.
async function checkBridgeSchema() {
  const { generateTs, loadSchema } = await import('../tools/schema/generate.mjs');
  const path = join(here, 'src/generated/bridgeSchema.ts');
  if (readFileSync(path, 'utf8') !== generateTs(loadSchema())) {
    throw new Error(
      `${path} is not what schema/bridge.json gives: run \`npm run generate\` in ui/`,
    );
  }
}

// The generated message modules; one extraction serves every bundle of the build.
const pageMessages = pageMessagesPlugin();

// The message runtime keeps its development checks behind NODE_ENV; the command line's engine has no
// `process` at all.
const production = { 'process.env.NODE_ENV': '"production"' };

async function main() {
  await checkBridgeSchema();
  const { build } = await loadEsbuild();
  const args = process.argv.slice(2);
  const outdir = directoryFromArgs(args, '--outdir', 'dist');
  const modelOutdir = directoryFromArgs(args, '--model-outdir', 'dist-model');
  // Old hashed files would otherwise be packaged beside the new ones. Only what this build writes is
  // removed, whatever directory was named.
  rmSync(join(outdir, 'assets'), { recursive: true, force: true });
  rmSync(join(outdir, 'index.html'), { force: true });
  mkdirSync(join(outdir, 'assets'), { recursive: true });

  const result = await build({
    absWorkingDir: here,
    entryPoints: ['src/main.tsx'],
    bundle: true,
    minify: true,
    format: 'esm',
    target: 'es2022',
    jsx: 'automatic',
    jsxImportSource: 'preact',
    outdir: join(outdir, 'assets'),
    entryNames: 'index-[hash]',
    assetNames: 'index-[hash]',
    chunkNames: 'chunk-[hash]',
    splitting: true,
    charset: 'utf8',
    legalComments: 'none',
    metafile: true,
    logLevel: 'warning',
    plugins: [pageMessages.plugin],
    define: production,
  });

  const script = outputNamed(result.metafile.outputs, '.js');
  const stylesheet = outputNamed(result.metafile.outputs, '.css');
  writeFileSync(join(outdir, 'index.html'), pageDocument(script, stylesheet));

  // Classic scripts, not modules: the command line evaluates each as it is, with nothing to import,
  // each in a context of its own.
  mkdirSync(modelOutdir, { recursive: true });
  for (const [entry, name, format] of modelBundles) {
    await buildModelBundle(build, entry, join(modelOutdir, name), format);
  }
  const catalogues = await pageMessages.catalogues();
  for (const [tag, catalogue] of Object.entries(catalogues)) {
    writeFileSync(join(modelOutdir, `messages-${tag}.json`), JSON.stringify(catalogue));
  }
  reportFirstLoad(result.metafile);
}

// The compressed size of what the page loads first (the entry and the chunks it imports statically),
// and of each language's chunk, to keep the cost of the page's start in sight.
function reportFirstLoad(metafile) {
  const size = (path) => gzipSync(readFileSync(join(here, path)), { level: 9 }).length;
  const outputs = metafile.outputs;
  const entry = Object.keys(outputs).find((path) => outputs[path].entryPoint === 'src/main.tsx');
  const first = [
    entry,
    ...outputs[entry].imports.filter((i) => i.kind === 'import-statement').map((i) => i.path),
  ];
  const languages = Object.keys(outputs).filter((path) =>
    Object.keys(outputs[path].inputs).some((input) =>
      input.startsWith('page-messages:virtual:catalogue/'),
    ),
  );
  if (process.env.VELTRANA_BUNDLE_SIZES) {
    for (const path of first) console.log(`first load ${basename(path)}: ${size(path)} B gzip`);
    for (const path of languages)
      console.log(`language chunk ${basename(path)}: ${size(path)} B gzip`);
  }
}

/**
 * One classic script of the model from `entry`, as the command line evaluates it; also the tests' build
 * of a text model with a test-only device (tests/cli/two_model_bundle.mjs).
 */
export async function buildModelBundle(build, entry, outfile, format) {
  await build({
    absWorkingDir: here,
    entryPoints: [entry],
    bundle: true,
    minify: true,
    format,
    // The iife format is strict of itself; the top-level statements need saying so.
    ...(format === 'esm' ? { banner: { js: '"use strict";' } } : {}),
    target: 'es2022',
    outfile,
    charset: 'utf8',
    legalComments: 'none',
    logLevel: 'warning',
    plugins: [pageMessages.plugin],
    define: production,
  });
}

// The whole model, and the reader, writer and rules alone for the subcommands that need no more.
//
// The text model's statements stand at the top level of its script (an entry with no exports, bundled
// as a module, is just its statements), not inside the function the iife format wraps them in:
// JavaScriptCore reads such a function twice, once to find its end and once to run it, and every
// check and format pays for that on its start. The whole model's entry also exports its
// functions to the page's tests, so it keeps the wrapper.
const modelBundles = [
  ['src/cli/modelEntry.ts', 'model.js', 'iife'],
  ['src/cli/textModelEntry.ts', 'text-model.js', 'esm'],
  ['src/cli/tracksEntry.ts', 'tracks.js', 'esm'],
];

// Run as a program, not when a test build imports buildModelBundle.
if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main().catch((error) => {
    console.error(error instanceof Error ? error.message : error);
    process.exit(1);
  });
}
