// The catalogue of the R-7350's ten settings: keys, sections, allowed values, defaults and every
// text the settings form shows for them. Built once when the page loads and never changed; the texts
// that name the device take its name from the descriptor (deviceModule.ts).

import { message } from '../i18n/message';
import { sourceTexts } from '../i18n/plainTranslator';
import type {
  ConfigModel,
  FieldOption,
  FieldText,
  GroupId,
  LogModeGroup,
  ModelTranslator,
  SettingGroup,
  SettingKey,
  SpeedMaskUnit,
} from './types';

/** The ten keys, in the order of the file and of the form; the key and model types are read off it. */
export const settingKeys = Object.freeze([
  'TimeZone',
  'MotionDetectionMode',
  'Format',
  'Fusion',
  'LogMode',
  'SpeedMask',
  'OneTrackPerDay',
  'Schedule',
  'Wake',
  'Duration',
] as const);

export function isSettingKey(key: string): key is SettingKey {
  return (settingKeys as readonly string[]).includes(key);
}

export const timeZoneOffsets: readonly string[] = Object.freeze([
  '-12:00',
  '-11:00',
  '-10:00',
  '-09:30',
  '-09:00',
  '-08:00',
  '-07:00',
  '-06:00',
  '-05:00',
  '-04:30',
  '-04:00',
  '-03:30',
  '-03:00',
  '-02:30',
  '-02:00',
  '-01:00',
  '+00:00',
  '+01:00',
  '+02:00',
  '+03:00',
  '+03:30',
  '+04:00',
  '+04:30',
  '+05:00',
  '+05:30',
  '+05:45',
  '+06:00',
  '+06:30',
  '+07:00',
  '+08:00',
  '+08:45',
  '+09:00',
  '+09:30',
  '+10:00',
  '+10:30',
  '+11:00',
  '+11:30',
  '+12:00',
  '+12:45',
  '+13:00',
  '+13:45',
  '+14:00',
]);

/** A list of choices, each a value with the text shown for it, frozen with its entries. */
function choices(
  pairs: readonly (readonly [value: string, label: string])[],
): readonly FieldOption[] {
  return Object.freeze(pairs.map(([value, label]) => Object.freeze({ value, label })));
}

function valuesOf(options: readonly FieldOption[]): readonly string[] {
  return Object.freeze(options.map((option) => option.value));
}

/** The same choices with their labels said by `tr`. */
export function choicesIn(
  options: readonly FieldOption[],
  tr: ModelTranslator,
): readonly FieldOption[] {
  if (tr === sourceTexts) return options;
  return choices(options.map(({ value, label }) => [value, tr.known(label)]));
}

// The settings chosen from a fixed list: each allowed value is written once, with its label, and the
// lists of allowed values are read off these choices. The labels are English, marked for the
// catalogues; whoever shows them in another language takes them through choicesIn.
const motionModeChoices = choices([
  ['OFF', message('Off (OFF)')],
  ['L', message('Low (L)')],
  ['M', message('Medium (M)')],
  ['H', message('High (H)')],
]);
const fileFormatChoices = choices([
  ['FUSION', message('FUSION \u2014 Veltrana fusion track')],
  ['CSV', message('CSV \u2014 spreadsheet text')],
  ['GPX', message('GPX \u2014 interchange track')],
  ['NMEA', message('NMEA \u2014 raw sentences')],
]);
const fusionContentChoices = choices([
  ['GNSS', message('GNSS \u2014 positioning only')],
  ['GNSS+IMU', message('GNSS+IMU \u2014 positioning and inertial')],
  ['IMU', message('IMU \u2014 IMU only (GNSS off)')],
]);
const oneTrackChoices = choices([
  ['OFF', message('Off \u2014 new file each power-on')],
  ['ON', message('On \u2014 one file per day')],
]);
const scheduleChoices = choices([
  ['OFF', message('Off (OFF)')],
  ['ON', message('On (ON)')],
]);

