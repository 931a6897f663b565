// The shapes of the configuration model. Every value is a plain record or list; nothing here holds
// behaviour except the device descriptor.

import type { settingKeys } from './catalogue';

/** The ten CONFIG.TXT keys, in the order of the file and of the form, as the catalogue lists them. */
export type SettingKey = (typeof settingKeys)[number];

/**
 * The ten setting values, keyed by their CONFIG.TXT names and always all present. Values are plain
 * strings: a model may hold a value that is not allowed, and validation reports it.
 */
export type ConfigModel = { [Key in SettingKey]: string };

/** One choice of a setting picked from a fixed list. */
export interface FieldOption {
  /** The string stored in the model. */
  readonly value: string;
  /** The text shown for it. */
  readonly label: string;
}

/** The caption and help texts of one setting. */
export interface FieldText {
  readonly label: string;
  /** One-line help, always shown with the field. */
  readonly l1: string;
  /** Longer help, shown when the user asks for it. */
  readonly l3: string;
  /** Present only for settings chosen from a fixed list, in display order. */
  readonly options?: readonly FieldOption[];
}

/** A section of CONFIG.TXT and of the form. */
export type GroupId = 'settings' | 'record' | 'schedule';

export interface SettingGroup {
  readonly id: GroupId;
  /** The section header line of CONFIG.TXT, e.g. "[SETTINGS]". */
  readonly header: string;
  readonly keys: readonly SettingKey[];
}

/** A labelled group of logging modes, as the form offers them. */
export interface LogModeGroup {
  label: string;
  values: string[];
}

/** The unit of a speed-mask amount. */
export type SpeedMaskUnit = 'KM' | 'MI';

/** A speed-mask value taken apart for the form's three controls. */
export interface SpeedMaskParts {
  mode: 'OFF' | 'ON';
  /** A whole number from 1 to 200. */
  amount: number;
  unit: SpeedMaskUnit;
}

/** What reading CONFIG.TXT text gives: a complete model and the warnings, in the order they arose. */
export interface ParseResult {
  model: ConfigModel;
  warnings: string[];
}

export type IssueLevel = 'error' | 'info';

/** One finding of validation about one setting. */
export interface ValidationIssue {
  key: SettingKey;
  level: IssueLevel;
  message: string;
}

/** The page's descriptor of the one device it configures. */
export interface DeviceModule {
  readonly id: string;
  readonly displayName: string;
  readonly volumeLabel: string;
  readonly configFileName: string;
  /** The sections of CONFIG.TXT and of the form, in order, with their settings. */
  readonly settingGroups: readonly SettingGroup[];
  /** The caption and help texts of each setting. */
  readonly fieldTexts: Readonly<Record<SettingKey, FieldText>>;
  /** A new copy of the default model on every call. */
  getDefaultModel(): ConfigModel;
  getDefaultText(): string;
  parse(text: string): ParseResult;
  serialize(model: ConfigModel): string;
  validate(model: ConfigModel): ValidationIssue[];
  /** Any key that is not one of the ten counts as an always-enabled field. */
  isFieldEnabled(model: ConfigModel, key: string): boolean;
  /** The reason a field is disabled, or undefined while it is enabled. */
  fieldDisabledReason(model: ConfigModel, key: string): string | undefined;
}
