// The page's descriptor of the R-7350: the one place through which the rest of the page reaches
// the device's defaults, its CONFIG.TXT reader and writer, and its field rules.

import { fieldTexts, getDefaultModel, settingGroups } from './catalogue';
import { defaultConfigText, parseConfigText, serializeConfig } from './configText';
import { fieldDisabledReason, isFieldEnabled, validate } from './fieldRules';
import type { DeviceModule } from './types';

const r7350: DeviceModule = Object.freeze({
  id: 'r7350',
  displayName: 'R-7350',
  volumeLabel: 'R-7350',
  configFileName: 'CONFIG.TXT',
  settingGroups,
  fieldTexts,
  getDefaultModel,
  getDefaultText: () => defaultConfigText,
  parse: parseConfigText,
  serialize: serializeConfig,
  validate,
  isFieldEnabled,
  fieldDisabledReason,
});

/** The one device descriptor built into the page; the same object on every call. */
export function getDeviceModule(): DeviceModule {
  return r7350;
}