export const motionModes = valuesOf(motionModeChoices);
export const fileFormats = valuesOf(fileFormatChoices);
export const fusionContents = valuesOf(fusionContentChoices);
export const oneTrackValues = valuesOf(oneTrackChoices);
export const scheduleValues = valuesOf(scheduleChoices);

const fixedLogModes = [
  '1Hz',
  '5m',
  '10m',
  '20m',
  '50m',
  '100m',
  '20ft',
  '50ft',
  '100ft',
  '200ft',
  '500ft',
  '5s',
  '10s',
] as const;

function buildLogModes(): string[] {
  const modes: string[] = [...fixedLogModes];
  for (let minutes = 1; minutes <= 59; minutes++) modes.push(`${minutes}min`);
  for (let hours = 1; hours <= 24; hours++) modes.push(`${hours}h`);
  return modes;
}

/** The 96 allowed logging modes; letter case is part of the value. */
export const logModes: readonly string[] = Object.freeze(buildLogModes());

/**
 * The logging modes in the five labelled groups the form offers, the labels said by `tr`; a fresh list
 * on every call.
 */
export function logModeGroups(tr: ModelTranslator = sourceTexts): LogModeGroup[] {
  return [
    { label: tr.t('By update rate'), values: ['1Hz'] },
    { label: tr.t('By distance (metric)'), values: ['5m', '10m', '20m', '50m', '100m'] },
    { label: tr.t('By distance (imperial)'), values: ['20ft', '50ft', '100ft', '200ft', '500ft'] },
    { label: tr.t('Short time interval'), values: ['5s', '10s'] },
    {
      label: tr.t('Long time interval'),
      values: logModes.filter((mode) => mode.endsWith('min') || mode.endsWith('h')),
    },
  ];
}

export const settingGroups: readonly SettingGroup[] = Object.freeze([
  Object.freeze({
    id: 'settings',
    header: '[SETTINGS]',
    keys: Object.freeze(['TimeZone', 'MotionDetectionMode'] as const),
  }),
  Object.freeze({
    id: 'record',
    header: '[RECORD]',
    keys: Object.freeze(['Format', 'Fusion', 'LogMode', 'SpeedMask', 'OneTrackPerDay'] as const),
  }),
  Object.freeze({
    id: 'schedule',
    header: '[SCHEDULE]',
    keys: Object.freeze(['Schedule', 'Wake', 'Duration'] as const),
  }),
]);

/** The line under each section's header in the form: English, marked; shown through `tr.known`. */
export const groupIntros: Readonly<Record<GroupId, string>> = Object.freeze({
  settings: message('Time zone and motion-related behavior.'),
  record: message('What to save and how often to log points.'),
  schedule: message('Unattended wake-and-run schedule.'),
});

/** The texts of one setting, frozen; its choices come frozen already. */
function field(text: FieldText): FieldText {
  return Object.freeze({ ...text });
}

/**
 * The caption and help texts of each setting, naming the device as `displayName`, said by `tr`
 * (English unless given).
 */
