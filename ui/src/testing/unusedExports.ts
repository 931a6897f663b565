// Which exports of the page nothing imports: read from the syntax of every import and export, since the
// page imports by name only (no namespace imports, no default exports, no `export *`).

import ts from 'typescript';
import { resolveImport, syntaxOf, type PageSource } from './pageSources';

/**
 * The files whose exports are their callers' business: the bundles' entries, the model's one face to the
 * rest of the page, the corpus the native side's one-model test reads, and the bridge's schema as the
 * generator writes it (every record gets its type, check and reader, used or not).
 */
const pageEntries = [
  'src/main.tsx',
  'src/cli/modelEntry.ts',
  'src/cli/textModelEntry.ts',
  'src/model/index.ts',
  'src/testing/oneModelCorpus.ts',
  'src/generated/bridgeSchema.ts',
];

interface Exports {
  /** Names this file declares and exports. */
  own: Set<string>;
  /** Names this file exports from another: its name here -> [file, name there]. */
  forwarded: Map<string, [string, string]>;
  /** Names this file imports from others, as [file, name there]. */
  imported: [string, string][];
  /**
   * A use this check cannot follow (a namespace import, `export *`, a dynamic `import()`): the whole
   * file counts as used.
   */
  opaque: string[];
}

function hasExportModifier(node: ts.Node): boolean {
  return (
    ts.canHaveModifiers(node) &&
    (ts.getModifiers(node) ?? []).some((m) => m.kind === ts.SyntaxKind.ExportKeyword)
  );
}

function exportsOf(source: PageSource, exists: (file: string) => boolean): Exports {
  const found: Exports = { own: new Set(), forwarded: new Map(), imported: [], opaque: [] };
  for (const statement of syntaxOf(source).statements) {
    if (ts.isImportDeclaration(statement) && ts.isStringLiteral(statement.moduleSpecifier)) {
      const from = resolveImport(source.file, statement.moduleSpecifier.text, exists);
      const bindings = statement.importClause?.namedBindings;
      if (statement.importClause?.name || (bindings && ts.isNamespaceImport(bindings)))
        found.opaque.push(from);
      if (bindings && ts.isNamedImports(bindings))
        for (const e of bindings.elements)
          found.imported.push([from, (e.propertyName ?? e.name).text]);
    } else if (ts.isExportDeclaration(statement)) {
      const from =
        statement.moduleSpecifier && ts.isStringLiteral(statement.moduleSpecifier)
          ? resolveImport(source.file, statement.moduleSpecifier.text, exists)
          : null;
      const clause = statement.exportClause;
      if (!clause || !ts.isNamedExports(clause)) {
        if (from) found.opaque.push(from);
        continue;
      }
      for (const e of clause.elements) {
        const local = (e.propertyName ?? e.name).text;
        if (from) found.forwarded.set(e.name.text, [from, local]);
        else found.own.add(e.name.text);
      }
    } else if (hasExportModifier(statement)) {
      if (ts.isVariableStatement(statement)) {
        for (const d of statement.declarationList.declarations)
          if (ts.isIdentifier(d.name)) found.own.add(d.name.text);
      } else if (
        (ts.isFunctionDeclaration(statement) ||
          ts.isClassDeclaration(statement) ||
          ts.isInterfaceDeclaration(statement) ||
          ts.isTypeAliasDeclaration(statement) ||
          ts.isEnumDeclaration(statement)) &&
        statement.name
      ) {
        found.own.add(statement.name.text);
      }
    }
  }
  const visit = (node: ts.Node) => {
    // A chunk loaded on request hands the whole module to its importer.
    if (
      ts.isCallExpression(node) &&
      node.expression.kind === ts.SyntaxKind.ImportKeyword &&
      node.arguments.length === 1 &&
      ts.isStringLiteral(node.arguments[0])
    ) {
      found.opaque.push(resolveImport(source.file, node.arguments[0].text, exists));
    }
    ts.forEachChild(node, visit);
  };
  visit(syntaxOf(source));
  return found;
}

/** How often `name` stands as an identifier in the file: once where it is only declared. */
function mentions(source: PageSource, name: string): number {
  let count = 0;
  const visit = (node: ts.Node) => {
    if (ts.isIdentifier(node) && node.text === name) count++;
    ts.forEachChild(node, visit);
  };
  visit(syntaxOf(source));
  return count;
}

/**
 * Every export that nothing uses, as "file: name": no other file imports it and its own file only
 * declares it. A test's import counts (a module may export what only its tests reach); the bundles'
 * entries are not asked about, whose exports are the program's.
 */
export function unusedExports(sources: readonly PageSource[]): string[] {
  const files = new Set(sources.map((source) => source.file));
  const exists = (file: string) => files.has(file);
  const all = new Map(sources.map((source) => [source.file, exportsOf(source, exists)]));
  const used = new Set<string>();
  const opaque = new Set<string>();
  const use = (file: string, name: string) => {
    const key = `${file}: ${name}`;
    if (used.has(key)) return;
    used.add(key);
    const forwarded = all.get(file)?.forwarded.get(name);
    if (forwarded) use(...forwarded);
  };
  for (const [file, found] of all) {
    if (pageEntries.includes(file)) for (const name of found.forwarded.keys()) use(file, name);
    for (const [file, name] of found.imported) use(file, name);
    for (const file of found.opaque) opaque.add(file);
  }
  const unused: string[] = [];
  for (const source of sources) {
    const found = all.get(source.file)!;
    if (pageEntries.includes(source.file) || opaque.has(source.file)) continue;
    for (const name of found.own)
      if (!used.has(`${source.file}: ${name}`) && mentions(source, name) === 1)
        unused.push(`${source.file}: ${name}`);
    for (const name of found.forwarded.keys())
      if (!used.has(`${source.file}: ${name}`)) unused.push(`${source.file}: ${name}`);
  }
  return unused.sort();
}
