// The configuration model of the page: settings catalogue, CONFIG.TXT reader and writer, field rules.

export type {
  ConfigModel,
  DeviceModule,
  FieldOption,
  FieldText,
  GroupId,
  IssueLevel,
  LogModeGroup,
  ParseResult,
  SettingGroup,
  SettingKey,
  SpeedMaskParts,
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
  defaultConfigText,
  defaultModel,
  fieldTexts,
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
  speedMaskModeOptions,
  speedMaskUnits,
  timeZoneOffsets,
} from './catalogue';
export { composeSpeedMask, splitSpeedMask } from './speedMask';
export {
  applySchedulePriority,
  canonicalKey,
  motionTurnedOffMessage,
  normalizeSpeedMask,
  normalizeTimeZone,
  normalizeValue,
  parseConfigText,
  serializeConfig,
} from './configText';
export {
  fieldDisabledReason,
  hasErrors,
  isClockTime,
  isFieldEnabled,
  isValidSpeedMask,
  motionDisabledReason,
  validate,
} from './fieldRules';
export { getDeviceModule } from './deviceModule';
