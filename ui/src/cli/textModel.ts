// The reader, writer and rules alone, as the command line's check and format use them: the
// program evaluates this part by itself (textModelEntry.ts) where a subcommand needs nothing else, since
// evaluating the whole model (modelEntry.ts) cost such a run more than all its other work.

import { programTranslator, sourceTexts, type PlainTranslator } from '../i18n/plainTranslator';
import {
  hasErrors,
  namesNoSettingMessage,
  shippedDevices,
  type DeviceModule,
  type ModelTranslator,
} from '../model';

/** One thing to tell about a text. */
export interface Finding {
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

/**
 * `device` may be any device's descriptor: its reader, writer and rules decide; `tr` says the findings
 * (English unless given).
 */
export function checkText<Key extends string>(
  device: DeviceModule<Key>,
  text: string,
  tr: ModelTranslator = sourceTexts,
): CheckResult {
  const { model, warnings: readerWarnings } = device.parse(text, tr);
  const issues = device.validate(model, tr);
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
    ...(device.namesAnySetting(text)
      ? {}
      : { notConfiguration: { message: namesNoSettingMessage(device, tr) } }),
  };
}

/** The text as the window would write it after opening it. */
export function formatText<Key extends string>(device: DeviceModule<Key>, text: string): string {
  return device.serialize(device.parse(text).model);
}

/**
 * What the program calls. The check's result crosses as JSON text, the one shape both sides read. The
 * calls about a text go to the device chosen last (the first of the bundle's devices until then), as the
 * program chooses the one its run works on right after it loads the bundle.
 */
export interface TextModelApi {
  /**
   * The user's languages (BCP 47 tags, most wanted first) and the compiled catalogue of the one the
   * program chose for them (null for English), given before any other call: the texts from then on are
   * in that language, and dates and numbers follow the first tag.
   */
  useLanguage(tags: readonly string[], catalogue: Readonly<Record<string, unknown>> | null): void;
  /** An empty text when the bundle has a device of this id, else the sentence why it cannot be chosen. */
  selectDevice(id: string): string;
  /** The ids of the bundle's devices, as a JSON list. */
  deviceIds(): string;
  checkText(text: string): string;
  formatText(text: string): string;
  /** The built-in Default profile's text, as the window writes it. */
  defaultText(): string;
}

/** The program's interface over these devices; each bundle entry names the ones it is built with. */
export function textModelApiFor(devices: readonly DeviceModule<string>[]): TextModelApi {
  let selected = devices[0];
  let tr: PlainTranslator = sourceTexts;
  return {
    useLanguage(tags, catalogue) {
      tr = programTranslator(tags, catalogue);
    },
    selectDevice(id) {
      const found = devices.find((device) => device.id === id);
      // Translators: {id} is the name the program gave, such as r7350.
      if (found === undefined)
        return tr.t("The configuration model knows no logger model ''{id}''.", { id });
      selected = found;
      return '';
    },
    deviceIds: () => JSON.stringify(devices.map((device) => device.id)),
    checkText: (text) => JSON.stringify(checkText(selected, text, tr)),
    formatText: (text) => formatText(selected, text),
    defaultText: () => formatText(selected, selected.getDefaultText()),
  };
}

/** The shipped program's: the devices the page is built with. */
export const textModelApi: TextModelApi = textModelApiFor(shippedDevices);
