// How two configurations differ, setting by setting, in the words and values the form shows.

import { sourceTexts } from '../i18n/plainTranslator';
import { settingKeys } from './catalogue';
import { parseConfigText, writtenSettings } from './configText';
import { getDeviceModule } from './deviceModule';
import type { ConfigModel, FieldText, ModelTranslator, SettingKey } from './types';

/** One setting whose value differs: its caption, and both values as the form shows them. */
export interface SettingDifference {
  key: SettingKey;
  caption: string;
  from: string;
  to: string;
}

type FieldTexts = Readonly<Record<SettingKey, FieldText>>;

/** The settings' texts said by `tr`: the English ones made once where it speaks the source. */
function fieldTextsIn(tr: ModelTranslator): FieldTexts {
  const device = getDeviceModule();
  return tr === sourceTexts ? device.fieldTexts : device.fieldTextsIn(tr);
}

/**
 * A value as the form shows it: a listed choice by its label (in the language of `texts`), anything
 * else as it is.
 */
export function shownValue(
  key: SettingKey,
  value: string,
  texts: FieldTexts = getDeviceModule().fieldTexts,
): string {
  return texts[key].options?.find((option) => option.value === value)?.label ?? value;
}

/** The settings a CONFIG.TXT text gives the logger, read as the page reads any configuration. */
export function settingsOfText(text: string): Partial<ConfigModel> {
  return writtenSettings(parseConfigText(text).model);
}

/**
 * Each setting that both sides name with different values, in form order, its caption and values said
 * by `tr` (English unless given). A setting only one side names is left out: the other says nothing
 * about it, and no difference is claimed.
 */
export function differingSettings(
  from: Partial<ConfigModel>,
  to: Partial<ConfigModel>,
  tr: ModelTranslator = sourceTexts,
): SettingDifference[] {
  const keys = settingKeys.filter(
    (key) => from[key] !== undefined && to[key] !== undefined && from[key] !== to[key],
  );
  if (keys.length === 0) return [];
  const texts = fieldTextsIn(tr);
  return keys.map((key) => ({
    key,
    caption: texts[key].label,
    from: shownValue(key, from[key]!, texts),
    to: shownValue(key, to[key]!, texts),
  }));
}
