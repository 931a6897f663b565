// The page's messages, read from its sources and compiled for its runtime. Used by the extractor
// (extract-page.mjs), the page's build (ui/build.mjs) and the page's test runner (ui/vitest.config.ts).
//
// A message is the first argument of a call `tr.t(…)` or `tr.rich(…)` (`tr` being the window's
// translator, also when reached as `something.tr`), or of `message(…)`, which marks a text kept apart
// from where it is shown (a setting's label in the model) and returns it unchanged. The id must be a
// literal: an id made at run time could not be in any catalogue. A comment that starts with
// "Translators:" just before the call, or before the statement or property that holds it, goes to the
// translators with the message.
import { readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { pseudoText } from './pseudo-locale.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const repositoryRoot = resolve(here, '../..');
const uiRequire = createRequire(join(repositoryRoot, 'ui/package.json'));

/** A package of the page's own (ui/node_modules), whichever folder the caller runs in. */
async function uiPackage(name) {
  return import(pathToFileURL(uiRequire.resolve(name)).href);
}

const translatorMethods = new Set(['t', 'rich']);
const markerFunction = 'message';
const commentTag = /^\s*(?:\/\/|\/\*+)?\s*Translators:\s*/;

/** The source files of `folder` whose messages the page ships: no tests, test helpers or fixtures. */
export function sourceFiles(folder) {
  const files = [];
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) {
      if (!['testing', 'fixtures', 'node_modules'].includes(entry.name)) {
        files.push(...sourceFiles(path));
      }
    } else if (/\.tsx?$/.test(entry.name) && !/\.(test|d)\.tsx?$/.test(entry.name)) {
      files.push(path);
    }
  }
  return files.sort();
}

function isMessageCall(ts, call) {
  const callee = call.expression;
  if (ts.isIdentifier(callee)) return callee.text === markerFunction;
  if (!ts.isPropertyAccessExpression(callee) || !translatorMethods.has(callee.name.text))
    return false;
  const target = callee.expression;
  return (
    (ts.isIdentifier(target) && target.text === 'tr') ||
    (ts.isPropertyAccessExpression(target) && target.name.text === 'tr')
  );
}

function translatorComment(ts, text, node) {
  for (let at = node; at !== undefined; at = at.parent) {
    const ranges = ts.getLeadingCommentRanges(text, at.getFullStart()) ?? [];
    // A `// Translators:` note goes on over the `//` lines that follow it.
    const comments = [];
    let going = false;
    for (const range of ranges) {
      const comment = text.slice(range.pos, range.end);
      if (commentTag.test(comment)) comments.push(comment);
      else if (going && comment.startsWith('//')) comments[comments.length - 1] += `\n${comment}`;
      going = commentTag.test(comment) || (going && comment.startsWith('//'));
    }
    if (comments.length > 0) {
      return comments
        .map((comment) =>
          comment
            .replace(commentTag, '')
            .replace(/\*+\/$/, '')
            .split('\n')
            .map((line) => line.replace(/^\s*(\*|\/\/)\s?/, '').trim())
            .filter((line) => line !== '')
            .join(' '),
        )
        .join(' ');
    }
    if (ts.isStatement(at) || ts.isPropertyAssignment(at) || ts.isClassElement(at)) break;
  }
  return null;
}

/**
 * The messages of `files`, in the order first met, each with its references (`ui/src/<file>:<line>`,
 * relative to `root`) and translator comments; and the faults, one sentence each.
 */
export async function extractMessages(files, root = repositoryRoot) {
  const ts = (await uiPackage('typescript')).default;
  const messages = new Map();
  const faults = [];
  for (const file of files) {
    const text = readFileSync(file, 'utf8');
    const source = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true);
    const where = relative(root, file).split(sep).join('/');
    const visit = (node) => {
      if (ts.isCallExpression(node) && isMessageCall(ts, node)) {
        const line = source.getLineAndCharacterOfPosition(node.getStart()).line + 1;
        const reference = `${where}:${line}`;
        const id = node.arguments[0];
        if (id === undefined || !ts.isStringLiteralLike(id)) {
          faults.push(
            `${reference}: the message’s id is not a literal text, so no catalogue can hold it`,
          );
        } else {
          const entry = messages.get(id.text) ?? {
            id: id.text,
            references: [],
            comments: [],
          };
          entry.references.push(reference);
          const comment = translatorComment(ts, text, node);
          if (comment !== null && !entry.comments.includes(comment)) entry.comments.push(comment);
          messages.set(id.text, entry);
        }
      }
      ts.forEachChild(node, visit);
    };
    visit(source);
  }
  return { messages: [...messages.values()], faults };
}

