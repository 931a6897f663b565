// The types of build.mjs as the page's tests see them.
import type { build } from 'esbuild';

export function pageDocument(scriptName: string, stylesheetName: string): string;
export function buildModelBundle(
  esbuild: typeof build,
  entry: string,
  outfile: string,
  format: 'esm' | 'iife',
): Promise<void>;
