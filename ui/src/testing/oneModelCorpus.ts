// The texts of the command line's one-model proof, and what the page's model says of each: the warnings
// and errors `check` must print and the text `format` must give. tests/cli/one_model.mjs bundles this
// file, runs the program on the same texts and compares byte for byte.
import fc from 'fast-check';
import { getDeviceModule, hasErrors, namesAnySetting, namesNoSettingMessage } from '../model';
import { allowedModel, configText } from './configArbitraries';

/** Texts the reader's properties are tested on, and the written texts of models the form can make. */
export function corpus(seed: number): string[] {
  const device = getDeviceModule();
  const read = fc.sample(fc.oneof(configText, fc.string(), fc.string({ unit: 'binary' })), {
    numRuns: 100,
    seed,
  });
  const written = fc
    .sample(allowedModel, { numRuns: 40, seed: seed + 1 })
    .map((model) => device.serialize(model));
  return ['', device.getDefaultText(), ...read, ...written];
}

/**
 * What `check` prints for one file named `name`, and whether it passes: the page writes it, and it is a
 * configuration (it names a setting).
 */
export function expectedCheck(name: string, text: string): { out: string; valid: boolean } {
  const device = getDeviceModule();
  const { model, warnings } = device.parse(text);
  const issues = device.validate(model);
  const notes = issues.filter((issue) => issue.level !== 'error').map((issue) => issue.message);
  const configuration = namesAnySetting(text);
  const errors = [
    ...(configuration ? [] : [namesNoSettingMessage]),
    ...issues.filter((issue) => issue.level === 'error').map((issue) => issue.message),
  ];
  const out =
    [...warnings, ...notes].map((message) => `${name}: warning: ${message}\n`).join('') +
    errors.map((message) => `${name}: error: ${message}\n`).join('');
  return { out, valid: configuration && !hasErrors(issues) };
}

/** What the page writes after opening the text. */
export function expectedFormat(text: string): string {
  const device = getDeviceModule();
  return device.serialize(device.parse(text).model);
}
