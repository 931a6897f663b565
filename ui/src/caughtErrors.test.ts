// A caught failure becomes the user's sentence one way only, through commandError.ts: never by
// String(error), a template, a `+`, `.message`, `.toString()` or an `instanceof Error` of its own, each
// of which shows "[object Object]" or "undefined" for what the native side or a reader may reject with.

import ts from 'typescript';
import { describe, expect, it } from 'vitest';
import { pageSources, syntaxOf, type PageSource } from './testing/pageSources';

/** The names a failure is caught under: `catch (error)` and the parameter of `.catch((error) => …)`. */
function caughtNames(node: ts.Node): string[] {
  if (
    ts.isCatchClause(node) &&
    node.variableDeclaration &&
    ts.isIdentifier(node.variableDeclaration.name)
  )
    return [node.variableDeclaration.name.text];
  if (
    ts.isCallExpression(node) &&
    ts.isPropertyAccessExpression(node.expression) &&
    node.expression.name.text === 'catch'
  ) {
    const handler = node.arguments[0];
    if (handler && (ts.isArrowFunction(handler) || ts.isFunctionExpression(handler))) {
      const first = handler.parameters[0];
      if (first && ts.isIdentifier(first.name)) return [first.name.text];
    }
  }
  return [];
}

/** Where `source` turns a caught failure into text by hand, as "file:line: code". */
function handMadeTexts(source: Pick<PageSource, 'file' | 'text'>): string[] {
  const file = syntaxOf(source);
  const found: string[] = [];
  const report = (node: ts.Node) => {
    const { line } = file.getLineAndCharacterOfPosition(node.getStart());
    found.push(`${source.file}:${line + 1}: ${node.getText()}`);
  };
  const check = (node: ts.Node, caught: ReadonlySet<string>) => {
    const named = (n: ts.Node) => ts.isIdentifier(n) && caught.has(n.text);
    if (
      ts.isCallExpression(node) &&
      ts.isIdentifier(node.expression) &&
      node.expression.text === 'String'
    ) {
      if (node.arguments.some(named)) report(node);
    } else if (ts.isTemplateSpan(node) && named(node.expression)) {
      report(node.parent);
    } else if (
      ts.isBinaryExpression(node) &&
      ((node.operatorToken.kind === ts.SyntaxKind.PlusToken &&
        (named(node.left) || named(node.right))) ||
        (node.operatorToken.kind === ts.SyntaxKind.InstanceOfKeyword && named(node.left)))
    ) {
      report(node);
    } else if (
      ts.isPropertyAccessExpression(node) &&
      named(node.expression) &&
      ['message', 'toString'].includes(node.name.text)
    ) {
      report(node);
    }
    const inner = caughtNames(node);
    const next = inner.length > 0 ? new Set([...caught, ...inner]) : caught;
    ts.forEachChild(node, (child) => check(child, next));
  };
  check(file, new Set());
  return found;
}

describe('caught failures', () => {
  it('become text through commandError.ts alone, everywhere in the page', () => {
    const page = pageSources().filter(
      (source) =>
        source.file.startsWith('src/') && !source.forTests && source.file !== 'src/commandError.ts',
    );
    expect(page.flatMap(handMadeTexts)).toEqual([]);
  });

  it('are found in each hand-made form', () => {
    const text = [
      'try { run(); } catch (error) { show(String(error)); }',
      'try { run(); } catch (e) { show(`failed: ${e}`); }',
      'try { run(); } catch (e) { show("failed: " + e); }',
      'try { run(); } catch (e) { show(e instanceof Error ? e.message : "?"); }',
      'run().catch((reason) => show(reason.toString()));',
      'try { run(); } catch (error) { show(sentenceOf(error)); }',
      'const error = 1; show(String(error));',
    ].join('\n');
    expect(handMadeTexts({ file: 'src/app/sample.ts', text })).toEqual([
      'src/app/sample.ts:1: String(error)',
      'src/app/sample.ts:2: `failed: ${e}`',
      'src/app/sample.ts:3: "failed: " + e',
      'src/app/sample.ts:4: e instanceof Error',
      'src/app/sample.ts:4: e.message',
      'src/app/sample.ts:5: reason.toString',
    ]);
  });
});
