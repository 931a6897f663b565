// Which settings the user can edit for a given model, why a setting is not editable, and which
// values the logger would refuse. Pure functions of the model.

import {
  fileFormats,
  fusionContents,
  logModes,
  motionModes,
  oneTrackValues,
  scheduleValues,
  settingKeys,
  speedMaskAmountRange,
  timeZoneOffsets,
} from './catalogue';
import { message } from '../i18n/message';
import { sourceTexts } from '../i18n/plainTranslator';
import { speedAmountPattern } from './speedMask';
import { trimText, upper } from './textConventions';
import type { ConfigModel, ModelTranslator, SettingKey, ValidationIssue } from './types';

/** Why motion detection cannot be set while the schedule is on, on the device of that name. */
export function motionDisabledReason(
  displayName: string,
  tr: ModelTranslator = sourceTexts,
): string {
  // Translators: {name} is the logger's model, R-7350.
  return tr.t(
    'Turn off scheduled power-on to use motion detection. Schedule has priority on {name}.',
    { name: displayName },
  );
}

const fusionDisabledReason = (_: string, tr: ModelTranslator) =>
  tr.t('Fusion content is not used for this format.');
const logModeDisabledReason = (_: string, tr: ModelTranslator) =>
  tr.t('Logging mode is ignored (continuous IMU recording).');
const scheduleTimesDisabledReason = (_: string, tr: ModelTranslator) =>
  tr.t('Enable scheduled power-on to set wake time and duration.');

const isFusionFormat = (model: ConfigModel) => upper(model.Format) === 'FUSION';
/** Whether the scheduled power-on is on: the test behind the schedule priority rule and the times. */
export const isScheduleOn = (model: ConfigModel) => upper(model.Schedule) === 'ON';
const isLogModeUsed = (model: ConfigModel) =>
  !(isFusionFormat(model) && upper(model.Fusion) === 'IMU');

/** The reason a field is disabled, as a text of the device's name, or undefined while it is enabled. */
function disabledReasonOf(
  model: ConfigModel,
  key: string,
): ((displayName: string, tr: ModelTranslator) => string) | undefined {
  switch (key) {
    case 'Fusion':
      return isFusionFormat(model) ? undefined : fusionDisabledReason;
    case 'LogMode':
      return isLogModeUsed(model) ? undefined : logModeDisabledReason;
    case 'MotionDetectionMode':
      return isScheduleOn(model) ? motionDisabledReason : undefined;
    case 'Wake':
    case 'Duration':
      return isScheduleOn(model) ? undefined : scheduleTimesDisabledReason;
    default:
      return undefined;
  }
}

/**
 * The reason a field is disabled, said by `tr`, or undefined while it is enabled; `displayName` names
 * the device in the reason. Any other key is enabled.
 */
export function fieldDisabledReason(
  model: ConfigModel,
  key: string,
  displayName: string,
  tr: ModelTranslator = sourceTexts,
): string | undefined {
  return disabledReasonOf(model, key)?.(displayName, tr);
}

export function isFieldEnabled(model: ConfigModel, key: string): boolean {
  return disabledReasonOf(model, key) === undefined;
}

const clockTimePattern = /^([0-9]|[01][0-9]|2[0-3]):[0-5][0-9]$/;

/** H:MM or HH:MM from 00:00 to 23:59, after trimming; the value itself is never rewritten. */
export function isClockTime(value: string): boolean {
  return clockTimePattern.test(trimText(value));
}

/** "OFF" in any case, or 1 to 200 (one to three digits) followed by KM or MI in any case. */
export function isValidSpeedMask(value: string): boolean {
  if (upper(value) === 'OFF') return true;
  const match = speedAmountPattern.exec(value);
  if (!match) return false;
  const amount = Number.parseInt(match[1], 10);
  return amount >= speedMaskAmountRange.min && amount <= speedMaskAmountRange.max;
}

type ListedKey =
  | 'TimeZone'
  | 'MotionDetectionMode'
  | 'Format'
  | 'Fusion'
  | 'LogMode'
  | 'OneTrackPerDay'
  | 'Schedule';

/**
 * Why a value of a setting chosen from a list is refused: alone, and naming the allowed value `meant`
 * (each one sentence, for the catalogues).
 */
