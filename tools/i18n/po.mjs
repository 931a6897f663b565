// Reads a gettext PO or POT file into its entries, enough for the catalogue check and the pseudo-locale:
// context, id, plural id, translations, flags, and whether the entry is obsolete (`#~`).

function unquote(text) {
  const body = text.trim().slice(1, -1);
  return body.replace(/\\(["\\nt])/g, (_, c) => ({ n: '\n', t: '\t' })[c] ?? c);
}

/** @returns {{context: string|null, id: string, plural: string|null, strings: string[], flags: string[], obsolete: boolean, references: string[]}[]} */
export function readPo(text) {
  const entries = [];
  let entry = null;
  let field = null;
  const start = () => {
    if (!entry)
      entry = {
        context: null,
        id: null,
        plural: null,
        strings: [],
        flags: [],
        obsolete: false,
        references: [],
      };
  };
  const finish = () => {
    if (entry && entry.id !== null) entries.push(entry);
    entry = null;
    field = null;
  };
  for (let line of text.split('\n')) {
    if (line.trim() === '') {
      finish();
      continue;
    }
    let obsolete = false;
    if (line.startsWith('#~')) {
      obsolete = true;
      line = line.replace(/^#~\s?/, '');
      if (line.startsWith('|')) continue;
    }
    if (line.startsWith('#')) {
      if (entry && entry.id !== null) finish();
      start();
      if (line.startsWith('#,'))
        entry.flags.push(
          ...line
            .slice(2)
            .split(',')
            .map((f) => f.trim()),
        );
      if (line.startsWith('#:')) entry.references.push(...line.slice(2).trim().split(/\s+/));
      continue;
    }
    const keyword = line.match(/^(msgctxt|msgid_plural|msgid|msgstr(?:\[(\d+)\])?)\s+(".*")$/);
    if (keyword) {
      if (keyword[1] === 'msgctxt' || (keyword[1] === 'msgid' && entry && entry.id !== null))
        finish();
      start();
      entry.obsolete ||= obsolete;
      const value = unquote(keyword[3]);
      if (keyword[1] === 'msgctxt') field = ['context'];
      else if (keyword[1] === 'msgid') field = ['id'];
      else if (keyword[1] === 'msgid_plural') field = ['plural'];
      else field = ['strings', Number(keyword[2] ?? 0)];
      if (field[0] === 'strings') entry.strings[field[1]] = value;
      else entry[field[0]] = value;
    } else if (line.trim().startsWith('"') && entry && field) {
      const value = unquote(line);
      if (field[0] === 'strings') entry.strings[field[1]] += value;
      else entry[field[0]] += value;
    }
  }
  finish();
  return entries;
}

/** The entry's key as gettext tells entries apart: its context and its id. */
export const keyOf = (entry) =>
  entry.context === null ? entry.id : `${entry.context}\u0004${entry.id}`;

/** A text as a PO file quotes it. */
export function quote(text) {
  return `"${text.replace(/\\/g, '\\\\').replace(/"/g, '\\"').replace(/\n/g, '\\n').replace(/\t/g, '\\t')}"`;
}
