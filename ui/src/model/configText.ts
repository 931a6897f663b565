// The CONFIG.TXT text: the writer that always produces the canonical layout, and the lenient reader
// that accepts any text, keeps what it recognises and reports the rest as warnings. Both are made from a
// device's catalogue (`configTextOf`); the rest of this file is the R-7350's.

import { message } from '../i18n/message';
import { sourceTexts } from '../i18n/plainTranslator';
import { getDefaultModel, settingGroups, settingKeys } from './catalogue';
import { isFieldEnabled, isScheduleOn } from './fieldRules';
import { speedMaskUnitPattern } from './speedMask';
import { lower, splitLines, trimText, upper, whiteSpaceClassBody } from './textConventions';
import type {
  ConfigModel,
  DeviceModule,
  ModelTranslator,
  ParseResult,
  SettingKey,
  TextCatalogue,
} from './types';

/** English, marked: whoever shows it says it with `tr.known`. */
export const motionTurnedOffMessage = message(
  'Motion detection was turned off because scheduled power-on has priority (Schedule=ON).',
);

/** What the command line says of a file that names none of a device's settings. */
export function namesNoSettingMessage(
  device: Pick<DeviceModule<string>, 'displayName' | 'settingGroups'>,
  tr: ModelTranslator = sourceTexts,
): string {
  const count = device.settingGroups.reduce((sum, group) => sum + group.keys.length, 0);
  // Translators: {count} is how many settings the logger has (10), {name} its model (R-7350).
  return tr.t(
    '{count, plural, one {The file names none of the {count} {name} setting, so it is not a configuration.} other {The file names none of the {count} {name} settings, so it is not a configuration.}}',
    { count, name: device.displayName },
  );
}

/**
 * A scheduled power-on has priority over motion detection on the R-7350: with Schedule ON, motion
 * detection is set to OFF. Changes the given model in place and reports whether it did.
 */
export function applySchedulePriority(model: ConfigModel): boolean {
  if (isScheduleOn(model) && upper(model.MotionDetectionMode) !== 'OFF') {
    model.MotionDetectionMode = 'OFF';
    return true;
  }
  return false;
}

/**
 * A value is written as held, except that a line break inside it becomes a space: a line break
 * would end the key line early and turn the rest of the value into a line of its own, which the
 * logger would read as a different setting or refuse. The reader never produces such a value.
 */
function valueText(value: string): string {
  return splitLines(value).join(' ');
}

function isSkippedLine(line: string): boolean {
  return (
    line === '' ||
    line.startsWith(';') ||
    line.startsWith('#') ||
    (line.startsWith('[') && line.endsWith(']'))
  );
}

/** The reader and the writer of one device's CONFIG.TXT, and what the rest of the page asks of them. */
export interface ConfigText<Key extends string> {
  /**
   * Writes the canonical CONFIG.TXT text of a model: the sections in catalogue order, each with its
   * header and one line per written setting, separated by an empty line. Works on a copy; never
   * validates or fails.
   */
  serialize(model: ConfigModel<Key>): string;
  /**
   * Reads any text into a complete model, starting from the defaults. Never fails: lines it cannot use
   * become warnings (said by `tr`), in line order, and the warning of the settling rule comes last.
   */
  parse(text: string, tr?: ModelTranslator): ParseResult<Key>;
  /** The canonical key for a key name in any letter case, or undefined for a name that is not known. */
  canonicalKey(name: string): Key | undefined;
  /**
   * Only the settings a text names, read as CONFIG.TXT is: for a file that is not a configuration
   * (the logger's INFO.TXT), where a setting it does not name says nothing about that setting.
   */
  knownSettings(text: string): Partial<ConfigModel<Key>>;
  /**
   * Whether a text names at least one setting, as the reader reads it: a file that names none is not a
   * configuration, and reading it would give only the defaults.
   */
  namesAnySetting(text: string): boolean;
  /**
   * The settings a model puts in CONFIG.TXT, as the writer gives them: the ones the logger uses. Two
   * configurations that differ only in a setting neither writes are the same on the logger.
   */
  writtenSettings(model: ConfigModel<Key>): Partial<ConfigModel<Key>>;
}

