// The configuration model of the page: settings catalogue, CONFIG.TXT reader and writer, field rules.

export type { FieldChange } from './fieldChange';
export type { DriveVerdict } from './verdict';
export type {
  ConfigModel,
  DeviceModule,
  DeviceNames,
  FieldOption,
  FieldText,
  GroupId,
  IssueLevel,
  LogModeGroup,
  MessageValues,
  ModelTranslator,
  ParseResult,
  SettingGroup,
  SettingKey,
  SpeedMaskParts,
  SpeedMaskUnit,
  TextCatalogue,
  ValidationIssue,
} from './types';
export {
  isAsciiDigit,
  isWhiteSpace,
  lower,
  trimText,
  upper,
  whiteSpaceClassBody,
  whiteSpaceCodePoints,
} from './textConventions';
export {
  choicesIn,
  defaultModel,
  fieldTextsFor,
  fileFormats,
  fusionContents,
  getDefaultModel,
  groupIntros,
  isSettingKey,
  logModeGroups,
  logModes,
  motionModes,
  oneTrackValues,
  scheduleValues,
  settingGroups,
  settingKeys,
  speedMaskAmountRange,
  speedMaskModeOptions,
  speedMaskUnits,
  timeZoneOffsets,
} from './catalogue';
export { composeSpeedMask, splitSpeedMask } from './speedMask';
export { applyFieldChange } from './fieldChange';
export {
  applySchedulePriority,
  canonicalKey,
  configTextOf,
  defaultConfigText,
  isWritten,
  knownSettings,
  motionTurnedOffMessage,
  namesAnySetting,
  namesNoSettingMessage,
  normalizeSpeedMask,
  normalizeTimeZone,
  normalizeValue,
  parseConfigText,
  serializeConfig,
  settleSchedulePriority,
  writtenSettings,
  type ConfigText,
} from './configText';
export {
  differingSettings,
  settingsOfText,
  shownValue,
  type SettingDifference,
} from './settingDifferences';
export {
  fieldDisabledReason,
  fieldsInError,
  hasErrors,
  isClockTime,
  isFieldEnabled,
  isValidSpeedMask,
  motionDisabledReason,
  validate,
} from './fieldRules';
export {
  awakeSpans,
  clockMinutes,
  minutesPerDay,
  scheduleDay,
  type AwakeSpan,
  type ScheduleDay,
} from './scheduleSpans';
export { getDeviceModule, shippedDevices } from './deviceModule';
