// The texts of the command line's one-model proof, and what the page's model says of each: the warnings
// and errors `check` must print, the text `format` must give, and the history's CSV export. tests/cli/one_model.mjs bundles this
// file, runs the program on the same texts and compares byte for byte.
import { createHash } from 'node:crypto';
import fc from 'fast-check';
import { receiptListFrom } from '../app/records';
import { receiptsCsv } from '../app/receiptsCsv';
import { getDeviceModule, hasErrors, namesAnySetting, namesNoSettingMessage } from '../model';
import type { WriteReceipt } from '../records';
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
    ...(configuration ? [] : [namesNoSettingMessage(device)]),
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

const historyNames = ['Lake', 'Site, "north"', 'Two\nlines', '=SUM(A1)', 'Ålesund\r\nharbour'];

/**
 * The receipt lines of a history for the command line's `history --csv` and `--jsonl`: one write per
 * text, in winter and in summer, written and failed, named with commas, quotes and line breaks, as the
 * store writes its lines (oldest first).
 */
export function historyLines(texts: readonly string[]): string[] {
  return texts.map((text, index) => {
    const name = historyNames[index % historyNames.length];
    const failed = index % 3 === 1;
    const record: WriteReceipt = {
      time: new Date(Date.UTC(2027, 0, 1, 11, 30) + index * 5 * 86_400_000)
        .toISOString()
        .replace('.000', ''),
      logger: {
        fileSystemUuid: index % 2 === 0 ? `1A2B-${String(index).padStart(4, '0')}` : null,
        serial: index % 4 === 0 ? null : `SN-${index}`,
        driveName: index % 5 === 0 ? null : 'Veltrana R-7350',
        mountPoint: `/media/${name}`,
      },
      profile: { id: `p-${index}`, displayName: name, builtIn: false },
      ...(index % 7 === 0
        ? {}
        : failed
          ? { outcome: 'failed' as const, failure: `The drive ${name} refused the write.` }
          : { outcome: 'written' as const }),
      text,
      sha256: createHash('sha256').update(text, 'utf8').digest('hex'),
    };
    return JSON.stringify(record);
  });
}

/** What the window's History exports for those lines, newest first, in the page's zone. */
export function expectedHistoryCsv(lines: readonly string[]): string {
  const records = [...lines].reverse().map((line) => JSON.parse(line) as unknown);
  return receiptsCsv(receiptListFrom({ records, skipped: 0 }).records);
}
