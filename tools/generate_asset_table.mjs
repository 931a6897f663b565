// Build step: turns the page's build output into a C++ source holding the asset table. Each file is
// stored Brotli-compressed under its request path ("/index.html", "/assets/…"), or as it is with
// --stored (the command line's model scripts, read on every run), and the hash source of
// every script ("'sha256-<base64>'" of its uncompressed bytes) is computed here, once, for the content
// security policy.
//
// The table must hold its entry file, "/index.html" for a page, so that a table is never packed from a
// folder the build has not filled yet.
//
// Usage: node generate_asset_table.mjs [--stored] <page dir> <output .cpp> [function name] [entry file]
import { createHash } from 'node:crypto';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, relative, sep } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';

const programArgs = process.argv.slice(2);
const stored = programArgs[0] === '--stored';
const [pageDir, outputFile, functionName = 'packaged_asset_table', entryFile = '/index.html'] =
  stored ? programArgs.slice(1) : programArgs;
if (!pageDir || !outputFile) {
  console.error(
    'usage: node generate_asset_table.mjs [--stored] <page dir> <output .cpp> [function name] [entry file]',
  );
  process.exit(2);
}
if (!/^[A-Za-z_][A-Za-z0-9_]*$/.test(functionName)) {
  console.error(`not a C++ identifier: ${functionName}`);
  process.exit(2);
}

function listFiles(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    return entry.isDirectory() ? listFiles(path) : entry.isFile() ? [path] : [];
  });
}

const files = listFiles(pageDir)
  .map((path) => ({
    path,
    key: '/' + relative(pageDir, path).split(sep).join('/'),
  }))
  .sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : 0));
if (!files.some((file) => file.key === entryFile)) {
  console.error(`${pageDir} holds no ${entryFile.slice(1)}: build the page first`);
  process.exit(1);
}

const cppString = (text) => JSON.stringify(text); // the keys and hashes are plain ASCII
const byteLines = (bytes) => {
  const lines = [];
  for (let start = 0; start < bytes.length; start += 24) {
    const row = [...bytes.subarray(start, start + 24)].map(
      (byte) => `0x${byte.toString(16).padStart(2, '0')}`,
    );
    lines.push(`    ${row.join(', ')},`);
  }
  return lines.join('\n');
};

const arrays = [];
const entries = [];
const scriptHashes = [];
files.forEach((file, index) => {
  const bytes = readFileSync(file.path);
  const packed = stored
    ? bytes
    : brotliCompressSync(bytes, {
        params: {
          [constants.BROTLI_PARAM_QUALITY]: 11,
          [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
        },
      });
  arrays.push(`constexpr std::uint8_t file_${index}[] = {\n${byteLines(packed)}\n};`);
  const encoding = stored ? 'AssetEncoding::stored' : 'AssetEncoding::brotli';
  entries.push(`    {${cppString(file.key)}, file_${index}, ${encoding}},`);
  if (file.key.endsWith('.js')) {
    scriptHashes.push(
      `    ${cppString(`'sha256-${createHash('sha256').update(bytes).digest('base64')}'`)},`,
    );
  }
});

const source = `// Generated at build time by tools/generate_asset_table.mjs from the page's build output. Do not edit.
#include <cstdint>
#include <string_view>

#include "page/asset_table.hpp"

namespace veltrana {
namespace {

${arrays.join('\n\n')}

constexpr PackedAsset files[] = {
${entries.join('\n')}
};

constexpr std::string_view script_hashes[] = {
${scriptHashes.length > 0 ? scriptHashes.join('\n') : '    ""'}
};

}  // namespace

const AssetTable& ${functionName}() {
  static constexpr AssetTable table{files, std::span(script_hashes, ${scriptHashes.length})};
  return table;
}

}  // namespace veltrana
`;

mkdirSync(dirname(outputFile), { recursive: true });
writeFileSync(outputFile, source);
