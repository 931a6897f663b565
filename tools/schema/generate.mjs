// Writes what both halves know of the bridge from schema/bridge.json, so that a command, an argument, a
// record's key, an event or a menu item is written once:
//   --ts FILE      the page's types, checked readers, event names and menu bar (committed, so that
//                  `npm ci && npm run build` and the type check need nothing else; `--check-ts FILE` fails
//                  when it is not what the schema gives)
//   --cpp DIR      bridge_schema.hpp (command names and arguments, record keys, events, the shell's
//                  requests) and menu_table.inc (the menu bar's rows for src/shell/bridge/menu.cpp), into
//                  the build tree
//   --pot FILE     the menu bar's labels and the shared sentences as a gettext template, for
//                  tools/i18n/update-catalogues.sh (the native tables mark them for translation)
// Usage: node generate.mjs [--schema FILE] (--ts FILE | --check-ts FILE | --cpp DIR | --pot FILE)...
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const defaultSchemaPath = resolve(here, '../../schema/bridge.json');

export function loadSchema(path = defaultSchemaPath) {
  return JSON.parse(readFileSync(path, 'utf8'));
}

// A type as the schema writes it: "T", "T[]", "T|null", "T[]|null".
function parseType(text) {
  const nullable = text.endsWith('|null');
  const base = nullable ? text.slice(0, -'|null'.length) : text;
  const list = base.endsWith('[]');
  return { nullable, list, name: list ? base.slice(0, -2) : base };
}

const scalarTs = { string: 'string', boolean: 'boolean', count: 'number', null: 'null' };

function tsType(text) {
  const { nullable, list, name } = parseType(text);
  const single = scalarTs[name] ?? name;
  return `${list ? `${single}[]` : single}${nullable ? ' | null' : ''}`;
}

function lowerFirst(name) {
  return name[0].toLowerCase() + name.slice(1);
}

function camel(name) {
  return name.replace(/[-_|:]+([a-z])/g, (_, letter) => letter.toUpperCase());
}

function snake(name) {
  return name.replace(/[A-Z]/g, (letter) => `_${letter.toLowerCase()}`).replace(/[-|:]+/g, '_');
}

function docComment(doc, indent = '') {
  if (!doc) return '';
  const words = doc.split(' ');
  const lines = [];
  let line = '';
  for (const word of words) {
    if (line && (indent + ' * ' + line + ' ' + word).length > 100) {
      lines.push(line);
      line = word;
    } else {
      line = line ? `${line} ${word}` : word;
    }
  }
  lines.push(line);
  if (lines.length === 1 && (indent + '/** ' + lines[0] + ' */').length <= 100) {
    return `${indent}/** ${lines[0]} */\n`;
  }
  return `${indent}/**\n${lines.map((l) => `${indent} * ${l}`).join('\n')}\n${indent} */\n`;
}

function check(schema, type, value) {
  const { nullable, list, name } = parseType(type);
  let single;
  const item = list ? 'item' : value;
  if (name === 'string') single = `typeof ${item} === 'string'`;
  else if (name === 'boolean') single = `typeof ${item} === 'boolean'`;
  else if (name === 'count') single = `isCount(${item})`;
  else if (name === 'null') single = `${item} === null`;
  else if (schema.enums[name]) single = `is${name}(${item})`;
  else if (schema.records[name]) single = `is${name}(${item})`;
  else throw new Error(`unknown type ${type}`);
  const whole = list
    ? `Array.isArray(${value}) && ${value}.every((item: unknown) => ${single})`
    : single;
  return nullable ? `(${value} === null || (${whole}))` : whole;
}

function copy(schema, type, value) {
  const { nullable, list, name } = parseType(type);
  if (!schema.records[name]) return value;
  const one = (v) => `${lowerFirst(name)}Of(${v})`;
  const whole = list ? `${value}.map((item) => ${one('item')})` : one(value);
  return nullable ? `${value} === null ? null : ${whole}` : whole;
}

function keyCheck(schema, entry) {
  const value = `value.${entry.key}`;
  let test = check(schema, entry.type, value);
  if (entry.pattern) test += ` && /${entry.pattern}/.test(${value} as string)`;
  return entry.optional ? `(!('${entry.key}' in value) || (${test}))` : test;
}

