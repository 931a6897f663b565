// Builds the tests' text model with two logger models (ui/src/testing/twoModelTextEntry.ts) as the page
// build writes the shipped one, into the folder named: node two_model_bundle.mjs <folder>
import { createRequire } from "node:module";
import { join, resolve } from "node:path";

const ui = resolve(import.meta.dirname, "../../ui");
const { buildModelBundle } = await import(join(ui, "build.mjs"));
const { build } = createRequire(join(ui, "package.json"))("esbuild");
await buildModelBundle(
  build,
  "src/testing/twoModelTextEntry.ts",
  join(resolve(process.argv[2]), "text-model.js"),
  "esm",
);
