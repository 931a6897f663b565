// The page's own source files and the imports between them, read with the TypeScript compiler as the
// build reads them, for the checks of the page's shape (its layers, its unused exports, how it turns
// caught failures into text).

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';

/** The page's root: ui/. */
export const pageRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

/** A source file by its path from ui/, with forward slashes ("src/app/AppShell.tsx"). */
export interface PageSource {
  file: string;
  text: string;
  /** A test, a test's helper or a benchmark: nothing the shipped page or the command line runs. */
  forTests: boolean;
}

const testingFolders = ['src/testing/', 'e2e/', 'bench/'];

function filesBelow(folder: string): string[] {
  return fs
    .readdirSync(path.join(pageRoot, folder), { withFileTypes: true, recursive: true })
    .filter(
      (entry) => entry.isFile() && /\.tsx?$/.test(entry.name) && !entry.name.endsWith('.d.ts'),
    )
    .map((entry) =>
      path.relative(pageRoot, path.join(entry.parentPath, entry.name)).split(path.sep).join('/'),
    )
    .sort();
}

/** Every TypeScript file of src/, e2e/ and bench/. */
export function pageSources(): PageSource[] {
  return ['src', 'e2e', 'bench'].flatMap((folder) =>
    filesBelow(folder).map((file) => ({
      file,
      text: fs.readFileSync(path.join(pageRoot, file), 'utf8'),
      forTests: /\.test\.tsx?$/.test(file) || testingFolders.some((f) => file.startsWith(f)),
    })),
  );
}

/**
 * The page files `source` imports or re-exports from (type-only imports too: they are arrows between
 * layers all the same), by their paths from ui/; a package is named as imported ("preact/hooks").
 */
export function importsOf(source: Pick<PageSource, 'file' | 'text'>): string[] {
  const { importedFiles } = ts.preProcessFile(source.text, true, true);
  return importedFiles.map(({ fileName }) => resolveImport(source.file, fileName));
}

const isPageFile = (file: string) => {
  const at = path.join(pageRoot, file);
  return fs.existsSync(at) && fs.statSync(at).isFile();
};

/**
 * `specifier` as seen from `file`: a page file's path from ui/, or a package's name as written. `exists`
 * says which files there are (those on disk unless told).
 */
export function resolveImport(
  file: string,
  specifier: string,
  exists: (file: string) => boolean = isPageFile,
): string {
  if (!specifier.startsWith('.')) return specifier;
  const base = path.posix.join(path.posix.dirname(file), specifier);
  return [base, `${base}.ts`, `${base}.tsx`, `${base}/index.ts`].find(exists) ?? base;
}

/** The parsed file, for checks that look at its syntax. */
export function syntaxOf(source: Pick<PageSource, 'file' | 'text'>): ts.SourceFile {
  const kind = source.file.endsWith('.tsx') ? ts.ScriptKind.TSX : ts.ScriptKind.TS;
  return ts.createSourceFile(source.file, source.text, ts.ScriptTarget.Latest, true, kind);
}