// An accelerator as the schema writes it, "primary+shift+s", as its parts.
export function parseKey(text) {
  const parts = text.split('+');
  const key = parts.pop();
  for (const part of parts) {
    if (part !== 'primary' && part !== 'shift') throw new Error(`unknown modifier in ${text}`);
  }
  return { key, primary: parts.includes('primary'), shift: parts.includes('shift') };
}

function menuItems(schema) {
  return schema.menus.flatMap((menu) => menu.items.filter((item) => item !== 'separator'));
}

/** The sentences of the schema, each as its name, doc, and text split into literal parts and parameters. */
export function sentenceList(schema) {
  return Object.entries(schema.sentences ?? {})
    .filter(([name]) => name !== 'about')
    .map(([name, { doc, text }]) => {
      if (/[`\\]|\$\{/.test(text))
        throw new Error(`sentence ${name} holds a character the generator does not quote`);
      const parts = text.split(/\{([A-Za-z]+)\}/);
      const parameters = [...new Set(parts.filter((_, i) => i % 2 === 1))];
      return { name, doc, parts, parameters };
    });
}

function generateTsSentences(schema, out) {
  const list = sentenceList(schema);
  if (list.length === 0) return;
  if (schema.sentences.about) out.push(docComment(schema.sentences.about).trimEnd());
  out.push('export const sentences = {');
  for (const { name, doc, parts, parameters } of list) {
    if (doc) out.push(docComment(doc, '  ').trimEnd());
    const body = parts.map((part, i) => (i % 2 === 1 ? `\${${part}}` : part)).join('');
    const given = `{ ${parameters.join(', ')} }: { ${parameters.map((p) => `${p}: string`).join('; ')} }`;
    out.push(`  ${name}: (${given}): string => \`${body}\`,`);
  }
  out.push('};');
  out.push('');
}

export function generateCppSentences(schema) {
  const out = [];
  out.push('#pragma once');
  out.push('');
  out.push('// Written by tools/schema/generate.mjs from schema/bridge.json at build time.');
  out.push('');
  out.push('#include <string>');
  out.push('#include <string_view>');
  out.push('');
  out.push('#include "support/translate.hpp"');
  out.push('');
  if (schema.sentences?.about)
    out.push(
      ...`// ${schema.sentences.about}`
        .match(/.{1,100}(\s|$)/g)
        .map((l, i) => (i === 0 ? l.trimEnd() : `// ${l.trimEnd()}`)),
    );
  out.push('namespace veltrana::schema::sentences {');
  out.push('');
  for (const { name, doc, parts, parameters } of sentenceList(schema)) {
    if (doc) out.push(`// ${doc}`);
    out.push(
      `inline std::string ${snake(name)}(${parameters.map((p) => `std::string_view ${snake(p)}`).join(', ')}) {`,
    );
    const text = cppString(parts.map((part, i) => (i % 2 === 1 ? `{${part}}` : part)).join(''));
    const given = parameters.map((p) => `{${cppString(p)}, ${snake(p)}}`).join(', ');
    out.push(parameters.length ? `  return _(${text}, {${given}});` : `  return _(${text});`);
    out.push('}');
    out.push('');
  }
  out.push('}  // namespace veltrana::schema::sentences');
  out.push('');
  return out.join('\n');
}

export function generateTs(schema) {
  const out = [];
  out.push(
    '// Written by tools/schema/generate.mjs from schema/bridge.json: change the schema and run',
  );
  out.push('// `npm run generate`, never this file.');
  out.push('');
  for (const [name, { doc, values }] of Object.entries(schema.enums)) {
    if (doc) out.push(docComment(doc).trimEnd());
    out.push(`export type ${name} = ${values.map((v) => `'${v}'`).join(' | ')};`);
    out.push(
      `export const ${lowerFirst(name)}Values: readonly ${name}[] = [${values.map((v) => `'${v}'`).join(', ')}];`,
    );
    out.push(`export function is${name}(value: unknown): value is ${name} {`);
    out.push(`  return (${lowerFirst(name)}Values as readonly unknown[]).includes(value);`);
    out.push('}');
    out.push('');
  }
  for (const [name, { doc, keys }] of Object.entries(schema.records)) {
    if (doc) out.push(docComment(doc).trimEnd());
    out.push(`export interface ${name} {`);
    for (const entry of keys) {
      if (entry.doc) out.push(docComment(entry.doc, '  ').trimEnd());
      out.push(`  ${entry.key}${entry.optional ? '?' : ''}: ${tsType(entry.type)};`);
    }
    out.push('}');
    out.push('');
  }
  out.push('function isObject(value: unknown): value is Record<string, unknown> {');
  out.push("  return typeof value === 'object' && value !== null && !Array.isArray(value);");
  out.push('}');
  out.push('');
  out.push('/** A whole number from 0, as the native side writes a count or a size. */');
  out.push('export function isCount(value: unknown): value is number {');
  out.push('  return Number.isSafeInteger(value) && (value as number) >= 0;');
  out.push('}');
  out.push('');
  out.push('/** The keys of each record, in the order the native side writes them. */');
  out.push('export const recordKeys = {');
  for (const [name, { keys }] of Object.entries(schema.records)) {
    out.push(`  ${name}: [${keys.map((k) => `'${k.key}'`).join(', ')}],`);
  }
  out.push('} as const;');
  out.push('');
  for (const [name, { keys }] of Object.entries(schema.records)) {
    out.push(`/** Whether a value from the bridge has the keys and types of a ${name}. */`);
    out.push(`export function is${name}(value: unknown): value is ${name} {`);
    out.push(`  if (!isObject(value)) return false;`);
    out.push(`  return (`);
    out.push(keys.map((entry) => `    ${keyCheck(schema, entry)}`).join(' &&\n'));
    out.push('  );');
    out.push('}');
    out.push('');
    out.push(`/** A checked ${name} with its own keys only, in the native side's order. */`);
    out.push(`export function ${lowerFirst(name)}Of(value: ${name}): ${name} {`);
    out.push('  return {');
    for (const entry of keys) {
      const field = copy(schema, entry.type, `value.${entry.key}`);
      if (entry.optional) {
        const inner = copy(schema, entry.type, `value.${entry.key}`);
        out.push(`    ...(value.${entry.key} === undefined ? {} : { ${entry.key}: ${inner} }),`);
      } else {
        out.push(`    ${entry.key}: ${field},`);
      }
    }
    out.push('  };');
    out.push('}');
    out.push('');
  }
  out.push('/** The arguments of each command, by its name. */');
  out.push('export interface CommandArgs {');
  for (const command of schema.commands) {
    const args = command.args.map(
      (a) => `${a.key}${a.optional ? '?' : ''}: ${tsType(a.type)}${a.optional ? ' | null' : ''}`,
    );
    out.push(`  ${command.name}: { ${args.join('; ')}${args.length ? ';' : ''} };`);
  }
  out.push('}');
  out.push('');
  out.push('/** The reply of each command, by its name. */');
  out.push('export interface CommandReplies {');
  for (const command of schema.commands) out.push(`  ${command.name}: ${tsType(command.reply)};`);
  out.push('}');
  out.push('');
  out.push('export type CommandName = keyof CommandArgs;');
  out.push('');
  out.push("/** Every command the native side answers, in its table's order. */");
  out.push('export const commandNames: readonly CommandName[] = [');
  for (const command of schema.commands) out.push(`  '${command.name}',`);
  out.push('];');
  out.push('');
  out.push("/** Whether a reply has the shape of its command's reply record. */");
  out.push(
    'export const replyChecks: { [C in CommandName]: (reply: unknown) => reply is CommandReplies[C] } = {',
  );
  for (const command of schema.commands) {
    out.push(
      `  ${command.name}: (reply: unknown): reply is CommandReplies['${command.name}'] => ${check(schema, command.reply, 'reply')},`,
    );
  }
  out.push('};');
  out.push('');
  out.push('/** The requests the window shell answers itself, apart from the command table. */');
  out.push('export const shellRequests = {');
  for (const [id, name] of Object.entries(schema.shellRequests)) out.push(`  ${id}: '${name}',`);
  out.push('} as const;');
  out.push('');
  out.push('/** The events the native side sends the page, by name. */');
  out.push('export const events = {');
  for (const event of schema.events) out.push(`  ${event.id}: '${event.name}',`);
  out.push('} as const;');
  out.push('');
  out.push('/** One key combination; `primary` is Control here and Command on macOS. */');
  out.push('export interface MenuKey {');
  out.push('  /** As X11 and GDK name it: "s", "Return", "KP_Enter", "F1". */');
  out.push('  key: string;');
  out.push('  primary: boolean;');
  out.push('  shift: boolean;');
  out.push('}');
  out.push('');
  const pageItems = menuItems(schema).filter((item) => item.command);
  out.push("/** The menu bar's items that hand a command to the page, in the menus' order. */");
  out.push('export const menuCommands = [');
  for (const item of pageItems) out.push(`  '${item.command}',`);
  out.push('] as const;');
  out.push('');
  out.push('export type MenuCommand = (typeof menuCommands)[number];');
  out.push('');
  out.push('export interface MenuCommandItem {');
  out.push('  label: string;');
  out.push("  /** The menu's keys; the first is shown beside the label. */");
  out.push('  keys: readonly MenuKey[];');
  out.push('  /** Keys only the page takes for the command. */');
  out.push('  pageKeys: readonly MenuKey[];');
  out.push('}');
  out.push('');
  const keyList = (list = []) =>
    `[${list
      .map(parseKey)
      .map((k) => `{ key: '${k.key}', primary: ${k.primary}, shift: ${k.shift} }`)
      .join(', ')}]`;
  out.push('/** Each page command of the menu bar: its label and its keys. */');
  out.push('export const menuCommandItems: { readonly [C in MenuCommand]: MenuCommandItem } = {');
  for (const item of pageItems) {
    out.push(`  ${item.command}: {`);
    out.push(`    label: '${item.label.replace(/'/g, "\\'")}',`);
    out.push(`    keys: ${keyList(item.keys)},`);
    out.push(`    pageKeys: ${keyList(item.pageKeys)},`);
    out.push('  },');
  }
  out.push('};');
  out.push('');
  generateTsSentences(schema, out);
  return out.filter((line, i, all) => !(line === '' && all[i - 1] === '')).join('\n');
}

function cppString(text) {
  return JSON.stringify(text);
}

const argumentKinds = { string: 'text', count: 'count', boolean: 'flag' };
const argumentKind = (type) => argumentKinds[type] ?? (type.endsWith('[]') ? 'list' : 'record');

export function generateCppHeader(schema) {
  const out = [];
  out.push('#pragma once');
  out.push('');
  out.push('// Written by tools/schema/generate.mjs from schema/bridge.json at build time.');
  out.push('');
  out.push('#include <span>');
  out.push('#include <string_view>');
  out.push('');
  out.push('namespace veltrana::schema {');
  out.push('');
  out.push(
    '// A text, a whole number from 0, a record the command reads field by field, true or false, or a list',
  );
  out.push('// of values the command reads one by one.');
  out.push('enum class ArgumentKind { text, count, record, flag, list };');
  out.push('');
  out.push('struct Argument {');
  out.push('  std::string_view key;');
  out.push('  bool optional;');
  out.push('  ArgumentKind kind;');
  out.push('};');
  out.push('');
  out.push('struct Command {');
  out.push('  std::string_view name;');
  out.push('  std::span<const Argument> arguments;');
  out.push(
    "  // Whether the command touches the logger's drive, and so waits on the drive's lane.",
  );
  out.push('  bool drive_lane;');
  out.push(
    '  // The argument that names the one logger the command is for (its mount point or its device), so',
  );
  out.push(
    "  // that it runs on that logger's worker; empty for the drive-lane commands that look at every drive.",
  );
  out.push('  std::string_view logger;');
  out.push('  std::string_view reply;');
  out.push('};');
  out.push('');
  out.push('struct RecordKey {');
  out.push('  std::string_view key;');
  out.push('  std::string_view type;');
  out.push('  bool optional;');
  out.push('};');
  out.push('');
  out.push('struct Record {');
  out.push('  std::string_view name;');
  out.push('  std::span<const RecordKey> keys;');
  out.push('};');
  out.push('');
  out.push('namespace rows {');
  for (const command of schema.commands) {
    if (command.args.length === 0) continue;
    const args = command.args.map(
      (a) =>
        `{${cppString(a.key)}, ${a.optional ? 'true' : 'false'}, ArgumentKind::${argumentKind(a.type)}}`,
    );
    out.push(`inline constexpr Argument ${command.name}[] = {${args.join(', ')}};`);
  }
  for (const [name, { keys }] of Object.entries(schema.records)) {
    const rows = keys.map(
      (k) => `{${cppString(k.key)}, ${cppString(k.type)}, ${k.optional ? 'true' : 'false'}}`,
    );
    out.push(`inline constexpr RecordKey ${snake(lowerFirst(name))}[] = {${rows.join(', ')}};`);
  }
  out.push('}  // namespace rows');
  out.push('');
  out.push('// Every command, in the order of the native command table.');
  out.push('inline constexpr Command commands[] = {');
  for (const command of schema.commands) {
    const args = command.args.length ? `rows::${command.name}` : '{}';
    out.push(
      `    {${cppString(command.name)}, ${args}, ${command.lane === 'drive' ? 'true' : 'false'}, ${cppString(command.logger ?? '')}, ${cppString(command.reply)}},`,
    );
  }
  out.push('};');
  out.push('');
  out.push('// Every record the commands answer with, its keys in the order they are written.');
  out.push('inline constexpr Record records[] = {');
  for (const name of Object.keys(schema.records)) {
    out.push(`    {${cppString(name)}, rows::${snake(lowerFirst(name))}},`);
  }
  out.push('};');
  out.push('');
  out.push('// The events the native side sends the page.');
  out.push('namespace event {');
  for (const event of schema.events) {
    out.push(`inline constexpr std::string_view ${snake(event.id)} = ${cppString(event.name)};`);
  }
  out.push('}  // namespace event');
  out.push('');
  out.push('// The requests the shell answers itself.');
  out.push('namespace shell_request {');
  for (const [id, name] of Object.entries(schema.shellRequests)) {
    out.push(`inline constexpr std::string_view ${snake(id)} = ${cppString(name)};`);
  }
  out.push('}  // namespace shell_request');
  out.push('');
  out.push('}  // namespace veltrana::schema');
  out.push('');
  return out.join('\n');
}

export function generateCppMenu(schema) {
  const out = [];
  out.push(
    "// Written by tools/schema/generate.mjs from schema/bridge.json at build time: the menu bar's",
  );
  out.push(
    '// rows, for src/shell/bridge/menu.cpp, which defines primary, primary_shift, plain, separator,',
  );
  out.push('// page_item and native_item before it includes this.');
  out.push('');
  const accelerator = (text) => {
    const { key, primary, shift } = parseKey(text);
    const made = primary ? (shift ? 'primary_shift' : 'primary') : 'plain';
    if (shift && !primary) throw new Error(`${text}: shift alone is not a menu key`);
    return `${made}(${cppString(key)})`;
  };
  const menuNames = [];
  schema.menus.forEach((menu, m) => {
    const items = [];
    menu.items.forEach((item, i) => {
      if (item === 'separator') {
        items.push('separator');
        return;
      }
      let keys = '';
      if (item.keys?.length) {
        const name = `menu_${m}_keys_${i}`;
        out.push(`constexpr Accelerator ${name}[] = {${item.keys.map(accelerator).join(', ')}};`);
        keys = `, ${name}`;
      }
      items.push(
        item.command
          ? `page_item(N_(${cppString(item.label)}), ${cppString(item.command)}${keys})`
          : `native_item(N_(${cppString(item.label)}), NativeAction::${item.action}${keys})`,
      );
    });
    const name = `menu_${m}_items`;
    menuNames.push([menu.title, name]);
    out.push(`constexpr MenuItem ${name}[] = {`);
    for (const item of items) out.push(`    ${item},`);
    out.push('};');
  });
  out.push('constexpr Menu menus[] = {');
  for (const [title, name] of menuNames) out.push(`    {N_(${cppString(title)}), ${name}},`);
  out.push('};');
  out.push('');
  return out.join('\n');
}

// A text as a PO file quotes it.
function poString(text) {
  return `"${text.replace(/\\/g, '\\\\').replace(/"/g, '\\"').replace(/\n/g, '\\n').replace(/\t/g, '\\t')}"`;
}

/**
 * The menu bar's titles and labels and the shared sentences as a gettext template, each referenced by
 * its line in the schema's file, with a note for the translator: where it shows, what its braces hold.
 */
export function generatePot(schema, schemaText, reference) {
  const lines = schemaText.split('\n');
  const lineOf = (key, text) => {
    const index = lines.findIndex((line) => {
      const found = line.match(new RegExp(`"${key}":\\s*("(?:[^"\\\\]|\\\\.)*")`));
      return found && JSON.parse(found[1]) === text;
    });
    return index + 1;
  };
  const entries = [];
  const add = (key, text, note) => {
    const at = `${reference}:${lineOf(key, text)}`;
    const same = entries.find((entry) => entry.text === text);
    if (same) same.references.push(at);
    else entries.push({ text, note, references: [at] });
  };
  for (const menu of schema.menus) {
    add(
      'title',
      menu.title,
      'A menu of the menu bar; "_" comes before the letter that opens it with Alt.',
    );
    for (const item of menu.items)
      if (item !== 'separator')
        add('label', item.label, `An item of the menu ${menu.title.replace('_', '')}.`);
  }
  for (const { name, doc, parameters } of sentenceList(schema)) {
    const holds = parameters.length
      ? ` The program fills in {${parameters.join('}, {')}}; keep each as it is.`
      : '';
    add('text', schema.sentences[name].text, `${doc}${holds}`);
  }
  const out = ['msgid ""', 'msgstr ""', '"Content-Type: text/plain; charset=UTF-8\\n"', ''];
  for (const { text, note, references } of entries) {
    out.push(
      `#. ${note}`,
      `#: ${references.join(' ')}`,
      `msgid ${poString(text)}`,
      'msgstr ""',
      '',
    );
  }
  return out.join('\n');
}

function writeIfChanged(path, text) {
  let old = null;
  try {
    old = readFileSync(path, 'utf8');
  } catch {
    // not written yet
  }
  if (old === text) return;
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, text);
}

function main(args) {
  let schemaPath = defaultSchemaPath;
  const at = args.indexOf('--schema');
  if (at !== -1) schemaPath = resolve(args[at + 1]);
  const schema = loadSchema(schemaPath);
  let done = false;
  for (let i = 0; i < args.length; i += 2) {
    const [option, value] = [args[i], args[i + 1]];
    if (option === '--schema') continue;
    if (!value) throw new Error(`${option} needs a path`);
    if (option === '--ts') writeIfChanged(resolve(value), generateTs(schema));
    else if (option === '--check-ts') {
      const current = readFileSync(resolve(value), 'utf8');
      if (current !== generateTs(schema)) {
        throw new Error(
          `${value} is not what ${schemaPath} gives: run \`npm run generate\` in ui/`,
        );
      }
    } else if (option === '--cpp') {
      writeIfChanged(join(resolve(value), 'bridge_schema.hpp'), generateCppHeader(schema));
      writeIfChanged(join(resolve(value), 'menu_table.inc'), generateCppMenu(schema));
      writeIfChanged(join(resolve(value), 'sentences.hpp'), generateCppSentences(schema));
    } else if (option === '--pot') {
      writeIfChanged(
        resolve(value),
        generatePot(schema, readFileSync(schemaPath, 'utf8'), 'schema/bridge.json'),
      );
    } else throw new Error(`unknown option ${option}`);
    done = true;
  }
  if (!done)
    throw new Error(
      'usage: generate.mjs [--schema FILE] (--ts FILE | --check-ts FILE | --cpp DIR)...',
    );
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  try {
    main(process.argv.slice(2));
  } catch (error) {
    console.error(`generate.mjs: ${error.message}`);
    process.exit(1);
  }
}
