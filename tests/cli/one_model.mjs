// One model for the window and the command line: for a corpus of texts (the reader's property cases and
// the written texts of models the form can make), the program's `check` and `format` print byte for byte
// what the page's model (ui/src/model, bundled here by esbuild and run by Node.js) gives; and with those
// texts as the receipts of writes, `history --csv` writes the window's CSV export and `history --jsonl`
// the stored lines. Both sides run in one named zone, never the machine's.
//
// Usage, from ui/: node ../tests/cli/one_model.mjs <program>
// The corpus is random; VELTRANA_ONE_MODEL_SEED repeats the run a failure names.
import { spawnSync } from "node:child_process";
import {
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const program = resolve(process.argv[2] ?? "");
const ui = process.cwd();
const seed = Number(
  process.env.VELTRANA_ONE_MODEL_SEED ?? Math.floor(Math.random() * 2 ** 31),
);

const { build } = await import(
  pathToFileURL(createRequire(join(ui, "package.json")).resolve("esbuild"))
);
const bundled = await build({
  absWorkingDir: ui,
  entryPoints: ["src/testing/oneModelCorpus.ts"],
  bundle: true,
  write: false,
  format: "esm",
  platform: "node",
  logLevel: "warning",
});
const page = await import(
  "data:text/javascript;base64," +
    Buffer.from(bundled.outputFiles[0].contents).toString("base64")
);

// No display and no session bus: the command line needs neither.
const env = { ...process.env };
for (const name of [
  "DISPLAY",
  "WAYLAND_DISPLAY",
  "DBUS_SESSION_BUS_ADDRESS",
  "NO_COLOR",
])
  delete env[name];
const run = (args, cwd, extra = {}) =>
  spawnSync(program, args, {
    cwd,
    env: { ...env, ...extra },
    maxBuffer: 64 * 1024 * 1024,
  });

const failures = [];
function expectSame(what, actual, expected) {
  if (Buffer.compare(Buffer.from(actual), Buffer.from(expected)) !== 0) {
    failures.push(
      `${what}\n  program: ${JSON.stringify(String(actual))}\n  page:    ${JSON.stringify(String(expected))}`,
    );
  }
}

const scratch = mkdtempSync(join(tmpdir(), "veltrana-one-model-"));
try {
  const texts = page.corpus(seed);
  const names = texts.map((text, index) => {
    const name = `case-${String(index).padStart(3, "0")}.txt`;
    writeFileSync(join(scratch, name), text, "utf8");
    return name;
  });
  // A lone surrogate cannot be stored as UTF-8; the page is given what the file holds, as the window is.
  const stored = names.map((name) => readFileSync(join(scratch, name), "utf8"));

  const checked = run(["check", ...names], scratch);
  const expected = stored.map((text, index) =>
    page.expectedCheck(names[index], text),
  );
  expectSame(
    "check: stdout",
    checked.stdout,
    expected.map((e) => e.out).join(""),
  );
  expectSame("check: stderr", checked.stderr, "");
  expectSame(
    "check: exit status",
    String(checked.status),
    expected.every((e) => e.valid) ? "0" : "1",
  );

  names.forEach((name, index) => {
    const formatted = run(["format", name], scratch);
    expectSame(
      `format ${name}: stdout`,
      formatted.stdout,
      page.expectedFormat(stored[index]),
    );
    expectSame(
      `format ${name}: stderr and status`,
      `${formatted.stderr}${formatted.status}`,
      "0",
    );
  });
  // Summer and winter time, so that each line's offset is its own moment's.
  const zone = "Europe/Berlin";
  process.env.TZ = zone;
  const home = join(scratch, "home");
  const writes = join(
    home,
    "Library",
    "Application Support",
    "VeltranaConfig",
    "writes",
  );
  mkdirSync(writes, { recursive: true });
  const lines = page.historyLines(stored);
  writeFileSync(
    join(writes, "r7350.jsonl"),
    lines.map((line) => `${line}\n`).join(""),
    "utf8",
  );
  const history = (option) =>
    run(["history", option], scratch, { HOME: home, TZ: zone });
  const csv = history("--csv");
  expectSame(
    "history --csv: stdout",
    csv.stdout,
    page.expectedHistoryCsv(lines),
  );
  expectSame(
    "history --csv: stderr and status",
    `${csv.stderr}${csv.status}`,
    "0",
  );
  const jsonl = history("--jsonl");
  const newestFirst = [...lines].reverse().map((line) => `${line}\n`);
  expectSame("history --jsonl: stdout", jsonl.stdout, newestFirst.join(""));
  expectSame(
    "history --jsonl: stderr and status",
    `${jsonl.stderr}${jsonl.status}`,
    "0",
  );

  console.log(
    `${texts.length} texts, seed ${seed}: ${failures.length === 0 ? "the same" : "different"}`,
  );
} finally {
  rmSync(scratch, { recursive: true, force: true });
}

if (failures.length > 0) {
  console.error(failures.slice(0, 10).join("\n"));
  console.error(`seed ${seed} (VELTRANA_ONE_MODEL_SEED=${seed} repeats it)`);
  process.exit(1);
}
