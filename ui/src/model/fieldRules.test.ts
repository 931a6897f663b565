import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { getDefaultModel, settingKeys } from './catalogue';
import {
  fieldDisabledReason,
  fieldsInError,
  hasErrors,
  isClockTime,
  isFieldEnabled,
  isValidSpeedMask,
  motionDisabledReason,
  validate,
} from './fieldRules';
import type { ConfigModel, SettingKey, ValidationIssue } from './types';

const model = (changes: Partial<ConfigModel> = {}): ConfigModel => ({
  ...getDefaultModel(),
  ...changes,
});
const error = (key: SettingKey, message: string): ValidationIssue => ({
  key,
  level: 'error',
  message,
});
const timeZoneInfo: ValidationIssue = {
  key: 'TimeZone',
  level: 'info',
  message: 'Time zone has no effect for this format.',
};

describe('validate', () => {
  it('finds nothing wrong with the default model', () => {
    expect(validate(getDefaultModel())).toEqual([]);
  });

  it.each<[string, Partial<ConfigModel>, ValidationIssue[]]>([
    [
      'an offset not in the list',
      { TimeZone: '-00:00' },
      [error('TimeZone', 'Invalid time zone.')],
    ],
    [
      'an offset with white space',
      { TimeZone: ' +01:00' },
      [error('TimeZone', 'Invalid time zone.')],
    ],
    [
      'an unknown motion mode',
      { MotionDetectionMode: 'X' },
      [error('MotionDetectionMode', 'Invalid motion detection mode.')],
    ],
    ['a lower-case motion mode', { MotionDetectionMode: 'h' }, []],
    [
      'a padded motion mode',
      { MotionDetectionMode: 'H ' },
      [error('MotionDetectionMode', 'Invalid motion detection mode.')],
    ],
    ['an unknown format', { Format: 'KML' }, [error('Format', 'Invalid file format.')]],
    ['a lower-case FUSION format', { Format: 'fusion', Fusion: 'IMU' }, []],
    [
      'Fusion in the wrong case',
      { Fusion: 'gnss' },
      [error('Fusion', 'Invalid Fusion content. Did you mean GNSS?')],
    ],
    ['a bad Fusion under CSV', { Format: 'CSV', Fusion: 'bogus' }, []],
    ['a bad LogMode under IMU-only FUSION', { Fusion: 'IMU', LogMode: 'bogus' }, []],
    [
      'LogMode "1hz"',
      { LogMode: '1hz' },
      [error('LogMode', 'Invalid logging mode. Did you mean 1Hz?')],
    ],
    [
      'a bad LogMode under CSV',
      { Format: 'CSV', LogMode: '5M' },
      [error('LogMode', 'Invalid logging mode. Did you mean 5m?')],
    ],
    [
      'a bad one-track value',
      { OneTrackPerDay: 'YES' },
      [error('OneTrackPerDay', 'Invalid one-track-per-day value.')],
    ],
    [
      'a bad schedule value',
      { Schedule: 'SOMETIMES' },
      [error('Schedule', 'Invalid schedule value.')],
    ],
    ['bad times while the schedule is off', { Wake: '99:99', Duration: '' }, []],
    ['a padded time while the schedule is on', { Schedule: 'on', Wake: ' 8:05 ' }, []],
    [
      'bad times and motion while the schedule is on',
      { Schedule: 'ON', MotionDetectionMode: 'H', Wake: '24:00', Duration: '1:69' },
      [
        error('Wake', 'Wake time must be HH:MM (00:00\u201323:59).'),
        error('Duration', 'Duration must be HH:MM (00:00\u201323:59).'),
        error(
          'MotionDetectionMode',
          'Motion detection must be Off while scheduled power-on is On.',
        ),
      ],
    ],
    [
      'an unknown motion mode while the schedule is on',
      { Schedule: 'ON', MotionDetectionMode: 'X' },
      [
        error('MotionDetectionMode', 'Invalid motion detection mode.'),
        error(
          'MotionDetectionMode',
          'Motion detection must be Off while scheduled power-on is On.',
        ),
      ],
    ],
    ['GPX with the default offset', { Format: 'GPX' }, [timeZoneInfo]],
    [
      'NMEA with a bad offset',
      { Format: 'nmea', TimeZone: 'UTC' },
      [error('TimeZone', 'Invalid time zone.'), timeZoneInfo],
    ],
    [
      'NMEA with an empty offset',
      { Format: 'NMEA', TimeZone: '' },
      [error('TimeZone', 'Invalid time zone.')],
    ],
    ['CSV with the default offset', { Format: 'CSV' }, []],
    [
      'every check failing at once',
      {
        TimeZone: 'x',
        MotionDetectionMode: 'x',
        Format: 'GPX ',
        Fusion: 'x',
        LogMode: 'x',
        SpeedMask: 'x',
        OneTrackPerDay: 'x',
        Schedule: 'x',
      },
      [
        error('TimeZone', 'Invalid time zone.'),
        error('MotionDetectionMode', 'Invalid motion detection mode.'),
        error('Format', 'Invalid file format.'),
        error('LogMode', 'Invalid logging mode.'),
        error('SpeedMask', 'Use OFF or 1\u2013200 KM/MI.'),
        error('OneTrackPerDay', 'Invalid one-track-per-day value.'),
        error('Schedule', 'Invalid schedule value.'),
      ],
    ],
    [
      'all twelve checks in order',
      {
        TimeZone: 'x',
        MotionDetectionMode: 'x',
        Format: 'GPX',
        LogMode: 'x',
        SpeedMask: 'x',
        OneTrackPerDay: 'x',
        Schedule: 'on',
        Wake: 'x',
        Duration: 'x',
      },
      [
        error('TimeZone', 'Invalid time zone.'),
        error('MotionDetectionMode', 'Invalid motion detection mode.'),
        error('LogMode', 'Invalid logging mode.'),
        error('SpeedMask', 'Use OFF or 1\u2013200 KM/MI.'),
        error('OneTrackPerDay', 'Invalid one-track-per-day value.'),
        error('Wake', 'Wake time must be HH:MM (00:00\u201323:59).'),
        error('Duration', 'Duration must be HH:MM (00:00\u201323:59).'),
        error(
          'MotionDetectionMode',
          'Motion detection must be Off while scheduled power-on is On.',
        ),
        timeZoneInfo,
      ],
    ],
  ])('reports %s', (_, changes, issues) => {
    expect(validate(model(changes))).toEqual(issues);
  });

  // Only a difference of letter case earns the hint; the rest of the message stays as it was.
  it.each<[Partial<ConfigModel>, SettingKey, string]>([
    [{ LogMode: '5S' }, 'LogMode', 'Invalid logging mode. Did you mean 5s?'],
    [{ LogMode: '12MIN' }, 'LogMode', 'Invalid logging mode. Did you mean 12min?'],
    [{ LogMode: '24H' }, 'LogMode', 'Invalid logging mode. Did you mean 24h?'],
    [{ LogMode: '5S ' }, 'LogMode', 'Invalid logging mode.'],
    [{ LogMode: '5 s' }, 'LogMode', 'Invalid logging mode.'],
    [{ LogMode: '' }, 'LogMode', 'Invalid logging mode.'],
    [{ Fusion: 'gnss+imu' }, 'Fusion', 'Invalid Fusion content. Did you mean GNSS+IMU?'],
    [{ Fusion: 'Imu' }, 'Fusion', 'Invalid Fusion content. Did you mean IMU?'],
    [{ Fusion: 'GNSS IMU' }, 'Fusion', 'Invalid Fusion content.'],
    [{ TimeZone: '+1:00' }, 'TimeZone', 'Invalid time zone.'],
    [{ Format: 'kml' }, 'Format', 'Invalid file format.'],
  ])('gives %j a %s message of %j', (changes, key, message) => {
    expect(validate(model(changes)).filter((issue) => issue.key === key)).toEqual([
      error(key, message),
    ]);
  });

  it('reports the format and Fusion checks in order when FUSION content is wrong', () => {
    const issues = validate(model({ Format: 'FUSION', Fusion: 'x', LogMode: 'x' }));
    expect(issues.map((i) => i.key)).toEqual(['Fusion', 'LogMode']);
  });

  it('does not change the model it checks, and keeps a passing clock time as written', () => {
    const m = model({ Schedule: 'ON', MotionDetectionMode: 'H', Wake: '8:05' });
    const before = { ...m };
    validate(m);
    expect(m).toEqual(before);
    expect(validate(model({ Schedule: 'ON', Wake: '8:05' }))).toEqual([]);
  });
});

