// How two configurations differ, setting by setting, in the words and values the form shows.

import { settingKeys } from './catalogue';
import { parseConfigText, writtenSettings } from './configText';
import { getDeviceModule } from './deviceModule';
import type { ConfigModel, SettingKey } from './types';

/** One setting whose value differs: its caption, and both values as the form shows them. */
export interface SettingDifference {
  key: SettingKey;
  caption: string;
  from: string;
  to: string;
}

/** A value as the form shows it: a listed choice by its label, anything else as it is. */
export function shownValue(key: SettingKey, value: string): string {
  return (
    getDeviceModule().fieldTexts[key].options?.find((option) => option.value === value)?.label ??
    value
  );
}

/** The settings a CONFIG.TXT text gives the logger, read as the page reads any configuration. */
export function settingsOfText(text: string): Partial<ConfigModel> {
  return writtenSettings(parseConfigText(text).model);
}

/**
 * Each setting that both sides name with different values, in form order. A setting only one side
 * names is left out: the other says nothing about it, and no difference is claimed.
 */
export function differingSettings(
  from: Partial<ConfigModel>,
  to: Partial<ConfigModel>,
): SettingDifference[] {
  return settingKeys.flatMap((key) => {
    const a = from[key];
    const b = to[key];
    if (a === undefined || b === undefined || a === b) return [];
    return [
      {
        key,
        caption: getDeviceModule().fieldTexts[key].label,
        from: shownValue(key, a),
        to: shownValue(key, b),
      },
    ];
  });
}
