// The reader, writer and rules alone, as the command line's check, format and write use them: the
// program evaluates this part by itself (textModelEntry.ts) where a subcommand needs nothing else, since
// evaluating the whole model (modelEntry.ts) cost such a run more than all its other work.

import { getDeviceModule, hasErrors, namesAnySetting, namesNoSettingMessage } from '../model';

/** One thing to tell about a text. The reader does not know the line of what it reports. */
export interface Finding {
  line?: number;
  message: string;
}

export interface CheckResult {
  /** The reader's warnings in line order, then the rules' notes that do not make the text invalid. */
  warnings: Finding[];
  /** The rules' errors: what makes the window refuse to write the text. */
  errors: Finding[];
  valid: boolean;
  /**
   * Why the text is no configuration at all, when the reader finds none of the settings in it (a
   * track, a shopping list): its settings would be the defaults. The window asks before it imports
   * such a file; the command line refuses it unless told to go on.
   */
  notConfiguration?: Finding;
}

export function checkText(text: string): CheckResult {
  const device = getDeviceModule();
  const { model, warnings: readerWarnings } = device.parse(text);
  const issues = device.validate(model);
  // Plain loops: each run of the command line starts a fresh engine, which compiles every array
  // method on its first call.
  const warnings: Finding[] = [];
  const errors: Finding[] = [];
  for (const message of readerWarnings) warnings.push({ message });
  for (const { level, message } of issues)
    (level === 'error' ? errors : warnings).push({ message });
  return {
    warnings,
    errors,
    valid: !hasErrors(issues),
    ...(namesAnySetting(text) ? {} : { notConfiguration: { message: namesNoSettingMessage } }),
  };
}

/** The text as the window would write it after opening it. */
export function formatText(text: string): string {
  const device = getDeviceModule();
  return device.serialize(device.parse(text).model);
}

/** The built-in Default profile's text, as the window writes it. */
export function defaultText(): string {
  return formatText(getDeviceModule().getDefaultText());
}

/** What the program calls. The check's result crosses as JSON text, the one shape both sides read. */
export interface TextModelApi {
  checkText(text: string): string;
  formatText(text: string): string;
  defaultText(): string;
}

export const textModelApi: TextModelApi = {
  checkText: (text) => JSON.stringify(checkText(text)),
  formatText,
  defaultText,
};
