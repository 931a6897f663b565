// The faults update-catalogues.sh --check reports, one line each:
//   node catalogue-faults.mjs template FRESH COMMITTED   texts the sources have that the committed
//                                                        template lacks, and texts it holds that are gone
//   node catalogue-faults.mjs catalogue TEMPLATE PO...   each catalogue's untranslated, fuzzy and
//                                                        obsolete entries, the template's texts it lacks,
//                                                        and native translations whose {names} are not
//                                                        their source's (the page's ICU messages are held
//                                                        to theirs by ui/src/i18n/catalogues.test.ts)
// Exits 1 when it printed a fault.
import { readFileSync } from 'node:fs';
import { keyOf, readPo } from './po.mjs';

const read = (path) => readPo(readFileSync(path, 'utf8')).filter((entry) => entry.id !== '');
// The first line of a text, enough to find it in the sources.
const shown = (entry) => {
  const first = entry.id.split('\n')[0];
  return JSON.stringify(first.length < entry.id.length ? `${first}…` : first);
};

function templateFaults(freshPath, committedPath) {
  const faults = [];
  const fresh = read(freshPath);
  const committed = read(committedPath);
  const committedKeys = new Set(committed.map(keyOf));
  const freshKeys = new Set(fresh.map(keyOf));
  for (const entry of fresh) {
    if (!committedKeys.has(keyOf(entry)))
      faults.push(`${committedPath}: missing ${shown(entry)} (${entry.references.join(' ')})`);
  }
  for (const entry of committed) {
    if (!freshKeys.has(keyOf(entry)))
      faults.push(`${committedPath}: no longer in the sources: ${shown(entry)}`);
  }
  return faults;
}

// The native side fills in simple `{name}`s only: a translation that drops one loses a fact, and one
// that names another shows its braces.
const names = (text) =>
  [...new Set([...text.matchAll(/\{([A-Za-z_]\w*)\}/g)].map((match) => match[1]))]
    .sort()
    .join(', ');
const isNative = (entry) => !entry.references.some((reference) => reference.startsWith('ui/'));

function placeholderFault(path, entry) {
  if (!isNative(entry)) return null;
  const source = names([entry.id, entry.plural ?? ''].join(' '));
  const wrong = entry.strings.find((text) => text && names(text) !== source);
  return wrong === undefined
    ? null
    : `${path}: the placeholders of ${shown(entry)} are {${source}}, its translation's {${names(wrong)}}`;
}

function catalogueFaults(templatePath, poPaths) {
  const faults = [];
  const template = read(templatePath).filter((entry) => !entry.obsolete);
  for (const path of poPaths) {
    const entries = read(path);
    const keys = new Set(entries.filter((entry) => !entry.obsolete).map(keyOf));
    for (const entry of template) {
      if (!keys.has(keyOf(entry))) faults.push(`${path}: lacks ${shown(entry)}`);
    }
    for (const entry of entries) {
      if (entry.obsolete) faults.push(`${path}: obsolete ${shown(entry)}`);
      else if (entry.flags.includes('fuzzy')) faults.push(`${path}: fuzzy ${shown(entry)}`);
      else if (entry.strings.length === 0 || entry.strings.some((text) => !text))
        faults.push(`${path}: untranslated ${shown(entry)}`);
      else {
        const fault = placeholderFault(path, entry);
        if (fault) faults.push(fault);
      }
    }
  }
  return faults;
}

const [mode, ...paths] = process.argv.slice(2);
const faults =
  mode === 'template'
    ? templateFaults(paths[0], paths[1])
    : catalogueFaults(paths[0], paths.slice(1));
for (const fault of faults) console.log(fault);
process.exit(faults.length ? 1 : 0);