export function fieldTextsFor(
  displayName: string,
  tr: ModelTranslator = sourceTexts,
): Readonly<Record<SettingKey, FieldText>> {
  return Object.freeze({
    TimeZone: field({
      label: tr.t('Time zone'),
      l1: tr.t('Time zone for track timestamps. Applies to FUSION and CSV only.'),
      l3: tr.t(
        'UTC offsets from -12:00 to +14:00 (including half/quarter hours). Ignored for GPX and NMEA.',
      ),
    }),
    MotionDetectionMode: field({
      label: tr.t('Motion detection'),
      l1: tr.t('Sensitivity for motion-aware recording behavior.'),
      // Translators: {name} is the logger's model, R-7350.
      l3: tr.t(
        'Off disables motion detection. L/M/H set low/medium/high sensitivity. Cannot be used together with scheduled power-on (Schedule=ON has priority on {name}). Exact power-saving behavior depends on firmware.',
        { name: displayName },
      ),
      options: choicesIn(motionModeChoices, tr),
    }),
    Format: field({
      label: tr.t('File format'),
      l1: tr.t('File format used when the device saves tracks.'),
      l3: tr.t(
        'FUSION is Veltrana fusion track and works with Fusion content. CSV suits spreadsheets. GPX is for interchange. NMEA stores raw sentences.',
      ),
      options: choicesIn(fileFormatChoices, tr),
    }),
    Fusion: field({
      label: tr.t('Fusion content'),
      l1: tr.t('What to record in FUSION format: GNSS, IMU, or both.'),
      l3: tr.t(
        'IMU-only is continuous and ignores Logging mode. Not used when Format is not FUSION.',
      ),
      options: choicesIn(fusionContentChoices, tr),
    }),
    LogMode: field({
      label: tr.t('Logging mode'),
      l1: tr.t('When to write a point: by rate, distance, or time.'),
      l3: tr.t(
        'Use 1Hz for dense tracks. Distance modes thin points by travel. Long intervals (>=1 min) reduce file size for patrols.',
      ),
    }),
    SpeedMask: field({
      label: tr.t('Speed mask'),
      l1: tr.t('Ignore movement below this speed (or Off).'),
      l3: tr.t(
        'OFF disables the speed gate. Otherwise set 1\u2013200 with unit KM or MI (per device docs). Useful for vehicles to skip parking noise.',
      ),
    }),
    OneTrackPerDay: field({
      label: tr.t('One track per day'),
      l1: tr.t('One file per day vs a new file each power-on.'),
      l3: tr.t('OFF creates a new file each power-on. ON merges the same day into one track/file.'),
      options: choicesIn(oneTrackChoices, tr),
    }),
    Schedule: field({
      label: tr.t('Scheduled power-on'),
      l1: tr.t('Wake and run automatically on a daily schedule.'),
      l3: tr.t(
        'When On, set wake time and duration below. Useful for unattended daily patrols. Enabling Schedule turns off motion detection (hardware priority).',
      ),
      options: choicesIn(scheduleChoices, tr),
    }),
    Wake: field({
      label: tr.t('Wake time'),
      l1: tr.t('Time of day to wake the device (24-hour).'),
      l3: tr.t(
        'Valid range 00:00\u201323:59. Default 08:00. Values like 1:69 or 24:00 are rejected.',
      ),
    }),
    Duration: field({
      label: tr.t('Duration'),
      l1: tr.t('How long to keep working after wake.'),
      l3: tr.t(
        'Valid range 00:00\u201323:59. Vendor default is 01:00. Used only when scheduled power-on is On.',
      ),
    }),
  });
}

/** The choices of the speed-mask mode control, with their labels. */
export const speedMaskModeOptions: readonly FieldOption[] = choices([
  ['OFF', message('Off (OFF)')],
  ['ON', message('On \u2014 set threshold')],
]);

/** The units a speed mask is given in, in the order the unit control offers them, each shown as itself. */
export const speedMaskUnits: readonly SpeedMaskUnit[] = Object.freeze(['KM', 'MI'] as const);

/** The whole amounts a speed mask may hold, both ends included. */
export const speedMaskAmountRange = Object.freeze({ min: 1, max: 200 });

/** The default settings. Frozen: it is only ever copied, through getDefaultModel. */
export const defaultModel: Readonly<ConfigModel> = Object.freeze({
  TimeZone: '+00:00',
  MotionDetectionMode: 'OFF',
  Format: 'FUSION',
  Fusion: 'GNSS',
  LogMode: '1Hz',
  SpeedMask: '1KM',
  OneTrackPerDay: 'OFF',
  Schedule: 'OFF',
  Wake: '08:00',
  Duration: '01:00',
});

/** A new copy of the default model on every call. */
export function getDefaultModel(): ConfigModel {
  return { ...defaultModel };
}
