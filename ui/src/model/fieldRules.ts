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
import { speedAmountPattern } from './speedMask';
import { trimText, upper } from './textConventions';
import type { ConfigModel, SettingKey, ValidationIssue } from './types';

/** Why motion detection cannot be set while the schedule is on, on the device of that name. */
export function motionDisabledReason(displayName: string): string {
  return `Turn off scheduled power-on to use motion detection. Schedule has priority on ${displayName}.`;
}

const fusionDisabledReason = 'Fusion content is not used for this format.';
const logModeDisabledReason = 'Logging mode is ignored (continuous IMU recording).';
const scheduleTimesDisabledReason = 'Enable scheduled power-on to set wake time and duration.';

const isFusionFormat = (model: ConfigModel) => upper(model.Format) === 'FUSION';
/** Whether the scheduled power-on is on: the test behind the schedule priority rule and the times. */
export const isScheduleOn = (model: ConfigModel) => upper(model.Schedule) === 'ON';
const isLogModeUsed = (model: ConfigModel) =>
  !(isFusionFormat(model) && upper(model.Fusion) === 'IMU');

/** The reason a field is disabled, as a text of the device's name, or undefined while it is enabled. */
function disabledReasonOf(
  model: ConfigModel,
  key: string,
): ((displayName: string) => string) | undefined {
  switch (key) {
    case 'Fusion':
      return isFusionFormat(model) ? undefined : () => fusionDisabledReason;
    case 'LogMode':
      return isLogModeUsed(model) ? undefined : () => logModeDisabledReason;
    case 'MotionDetectionMode':
      return isScheduleOn(model) ? motionDisabledReason : undefined;
    case 'Wake':
    case 'Duration':
      return isScheduleOn(model) ? undefined : () => scheduleTimesDisabledReason;
    default:
      return undefined;
  }
}

/**
 * The reason a field is disabled, or undefined while it is enabled; `displayName` names the device in
 * the reason. Any other key is enabled.
 */
export function fieldDisabledReason(
  model: ConfigModel,
  key: string,
  displayName: string,
): string | undefined {
  return disabledReasonOf(model, key)?.(displayName);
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

/**
 * The message of a value that is not one of `allowed`. A value that differs from an allowed one only
 * in letter case is most likely a slip of the Shift key, so the message names the value meant.
 */
export function notAllowedMessage(
  message: string,
  value: string,
  allowed: readonly string[],
): string {
  const meant = allowed.find((candidate) => upper(candidate) === upper(value));
  return meant === undefined ? message : `${message} Did you mean ${meant}?`;
}

/**
 * The issues of a model, in the fixed order of the checks. Info issues never make it invalid.
 * Fusion content and the logging mode are compared as held; the other listed settings are taken in
 * any letter case, since the catalogue lists them in capitals.
 */
export function validate(model: ConfigModel): ValidationIssue[] {
  const issues: ValidationIssue[] = [];
  const error = (key: SettingKey, message: string) => issues.push({ key, level: 'error', message });
  const format = upper(model.Format);
  const scheduleOn = isScheduleOn(model);
  // A setting chosen from a list: `held` is the value as the check compares it.
  const listed = (key: SettingKey, message: string, allowed: readonly string[], held: string) => {
    if (!allowed.includes(held)) error(key, notAllowedMessage(message, model[key], allowed));
  };

  listed('TimeZone', 'Invalid time zone.', timeZoneOffsets, model.TimeZone);
  listed(
    'MotionDetectionMode',
    'Invalid motion detection mode.',
    motionModes,
    upper(model.MotionDetectionMode),
  );
  listed('Format', 'Invalid file format.', fileFormats, format);
  if (format === 'FUSION')
    listed('Fusion', 'Invalid Fusion content.', fusionContents, model.Fusion);
  if (isLogModeUsed(model)) listed('LogMode', 'Invalid logging mode.', logModes, model.LogMode);
  if (!isValidSpeedMask(model.SpeedMask)) error('SpeedMask', 'Use OFF or 1\u2013200 KM/MI.');
  listed(
    'OneTrackPerDay',
    'Invalid one-track-per-day value.',
    oneTrackValues,
    upper(model.OneTrackPerDay),
  );
  listed('Schedule', 'Invalid schedule value.', scheduleValues, upper(model.Schedule));
  if (scheduleOn && !isClockTime(model.Wake)) {
    error('Wake', 'Wake time must be HH:MM (00:00\u201323:59).');
  }
  if (scheduleOn && !isClockTime(model.Duration)) {
    error('Duration', 'Duration must be HH:MM (00:00\u201323:59).');
  }
  if (scheduleOn && upper(model.MotionDetectionMode) !== 'OFF') {
    error('MotionDetectionMode', 'Motion detection must be Off while scheduled power-on is On.');
  }
  if ((format === 'GPX' || format === 'NMEA') && model.TimeZone !== '') {
    issues.push({
      key: 'TimeZone',
      level: 'info',
      message: 'Time zone has no effect for this format.',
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