function poString(text) {
  const escaped = text
    .replace(/\\/g, '\\\\')
    .replace(/"/g, '\\"')
    .replace(/\t/g, '\\t')
    .replace(/\n/g, '\\n');
  return `"${escaped}"`;
}

/** A POT of `messages`, in the domain's header form. */
export function potText(messages) {
  const header = [
    'msgid ""',
    'msgstr ""',
    '"Project-Id-Version: veltrana-config\\n"',
    '"MIME-Version: 1.0\\n"',
    '"Content-Type: text/plain; charset=UTF-8\\n"',
    '"Content-Transfer-Encoding: 8bit\\n"',
    '',
  ];
  const entries = messages.map((message) =>
    [
      ...message.comments.map((comment) => `#. ${comment}`),
      `#: ${message.references.join(' ')}`,
      ...(/\{[^}]*,\s*(plural|select|selectordinal)\s*,/.test(message.id) ? ['#, icu-format'] : []),
      `msgid ${poString(message.id)}`,
      'msgstr ""',
      '',
    ].join('\n'),
  );
  return [header.join('\n'), ...entries].join('\n');
}

/** The runtime's compiled form of an ICU message. */
export async function messageCompiler() {
  const { compileMessage } = await uiPackage('@lingui/message-utils/compileMessage');
  return compileMessage;
}

/**
 * The page's entries of a PO text, by id: the translated ones whose references lie under `ui/` (an
 * entry without references is kept too, as a catalogue written by hand may have none).
 */
export async function pageTranslations(poText) {
  const { po } = await uiPackage('gettext-parser');
  const parsed = po.parse(poText);
  const translations = {};
  for (const context of Object.values(parsed.translations)) {
    for (const entry of Object.values(context)) {
      if (entry.msgid === '' || entry.comments?.flag?.includes('fuzzy')) continue;
      const references = (entry.comments?.reference ?? '').split(/\s+/).filter(Boolean);
      if (references.length > 0 && !references.some((ref) => ref.startsWith('ui/'))) continue;
      const translated = entry.msgstr[0] ?? '';
      if (translated !== '') translations[entry.msgid] = translated;
    }
  }
  return translations;
}

/** Each message compiled; a message the compiler refuses is a fault naming it. */
export async function compileCatalogue(translations) {
  const compile = await messageCompiler();
  const compiled = {};
  for (const [id, text] of Object.entries(translations)) {
    try {
      compiled[id] = compile(text);
    } catch (error) {
      throw new Error(`the translation of “${id}” is not a valid message: ${error.message}`);
    }
  }
  return compiled;
}

/**
 * The pseudo-locale's form of a message: its text accented and lengthened, and the whole marked `⟦…⟧`;
 * placeholders, plural and select syntax, `#` and tags kept as they are.
 */
export async function pseudoMessage(id) {
  const { parse } = await uiPackage('@messageformat/parser');
  const write = (tokens) =>
    tokens
      .map((token) => {
        switch (token.type) {
          case 'content':
            // Tags are text to the parser: their names stay as they are.
            return token.value
              .split(/(<\/?[A-Za-z][\w-]*>)/)
              .map((piece, at) =>
                at % 2 === 1
                  ? piece
                  : pseudoText(piece)
                      .replace(/'/g, "''")
                      .replace(/[{}]/g, (brace) => `'${brace}'`),
              )
              .join('');
          case 'argument':
            return `{${token.arg}}`;
          case 'octothorpe':
            return '#';
          case 'function':
            return `{${token.arg}, ${token.key}${token.param ? `, ${token.param.map((p) => p.value ?? '').join('')}` : ''}}`;
          default: {
            const cases = token.cases
              .map((entry) => `${entry.key} {${write(entry.tokens)}}`)
              .join(' ');
            const offset = token.pluralOffset ? ` offset:${token.pluralOffset}` : '';
            return `{${token.arg}, ${token.type},${offset} ${cases}}`;
          }
        }
      })
      .join('');
  return `⟦${write(parse(id))}⟧`;
}

/** The languages of `po/LINGUAS`, one tag a line (none when the file is not there). */
export function catalogueLanguages(poFolder = join(repositoryRoot, 'po')) {
  let text;
  try {
    text = readFileSync(join(poFolder, 'LINGUAS'), 'utf8');
  } catch {
    return [];
  }
  return text
    .split('\n')
    .map((line) => line.replace(/#.*/, '').trim())
    .filter((line) => line !== '');
}

/** The pseudo-locale's tag: a private-use region of English, which glibc and Intl both accept. */
export const pseudoLocale = 'en-XA';

/**
 * Every language's compiled catalogue of the page, by tag: each of `po/LINGUAS` from its PO file (a
 * missing file, or an entry without a translation, leaves that text in English), and the pseudo-locale
 * from the page's own messages.
 */
export async function pageCatalogues(
  srcFolder = join(repositoryRoot, 'ui/src'),
  poFolder = join(repositoryRoot, 'po'),
) {
  const { messages, faults } = await extractMessages(sourceFiles(srcFolder));
  if (faults.length > 0) throw new Error(faults.join('\n'));
  const catalogues = {};
  for (const language of catalogueLanguages(poFolder)) {
    let poText = null;
    try {
      poText = readFileSync(join(poFolder, `${language}.po`), 'utf8');
    } catch {
      poText = null;
    }
    catalogues[language] =
      poText === null ? {} : await compileCatalogue(await pageTranslations(poText));
  }
  const pseudo = {};
  for (const { id } of messages) pseudo[id] = await pseudoMessage(id);
  catalogues[pseudoLocale] = await compileCatalogue(pseudo);
  return { catalogues };
}

/**
 * The page's generated modules: `virtual:catalogues` (a loader per language, each importing `virtual:catalogue/<tag>`, so that a
 * bundler makes each language a chunk of its own, loaded only when chosen). `load(id)` gives a module's
 * text, or null for an id that is not one of them; `load.catalogues()` the compiled catalogues.
 */
export function pageModules(srcFolder, poFolder) {
  let made = null;
  const all = () => (made ??= pageCatalogues(srcFolder, poFolder));
  const load = async (id) => {
    if (id === 'virtual:catalogues') {
      const loaders = Object.keys((await all()).catalogues).map(
        (tag) =>
          `  ${JSON.stringify(tag)}: () => import(${JSON.stringify(`virtual:catalogue/${tag}`)}),`,
      );
      return `export default {\n${loaders.join('\n')}\n};`;
    }
    if (id.startsWith('virtual:catalogue/')) {
      const catalogue = (await all()).catalogues[id.slice('virtual:catalogue/'.length)];
      if (catalogue !== undefined) return `export default ${JSON.stringify(catalogue)};`;
    }
    return null;
  };
  load.catalogues = async () => (await all()).catalogues;
  return load;
}

/** The generated modules as an esbuild plugin, and the compiled catalogues it serves. */
export function pageMessagesPlugin(srcFolder, poFolder) {
  const load = pageModules(srcFolder, poFolder);
  const plugin = {
    name: 'page-messages',
    setup(build) {
      build.onResolve({ filter: /^virtual:catalogues?\b/ }, ({ path }) => ({
        path,
        namespace: 'page-messages',
      }));
      build.onLoad({ filter: /.*/, namespace: 'page-messages' }, async ({ path }) => {
        const contents = await load(path);
        if (contents === null) throw new Error(`no page message module ${path}`);
        return { contents, loader: 'js' };
      });
    },
  };
  return { plugin, catalogues: load.catalogues };
}