describe('hasErrors', () => {
  it.each<[ValidationIssue[], boolean]>([
    [[], false],
    [[timeZoneInfo], false],
    [[timeZoneInfo, error('Wake', 'x')], true],
    [[error('Format', 'x')], true],
  ])('of %j is %s', (issues, expected) => {
    expect(hasErrors(issues)).toBe(expected);
  });
});

describe('fieldsInError', () => {
  it.each<[string, ValidationIssue[], SettingKey[]]>([
    ['nothing for info issues alone', [timeZoneInfo], []],
    // validate reports the motion conflict after the times; the form shows motion detection first.
    [
      'form order, not issue order',
      [error('Wake', 'x'), error('MotionDetectionMode', 'y'), error('Format', 'z')],
      ['MotionDetectionMode', 'Format', 'Wake'],
    ],
    [
      'a field with two errors once',
      [error('MotionDetectionMode', 'x'), timeZoneInfo, error('MotionDetectionMode', 'y')],
      ['MotionDetectionMode'],
    ],
  ])('%s', (_name, issues, expected) => {
    expect(fieldsInError(issues)).toEqual(expected);
  });

  it('lists both times of a schedule switched on with them emptied', () => {
    const issues = validate(model({ Schedule: 'ON', Wake: '', Duration: '24:00' }));
    expect(fieldsInError(issues)).toEqual(['Wake', 'Duration']);
  });
});

