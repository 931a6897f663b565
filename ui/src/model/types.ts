// The shapes of the configuration model. Every value is a plain record or list; nothing here holds
// behaviour except the device descriptor.

import type { settingKeys } from './catalogue';

/** The ten CONFIG.TXT keys, in the order of the file and of the form, as the catalogue lists them. */
export type SettingKey = (typeof settingKeys)[number];

/**
 * The setting values, keyed by their CONFIG.TXT names and always all present. Values are plain
 * strings: a model may hold a value that is not allowed, and validation reports it. `Key` is the keys of
 * one device's catalogue; the R-7350's unless said.
 */
export type ConfigModel<Key extends string = SettingKey> = { [K in Key]: string };

/** What a message's placeholders take. */
export type MessageValues = Readonly<Record<string, string | number>>;

/**
 * What the model asks of a translator to say its texts in the user's language (the page's and the
 * command line's translators both are one). Ids are the English texts, ICU MessageFormat.
 */
export interface ModelTranslator {
  /** The message `id` in the chosen language, its placeholders filled from `values`. */
  t(id: string, values?: MessageValues): string;
  /** A text that `message()` marked where it was written, and that comes here as a value. */
  known(id: string, values?: MessageValues): string;
}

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

export interface SettingGroup<Key extends string = SettingKey> {
  readonly id: GroupId;
  /** The section header line of CONFIG.TXT, e.g. "[SETTINGS]". */
  readonly header: string;
  readonly keys: readonly Key[];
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
export interface ParseResult<Key extends string = SettingKey> {
  model: ConfigModel<Key>;
  warnings: string[];
}

export type IssueLevel = 'error' | 'info';

/** One finding of validation about one setting. */
export interface ValidationIssue<Key extends string = SettingKey> {
  key: Key;
  level: IssueLevel;
  message: string;
}

/**
 * What the reader and the writer need of a device's catalogue: its keys, its sections, its defaults,
 * how a value read from the file is stored, which settings get a line, and the rule that settles a
 * model before it is written or after it is read.
 */
export interface TextCatalogue<Key extends string> {
  readonly keys: readonly Key[];
  readonly groups: readonly SettingGroup<Key>[];
  /** A new copy of the default model on every call. */
  defaults(): ConfigModel<Key>;
  /** The value to store for a key, from the trimmed value the file gives. */
  normalizeValue(key: Key, value: string): string;
  /** Whether the writer gives a setting of this model its line. */
  isWritten(model: ConfigModel<Key>, key: Key): boolean;
  /**
   * Changes the model in place where a rule of the device overrides a setting; the warning when it did,
   * said by `tr`.
   */
  settle(model: ConfigModel<Key>, tr?: ModelTranslator): string | undefined;
}

/** How the page's texts name a device: "R-7350", and with its maker, "Veltrana R-7350". */
export interface DeviceNames {
  readonly displayName: string;
  /** The name with its maker, as the window's title gives it. */
  readonly fullName: string;
  /** The label of the file system the logger's drive mounts under. */
  readonly volumeLabel: string;
}

/** The page's descriptor of one device model; `Key` is the keys of its catalogue. */
export interface DeviceModule<Key extends string = SettingKey> extends DeviceNames {
  readonly id: string;
  readonly configFileName: string;
  /** The sections of CONFIG.TXT and of the form, in order, with their settings. */
  readonly settingGroups: readonly SettingGroup<Key>[];
  /** The caption and help texts of each setting, in English. */
  readonly fieldTexts: Readonly<Record<Key, FieldText>>;
  /** The same in `tr`'s language. */
  fieldTextsIn(tr: ModelTranslator): Readonly<Record<Key, FieldText>>;
  /** A new copy of the default model on every call. */
  getDefaultModel(): ConfigModel<Key>;
  getDefaultText(): string;
  /** Reads a text; its warnings said by `tr` (English unless given). */
  parse(text: string, tr?: ModelTranslator): ParseResult<Key>;
  serialize(model: ConfigModel<Key>): string;
  /** The issues of a model, their messages said by `tr` (English unless given). */
  validate(model: ConfigModel<Key>, tr?: ModelTranslator): ValidationIssue<Key>[];
  /** Whether a text names at least one of the device's settings: one that names none is no configuration. */
  namesAnySetting(text: string): boolean;
  /** Any key that is not one of the device's counts as an always-enabled field. */
  isFieldEnabled(model: ConfigModel<Key>, key: string): boolean;
  /** The reason a field is disabled, said by `tr` (English unless given), or undefined while enabled. */
  fieldDisabledReason(
    model: ConfigModel<Key>,
    key: string,
    tr?: ModelTranslator,
  ): string | undefined;
}
