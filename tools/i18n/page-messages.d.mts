// The types of page-messages.mjs as the page's TypeScript (its build and test configuration) sees them.
export interface PageMessage {
  id: string;
  references: string[];
  comments: string[];
}
export type Compiled = string | unknown[];
export const repositoryRoot: string;
export const pseudoLocale: string;
export function sourceFiles(folder: string): string[];
export function extractMessages(
  files: readonly string[],
  root?: string,
): Promise<{ messages: PageMessage[]; faults: string[] }>;
export function potText(messages: readonly PageMessage[]): string;
export function pageTranslations(poText: string): Promise<Record<string, string>>;
export function compileCatalogue(
  translations: Record<string, string>,
): Promise<Record<string, Compiled>>;
export function sourceCatalogue(
  messages: readonly PageMessage[],
): Promise<Record<string, Compiled>>;
export function pseudoMessage(id: string): Promise<string>;
export function catalogueLanguages(poFolder?: string): string[];
export function pageCatalogues(
  srcFolder?: string,
  poFolder?: string,
): Promise<{
  source: Record<string, Compiled>;
  catalogues: Record<string, Record<string, Compiled>>;
}>;
export function pageModules(
  srcFolder?: string,
  poFolder?: string,
): ((id: string) => Promise<string | null>) & {
  catalogues(): Promise<Record<string, Record<string, Compiled>>>;
};
export function pageMessagesPlugin(
  srcFolder?: string,
  poFolder?: string,
): import('esbuild').Plugin & {
  catalogues(): Promise<Record<string, Record<string, Compiled>>>;
};