/** The reader and the writer of the device whose catalogue this is. */
export function configTextOf<Key extends string>(catalogue: TextCatalogue<Key>): ConfigText<Key> {
  const { keys, groups, defaults, normalizeValue, isWritten, settle } = catalogue;
  const keysByLowerName: ReadonlyMap<string, Key> = new Map(keys.map((key) => [lower(key), key]));
  const canonicalKey = (name: string) => keysByLowerName.get(lower(name));

  /**
   * The settings the lines of a text set, each under its canonical key with its normalised value (a
   * later line of a key wins), and a warning for every other line that is not skipped, in line order.
   */
  function readSettingLines(text: string, tr: ModelTranslator = sourceTexts) {
    const values: Partial<ConfigModel<Key>> = {};
    const warnings: string[] = [];
    const body = text.startsWith('\uFEFF') ? text.slice(1) : text;
    for (const rawLine of splitLines(body)) {
      const line = trimText(rawLine);
      if (isSkippedLine(line)) continue;
      const equals = line.indexOf('=');
      if (equals <= 0) {
        // Translators: {line} is the line of the file as it stands.
        warnings.push(tr.t('Ignored line: {line}', { line }));
        continue;
      }
      const name = trimText(line.slice(0, equals));
      const key = canonicalKey(name);
      if (key === undefined) {
        // Translators: {name} is the key as the file writes it.
        warnings.push(tr.t('Unknown key: {name}', { name }));
        continue;
      }
      values[key] = normalizeValue(key, trimText(line.slice(equals + 1)));
    }
    return { values, warnings };
  }

  return {
    serialize(model) {
      const m: ConfigModel<Key> = { ...model };
      settle(m);
      const sections = groups.map(({ header, keys: groupKeys }) =>
        [
          header,
          ...groupKeys
            .filter((key) => isWritten(m, key))
            .map((key) => `${key}=${valueText(m[key])}`),
        ].join('\n'),
      );
      return sections.join('\n\n') + '\n';
    },
    parse(text, tr = sourceTexts) {
      const { values, warnings } = readSettingLines(text, tr);
      const model = { ...defaults(), ...values } as ConfigModel<Key>;
      const settled = settle(model, tr);
      if (settled !== undefined) warnings.push(settled);
      return { model, warnings };
    },
    canonicalKey,
    knownSettings: (text) => readSettingLines(text).values,
    namesAnySetting: (text) => Object.keys(readSettingLines(text).values).length > 0,
    writtenSettings(model) {
      const m: ConfigModel<Key> = { ...model };
      settle(m);
      const written: Partial<ConfigModel<Key>> = {};
      for (const key of keys) if (isWritten(m, key)) written[key] = m[key];
      return written;
    },
  };
}

/**
 * Whether the writer gives a setting its line. A setting that the field rules disable is left out,
 * since the logger does not use it; motion detection is the exception, as it is disabled only while
 * the schedule priority rule holds it at OFF, and the file says so.
 */
export function isWritten(model: ConfigModel, key: SettingKey): boolean {
  return key === 'MotionDetectionMode' || isFieldEnabled(model, key);
}

const timeZonePattern = /^([+-]?)([0-9]{1,2}):([0-9]{2})$/;

/** "5:30" becomes "+05:30"; anything not shaped like an offset is upper-cased. No range check. */
export function normalizeTimeZone(value: string): string {
  const match = timeZonePattern.exec(value);
  if (!match) return upper(value);
  const sign = match[1] === '-' ? '-' : '+';
  return `${sign}${match[2].padStart(2, '0')}:${match[3]}`;
}

const speedMaskPattern = new RegExp(`^([0-9]+)[${whiteSpaceClassBody}]*(${speedMaskUnitPattern})$`);

/** "20 km" becomes "20KM" (leading zeros kept); "off" becomes "OFF"; anything else is upper-cased. */
export function normalizeSpeedMask(value: string): string {
  if (upper(value) === 'OFF') return 'OFF';
  const match = speedMaskPattern.exec(value);
  if (!match) return upper(value);
  return `${match[1]}${upper(match[2])}`;
}

/** The value to store for a key, from the trimmed value the file gives. */
export function normalizeValue(key: SettingKey, value: string): string {
  switch (key) {
    case 'TimeZone':
      return normalizeTimeZone(value);
    case 'Fusion': {
      const text = upper(value);
      return text.includes('GNSS') && text.includes('IMU') ? 'GNSS+IMU' : text;
    }
    case 'LogMode':
      return lower(value) === '1hz' ? '1Hz' : value;
    case 'SpeedMask':
      return normalizeSpeedMask(value);
    case 'MotionDetectionMode':
    case 'Format':
    case 'OneTrackPerDay':
    case 'Schedule':
    case 'Wake':
    case 'Duration':
      return upper(value);
  }
}

/** The R-7350's schedule priority, as the reader and the writer settle a model with it. */
export function settleSchedulePriority(
  model: ConfigModel,
  tr: ModelTranslator = sourceTexts,
): string | undefined {
  return applySchedulePriority(model) ? tr.known(motionTurnedOffMessage) : undefined;
}

const r7350Text = configTextOf<SettingKey>({
  keys: settingKeys,
  groups: settingGroups,
  defaults: getDefaultModel,
  normalizeValue,
  isWritten,
  settle: settleSchedulePriority,
});

export const {
  serializeConfig,
  parseConfigText,
  canonicalKey,
  knownSettings,
  namesAnySetting,
  writtenSettings,
} = {
  serializeConfig: r7350Text.serialize,
  parseConfigText: r7350Text.parse,
  canonicalKey: r7350Text.canonicalKey,
  knownSettings: r7350Text.knownSettings,
  namesAnySetting: r7350Text.namesAnySetting,
  writtenSettings: r7350Text.writtenSettings,
};

/**
 * The CONFIG.TXT text of the default model: the writer's, so that the built-in Default profile is
 * always what the window would write. Made when asked for, not when the model loads: the command
 * line's check never needs it, and writing it first would make each check pay for it.
 */
export const defaultConfigText = (): string => serializeConfig(getDefaultModel());
