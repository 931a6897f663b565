// The faults update-catalogues.sh --check reports, one line each:
//   node catalogue-faults.mjs template FRESH COMMITTED   texts the sources have that the committed
//                                                        template lacks, and texts it holds that are gone
//   node catalogue-faults.mjs catalogue TEMPLATE PO...   each catalogue's untranslated, fuzzy and
//                                                        obsolete entries, and the template's texts it lacks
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