describe('isClockTime', () => {
  it.each([
    '0:00',
    '8:05',
    '08:05',
    '19:59',
    '23:59',
    '00:00',
    ' 8:05\u00a0',
    '\uFEFF23:00\u3000',
    '20:30',
  ])('accepts %j', (value) => {
    expect(isClockTime(value)).toBe(true);
  });

  it.each([
    '24:00',
    '1:69',
    '8:5',
    '008:00',
    '8.05',
    '08:60',
    '',
    '   ',
    '30:00',
    '8:05:00',
    '\u200b8:05',
    '8:05\u0085',
    '\uff18:05',
    '-1:00',
    '8 :05',
  ])('rejects %j', (value) => {
    expect(isClockTime(value)).toBe(false);
  });
});

describe('isValidSpeedMask', () => {
  it.each(['OFF', 'off', 'oFf', '200MI', '007Km', '1km', '1mI', '099MI'])('accepts %j', (value) => {
    expect(isValidSpeedMask(value)).toBe(true);
  });

  it.each([
    '0KM',
    '000KM',
    '201KM',
    '1000KM',
    ' 5KM',
    '5KM ',
    '5 KM',
    '5KMH',
    'KM',
    '',
    ' OFF',
    '5\u212Am',
    '-5KM',
    '5MPH',
  ])('rejects %j', (value) => {
    expect(isValidSpeedMask(value)).toBe(false);
  });
});

describe('field enablement', () => {
  const fusionReason = 'Fusion content is not used for this format.';
  const logModeReason = 'Logging mode is ignored (continuous IMU recording).';
  const scheduleReason = 'Enable scheduled power-on to set wake time and duration.';

  it.each<[string, Partial<ConfigModel>, Partial<Record<SettingKey, string>>]>([
    ['the default model', {}, { Wake: scheduleReason, Duration: scheduleReason }],
    [
      'CSV',
      { Format: 'CSV', Fusion: 'IMU' },
      { Fusion: fusionReason, Wake: scheduleReason, Duration: scheduleReason },
    ],
    [
      'IMU-only FUSION',
      { Format: 'fusion', Fusion: 'imu' },
      { LogMode: logModeReason, Wake: scheduleReason, Duration: scheduleReason },
    ],
    [
      'a schedule that is on',
      { Schedule: 'on' },
      { MotionDetectionMode: motionDisabledReason('R-7350') },
    ],
    [
      'a padded schedule value',
      { Schedule: ' ON', Format: ' FUSION' },
      { Fusion: fusionReason, Wake: scheduleReason, Duration: scheduleReason },
    ],
  ])('for %s disables exactly the expected fields, with their reasons', (_, changes, disabled) => {
    const m = model(changes);
    for (const key of settingKeys) {
      expect(fieldDisabledReason(m, key, 'R-7350')).toBe(disabled[key]);
      expect(isFieldEnabled(m, key)).toBe(disabled[key] === undefined);
    }
  });

  it('gives the motion reason its exact text', () => {
    expect(motionDisabledReason('R-7350')).toBe(
      'Turn off scheduled power-on to use motion detection. Schedule has priority on R-7350.',
    );
  });

  it('always enables the five independent fields, and any unknown key, for any model', () => {
    const anyValue = fc.oneof(
      fc.string({ maxLength: 8 }),
      fc.constantFrom('ON', 'on', 'FUSION', 'IMU', 'OFF'),
    );
    const anyModel = fc.record(
      Object.fromEntries(settingKeys.map((k) => [k, anyValue])) as Record<
        SettingKey,
        fc.Arbitrary<string>
      >,
    );
    fc.assert(
      fc.property(anyModel, (m) => {
        for (const key of [
          'TimeZone',
          'Format',
          'SpeedMask',
          'OneTrackPerDay',
          'Schedule',
          'Foo',
        ]) {
          expect(isFieldEnabled(m, key)).toBe(true);
          expect(fieldDisabledReason(m, key, 'R-7350')).toBeUndefined();
        }
        for (const key of settingKeys) {
          expect(isFieldEnabled(m, key)).toBe(fieldDisabledReason(m, key, 'R-7350') === undefined);
        }
      }),
    );
  });
});
