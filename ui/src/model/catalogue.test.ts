import { describe, expect, it } from 'vitest';
import {
  defaultModel,
  fieldTextsFor,
  fileFormats,
  fusionContents,
  getDefaultModel,
  groupIntros,
  logModeGroups,
  logModes,
  motionModes,
  oneTrackValues,
  scheduleValues,
  settingGroups,
  settingKeys,
  timeZoneOffsets,
} from './catalogue';
import { defaultConfigText, parseConfigText, serializeConfig } from './configText';
import { fieldDisabledReason, isFieldEnabled, validate } from './fieldRules';
import { getDeviceModule } from './deviceModule';
import type { ConfigModel, SettingKey } from './types';

const fieldTexts = fieldTextsFor('R-7350');

const keyOrder = [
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
];

describe('settings and groups', () => {
  it('lists the ten keys in file order, and the groups cover them in the same order', () => {
    expect(settingKeys).toEqual(keyOrder);
    expect(settingGroups.map((g) => [g.id, g.header])).toEqual([
      ['settings', '[SETTINGS]'],
      ['record', '[RECORD]'],
      ['schedule', '[SCHEDULE]'],
    ]);
    expect(settingGroups.flatMap((g) => g.keys)).toEqual(keyOrder);
    expect(Object.keys(fieldTexts)).toEqual(keyOrder);
    expect(groupIntros).toEqual({
      settings: 'Time zone and motion-related behavior.',
      record: 'What to save and how often to log points.',
      schedule: 'Unattended wake-and-run schedule.',
    });
  });

  it('has the default model and its text', () => {
    expect(Object.keys(defaultModel)).toEqual(keyOrder);
    expect(defaultModel).toEqual({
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
    // The built-in Default profile's text reads back to the defaults, with nothing to warn of, and is
    // valid: a profile the user never edited can always be written.
    expect(parseConfigText(defaultConfigText())).toEqual({ model: defaultModel, warnings: [] });
    expect(validate(parseConfigText(defaultConfigText()).model)).toEqual([]);
    expect(defaultConfigText().split('\n')).toEqual([
      '[SETTINGS]',
      'TimeZone=+00:00',
      'MotionDetectionMode=OFF',
      '',
      '[RECORD]',
      'Format=FUSION',
      'Fusion=GNSS',
      'LogMode=1Hz',
      'SpeedMask=1KM',
      'OneTrackPerDay=OFF',
      '',
      '[SCHEDULE]',
      'Schedule=OFF',
      '',
    ]);
    expect(serializeConfig(getDefaultModel())).toBe(defaultConfigText());
  });

  it('hands out independent copies of the default model and keeps the original unchangeable', () => {
    const first = getDefaultModel();
    const second = getDefaultModel();
    expect(first).not.toBe(second);
    first.Format = 'GPX';
    first.Schedule = 'ON';
    expect(second.Format).toBe('FUSION');
    expect(getDefaultModel()).toEqual(defaultModel);
    expect(Object.isFrozen(defaultModel)).toBe(true);
    expect(() => {
      (defaultModel as { Format: string }).Format = 'CSV';
    }).toThrow(TypeError);
  });
});

describe('the key and model types', () => {
  // The types are read off the catalogue's list; these lines fail the type check (npm run check) when
  // they stop refusing a key the list does not hold.
  it('refuse a misspelt key and a model that lacks or adds one', () => {
    // @ts-expect-error a key the catalogue does not list
    const misspelt: SettingKey = 'Timezone';
    const model: ConfigModel = getDefaultModel();
    // @ts-expect-error a model without Duration
    const short: ConfigModel = { ...model, Duration: undefined };
    // @ts-expect-error a model with a key the catalogue does not list
    const long: ConfigModel = { ...model, Timezone: '+00:00' };
    // @ts-expect-error reading a key the catalogue does not list
    const read = model.Timezone;
    expect([misspelt, short.Duration, long.TimeZone, read]).toEqual([
      'Timezone',
      undefined,
      '+00:00',
      undefined,
    ]);
  });
});

describe('allowed values', () => {
  it('lists the choice values in order', () => {
    expect(motionModes).toEqual(['OFF', 'L', 'M', 'H']);
    expect(fileFormats).toEqual(['FUSION', 'CSV', 'GPX', 'NMEA']);
    expect(fusionContents).toEqual(['GNSS', 'GNSS+IMU', 'IMU']);
    expect(oneTrackValues).toEqual(['OFF', 'ON']);
    expect(scheduleValues).toEqual(['OFF', 'ON']);
  });

  it('has the 42 time-zone offsets in rising order, each written with sign and two-digit hours', () => {
    expect(timeZoneOffsets).toHaveLength(42);
    expect(new Set(timeZoneOffsets).size).toBe(42);
    for (const offset of timeZoneOffsets) expect(offset).toMatch(/^[+-][0-9]{2}:[0-9]{2}$/);
    const minutes = timeZoneOffsets.map(
      (o) => (o[0] === '-' ? -1 : 1) * (Number(o.slice(1, 3)) * 60 + Number(o.slice(4))),
    );
    expect(minutes).toEqual([...minutes].sort((a, b) => a - b));
    expect([timeZoneOffsets[0], timeZoneOffsets[41]]).toEqual(['-12:00', '+14:00']);
  });

  it.each([
    ['-09:30', true],
    ['+05:45', true],
    ['+08:45', true],
    ['+12:45', true],
    ['+13:45', true],
    ['+00:00', true],
    ['-00:00', false],
    ['+14:30', false],
    ['+5:30', false],
  ])('time-zone offset %j is listed: %s', (offset, listed) => {
    expect(timeZoneOffsets.includes(offset)).toBe(listed);
  });

  it('builds the 96 logging modes in order', () => {
    expect(logModes).toHaveLength(96);
    expect(new Set(logModes).size).toBe(96);
    expect(logModes.slice(0, 14)).toEqual([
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
      '1min',
    ]);
    expect(logModes.slice(70, 73)).toEqual(['58min', '59min', '1h']);
    expect(logModes[95]).toBe('24h');
  });

  it.each(['60min', '0min', '25h', '01min', '1hz', '0h', '5M', '10S'])(
    '%j is not a logging mode',
    (mode) => {
      expect(logModes).not.toContain(mode);
    },
  );

  it('offers the logging modes in five groups that together hold each mode once', () => {
    const groups = logModeGroups();
    expect(groups.map((g) => [g.label, g.values.length])).toEqual([
      ['By update rate', 1],
      ['By distance (metric)', 5],
      ['By distance (imperial)', 5],
      ['Short time interval', 2],
      ['Long time interval', 83],
    ]);
    expect(groups.flatMap((g) => g.values)).toEqual(logModes);
    const long = groups[4]!.values;
    expect([long[0], long[58], long[59], long[82]]).toEqual(['1min', '59min', '1h', '24h']);
    expect(long).not.toContain('1Hz');
    groups[0]!.values.push('bogus');
    expect(logModeGroups()[0]!.values).toEqual(['1Hz']);
  });
});

describe('field texts', () => {
  it('gives each setting its caption, and options only to settings chosen from a list', () => {
    expect(Object.values(fieldTexts).map((t) => t.label)).toEqual([
      'Time zone',
      'Motion detection',
      'File format',
      'Fusion content',
      'Logging mode',
      'Speed mask',
      'One track per day',
      'Scheduled power-on',
      'Wake time',
      'Duration',
    ]);
    const withOptions = Object.entries(fieldTexts)
      .filter(([, t]) => t.options !== undefined)
      .map(([key]) => key);
    expect(withOptions).toEqual([
      'MotionDetectionMode',
      'Format',
      'Fusion',
      'OneTrackPerDay',
      'Schedule',
    ]);
  });

  it('offers exactly the allowed values, labelled with em dashes where given', () => {
    const values = (key: keyof typeof fieldTexts) => fieldTexts[key].options?.map((o) => o.value);
    expect(values('MotionDetectionMode')).toEqual(motionModes);
    expect(values('Format')).toEqual(fileFormats);
    expect(values('Fusion')).toEqual(fusionContents);
    expect(values('OneTrackPerDay')).toEqual(oneTrackValues);
    expect(values('Schedule')).toEqual(scheduleValues);
    expect(fieldTexts.Format.options?.map((o) => o.label)).toEqual([
      'FUSION \u2014 Veltrana fusion track',
      'CSV \u2014 spreadsheet text',
      'GPX \u2014 interchange track',
      'NMEA \u2014 raw sentences',
    ]);
    expect(fieldTexts.Fusion.options?.map((o) => o.label)).toEqual([
      'GNSS \u2014 positioning only',
      'GNSS+IMU \u2014 positioning and inertial',
      'IMU \u2014 IMU only (GNSS off)',
    ]);
    expect(fieldTexts.OneTrackPerDay.options?.map((o) => o.label)).toEqual([
      'Off \u2014 new file each power-on',
      'On \u2014 one file per day',
    ]);
    expect(fieldTexts.MotionDetectionMode.options?.map((o) => o.label)).toEqual([
      'Off (OFF)',
      'Low (L)',
      'Medium (M)',
      'High (H)',
    ]);
  });

  it('uses en dashes in ranges', () => {
    expect(fieldTexts.SpeedMask.l3).toContain('set 1\u2013200 with unit KM or MI');
    expect(fieldTexts.Wake.l3).toBe(
      'Valid range 00:00\u201323:59. Default 08:00. Values like 1:69 or 24:00 are rejected.',
    );
    expect(fieldTexts.Duration.l3).toContain('Valid range 00:00\u201323:59.');
  });
});

describe('getDeviceModule', () => {
  it('describes the R-7350 with its members in order', () => {
    const module = getDeviceModule();
    expect(getDeviceModule()).toBe(module);
    expect(Object.keys(module)).toEqual([
      'id',
      'displayName',
      'fullName',
      'volumeLabel',
      'configFileName',
      'settingGroups',
      'fieldTexts',
      'fieldTextsIn',
      'getDefaultModel',
      'getDefaultText',
      'parse',
      'serialize',
      'validate',
      'namesAnySetting',
      'isFieldEnabled',
      'fieldDisabledReason',
    ]);
    expect([
      module.id,
      module.displayName,
      module.fullName,
      module.volumeLabel,
      module.configFileName,
    ]).toEqual(['r7350', 'R-7350', 'Veltrana R-7350', 'R-7350', 'CONFIG.TXT']);
    expect(module.settingGroups).toBe(settingGroups);
    expect(module.fieldTexts).toEqual(fieldTexts);
    expect(module.getDefaultText()).toBe(defaultConfigText());
    expect(module.serialize(module.getDefaultModel())).toBe(module.getDefaultText());
  });

  it('routes to the reader, writer and field rules', () => {
    const module = getDeviceModule();
    const model = { ...module.getDefaultModel(), Format: 'CSV', TimeZone: 'x' };
    expect(module.parse('Format=gpx')).toEqual(parseConfigText('Format=gpx'));
    expect(module.serialize(model)).toBe(serializeConfig(model));
    expect(module.validate(model)).toEqual(validate(model));
    expect(module.isFieldEnabled(model, 'Fusion')).toBe(isFieldEnabled(model, 'Fusion'));
    expect(module.fieldDisabledReason(model, 'Fusion')).toBe(
      fieldDisabledReason(model, 'Fusion', 'R-7350'),
    );
  });

  it('hands out a fresh default model on every call', () => {
    const module = getDeviceModule();
    const first = module.getDefaultModel();
    first.LogMode = '5s';
    expect(module.getDefaultModel().LogMode).toBe('1Hz');
  });
});
