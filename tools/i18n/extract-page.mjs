// Prints a POT of every message of the page (ui/src, less its tests and test helpers) to stdout, for
// tools/i18n/update-catalogues.sh to merge with the native side's. Exits 1 with one line per fault on
// stderr when a message's id cannot be read from the source as it stands.
//
// Usage: node tools/i18n/extract-page.mjs [FOLDER]   (default: ui/src; references are relative to the
// repository's root)
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { extractMessages, potText, repositoryRoot, sourceFiles } from './page-messages.mjs';

async function main() {
  const folder = resolve(process.argv[2] ?? resolve(repositoryRoot, 'ui/src'));
  const { messages, faults } = await extractMessages(sourceFiles(folder));
  if (faults.length > 0) {
    for (const fault of faults) console.error(fault);
    process.exit(1);
  }
  process.stdout.write(potText(messages));
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main().catch((error) => {
    console.error(error instanceof Error ? error.message : error);
    process.exit(2);
  });
}
