// The page's descriptor of the R-7350: the one place through which the rest of the page reaches
// the device's name, its defaults, its CONFIG.TXT reader and writer, and its field rules. The one place
// on the page that names the product; every text that names it takes the name from here.

import { fieldTextsFor, getDefaultModel, settingGroups } from './catalogue';
import { defaultConfigText, namesAnySetting, parseConfigText, serializeConfig } from './configText';
import { fieldDisabledReason, isFieldEnabled, validate } from './fieldRules';
import type { ConfigModel, DeviceModule, ModelTranslator } from './types';

const label = 'R-7350';

// The English texts of the settings, made when first read (and the same object from then on): the
// command line's check never shows them, and making them would cost it a tenth of its run.
let fieldTexts: ReturnType<typeof fieldTextsFor> | undefined;

const r7350: DeviceModule = Object.freeze({
  id: 'r7350',
  displayName: label,
  fullName: `Veltrana ${label}`,
  volumeLabel: label,
  configFileName: 'CONFIG.TXT',
  settingGroups,
  get fieldTexts() {
    return (fieldTexts ??= fieldTextsFor(label));
  },
  fieldTextsIn: (tr: ModelTranslator) => fieldTextsFor(label, tr),
  getDefaultModel,
  getDefaultText: defaultConfigText,
  parse: parseConfigText,
  serialize: serializeConfig,
  validate,
  namesAnySetting,
  isFieldEnabled,
  fieldDisabledReason: (model: ConfigModel, key: string, tr?: ModelTranslator) =>
    fieldDisabledReason(model, key, label, tr),
});

/** The one device descriptor built into the page; the same object on every call. */
export function getDeviceModule(): DeviceModule {
  return r7350;
}

/** Every device the page is built with, in the order of the native side's table. */
export const shippedDevices: readonly DeviceModule[] = Object.freeze([r7350]);