const refusals: Readonly<Record<ListedKey, readonly [string, string]>> = {
  // Translators: {meant} is an allowed value, as CONFIG.TXT writes it.
  TimeZone: [message('Invalid time zone.'), message('Invalid time zone. Did you mean {meant}?')],
  // Translators: {meant} is an allowed value, as CONFIG.TXT writes it.
  MotionDetectionMode: [
    message('Invalid motion detection mode.'),
    message('Invalid motion detection mode. Did you mean {meant}?'),
  ],
  // Translators: {meant} is an allowed value, as CONFIG.TXT writes it.
  Format: [message('Invalid file format.'), message('Invalid file format. Did you mean {meant}?')],
  // Translators: {meant} is an allowed value, as CONFIG.TXT writes it.
  Fusion: [
    message('Invalid Fusion content.'),
    message('Invalid Fusion content. Did you mean {meant}?'),
  ],
  // Translators: {meant} is an allowed value, as CONFIG.TXT writes it.
  LogMode: [
    message('Invalid logging mode.'),
    message('Invalid logging mode. Did you mean {meant}?'),
  ],
  // Translators: {meant} is an allowed value, as CONFIG.TXT writes it.
  OneTrackPerDay: [
    message('Invalid one-track-per-day value.'),
    message('Invalid one-track-per-day value. Did you mean {meant}?'),
  ],
  // Translators: {meant} is an allowed value, as CONFIG.TXT writes it.
  Schedule: [
    message('Invalid schedule value.'),
    message('Invalid schedule value. Did you mean {meant}?'),
  ],
};

/**
 * The issues of a model, in the fixed order of the checks. Info issues never make it invalid.
 * Fusion content and the logging mode are compared as held; the other listed settings are taken in
 * any letter case, since the catalogue lists them in capitals.
 */
export function validate(model: ConfigModel, tr: ModelTranslator = sourceTexts): ValidationIssue[] {
  const issues: ValidationIssue[] = [];
  const error = (key: SettingKey, message: string) => issues.push({ key, level: 'error', message });
  const format = upper(model.Format);
  const scheduleOn = isScheduleOn(model);
  // A setting chosen from a list: `held` is the value as the check compares it. A value that differs
  // from an allowed one only in letter case is most likely a slip of the Shift key, so the refusal
  // names the value meant then.
  const listed = (key: ListedKey, allowed: readonly string[], held: string) => {
    if (allowed.includes(held)) return;
    const meant = allowed.find((candidate) => upper(candidate) === upper(model[key]));
    const [plain, withMeant] = refusals[key];
    error(key, meant === undefined ? tr.known(plain) : tr.known(withMeant, { meant }));
  };

  listed('TimeZone', timeZoneOffsets, model.TimeZone);
  listed('MotionDetectionMode', motionModes, upper(model.MotionDetectionMode));
  listed('Format', fileFormats, format);
  if (format === 'FUSION') listed('Fusion', fusionContents, model.Fusion);
  if (isLogModeUsed(model)) listed('LogMode', logModes, model.LogMode);
  if (!isValidSpeedMask(model.SpeedMask)) error('SpeedMask', tr.t('Use OFF or 1\u2013200 KM/MI.'));
  listed('OneTrackPerDay', oneTrackValues, upper(model.OneTrackPerDay));
  listed('Schedule', scheduleValues, upper(model.Schedule));
  if (scheduleOn && !isClockTime(model.Wake)) {
    error('Wake', tr.t('Wake time must be HH:MM (00:00\u201323:59).'));
  }
  if (scheduleOn && !isClockTime(model.Duration)) {
    error('Duration', tr.t('Duration must be HH:MM (00:00\u201323:59).'));
  }
  if (scheduleOn && upper(model.MotionDetectionMode) !== 'OFF') {
    error(
      'MotionDetectionMode',
      tr.t('Motion detection must be Off while scheduled power-on is On.'),
    );
  }
  if ((format === 'GPX' || format === 'NMEA') && model.TimeZone !== '') {
    issues.push({
      key: 'TimeZone',
      level: 'info',
      message: tr.t('Time zone has no effect for this format.'),
    });
  }
  return issues;
}

/** True when at least one issue is an error; info issues never count. */
export function hasErrors(issues: readonly ValidationIssue<string>[]): boolean {
  return issues.some((issue) => issue.level === 'error');
}

/** The settings that have an error, each once, in the order the form shows them. */
export function fieldsInError(issues: readonly ValidationIssue[]): SettingKey[] {
  return settingKeys.filter((key) =>
    issues.some((issue) => issue.key === key && issue.level === 'error'),
  );
}
