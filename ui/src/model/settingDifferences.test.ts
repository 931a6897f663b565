import { describe, expect, it } from 'vitest';
import { defaultConfigText } from './configText';
import { knownSettings, writtenSettings } from './configText';
import { getDefaultModel } from './catalogue';
import { differingSettings, settingsOfText, shownValue } from './settingDifferences';

describe('differingSettings', () => {
  it.each([
    { name: 'the same settings', from: { Format: 'CSV' }, to: { Format: 'CSV' }, expected: [] },
    {
      name: 'a listed choice, by its label',
      from: { Format: 'CSV' },
      to: { Format: 'GPX' },
      expected: [['File format', 'CSV — spreadsheet text', 'GPX — interchange track']],
    },
    {
      name: 'a free value, as it is',
      from: { Wake: '07:30' },
      to: { Wake: '08:00' },
      expected: [['Wake time', '07:30', '08:00']],
    },
    {
      name: 'a value that is not a listed choice, as it is',
      from: { MotionDetectionMode: 'X' },
      to: { MotionDetectionMode: 'H' },
      expected: [['Motion detection', 'X', 'High (H)']],
    },
    {
      name: 'settings only one side names (left out)',
      from: { Wake: '07:30', Format: 'CSV' },
      to: { Duration: '02:00', Format: 'CSV' },
      expected: [],
    },
    {
      name: 'several, in form order whatever the order given',
      from: { Schedule: 'ON', TimeZone: '+01:00' },
      to: { TimeZone: '+00:00', Schedule: 'OFF' },
      expected: [
        ['Time zone', '+01:00', '+00:00'],
        ['Scheduled power-on', 'On (ON)', 'Off (OFF)'],
      ],
    },
  ])('lists $name', ({ from, to, expected }) => {
    const found = differingSettings(from, to).map((d) => [d.caption, d.from, d.to]);
    expect(found).toEqual(expected);
  });

  it('says which key each difference is', () => {
    expect(differingSettings({ LogMode: '5s' }, { LogMode: '1Hz' })).toEqual([
      { key: 'LogMode', caption: 'Logging mode', from: '5s', to: '1Hz' },
    ]);
  });
});

describe('shownValue', () => {
  it.each([
    ['OneTrackPerDay', 'ON', 'On — one file per day'],
    ['Fusion', 'GNSS+IMU', 'GNSS+IMU — positioning and inertial'],
    ['SpeedMask', '20KM', '20KM'],
    ['TimeZone', '+05:45', '+05:45'],
    ['Format', '', ''],
  ] as const)('%s=%s shows as %j', (key, value, shown) => {
    expect(shownValue(key, value)).toBe(shown);
  });
});

describe('settingsOfText', () => {
  it.each([
    {
      name: 'the default text: only the settings the writer puts in it',
      text: defaultConfigText(),
      keys: [
        'TimeZone',
        'MotionDetectionMode',
        'Format',
        'Fusion',
        'LogMode',
        'SpeedMask',
        'OneTrackPerDay',
        'Schedule',
      ],
    },
    {
      name: 'a schedule that is on: its wake time and duration too',
      text: 'Schedule=on\nWake=07:00\n',
      keys: [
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
      ],
    },
    {
      name: 'a format without fusion content: no fusion content',
      text: 'Format=CSV\nFusion=IMU\n',
      keys: [
        'TimeZone',
        'MotionDetectionMode',
        'Format',
        'LogMode',
        'SpeedMask',
        'OneTrackPerDay',
        'Schedule',
      ],
    },
  ])('gives $name', ({ text, keys }) => {
    expect(Object.keys(settingsOfText(text))).toEqual(keys);
  });

  it('reads values as the page reads them, the schedule priority included', () => {
    const settings = settingsOfText('timezone = 5:30\nSchedule=ON\nMotionDetectionMode=H\n');
    expect(settings.TimeZone).toBe('+05:30');
    expect(settings.MotionDetectionMode).toBe('OFF');
    expect(settings.Wake).toBe('08:00');
  });

  it('agrees with the writer on what a model writes', () => {
    const model = { ...getDefaultModel(), Schedule: 'ON', MotionDetectionMode: 'M' };
    expect(writtenSettings(model)).toEqual({ ...model, MotionDetectionMode: 'OFF' });
  });
});

describe('knownSettings', () => {
  it.each([
    {
      name: 'nothing for a text with no setting',
      text: 'Firmware 2.4.1\nBattery 87%\n',
      known: {},
    },
    {
      name: 'only the settings named, normalised, in any letter case',
      text: '[STATUS]\nfusion = gnss + imu\nSerial=R7350-0001\nwake=7:00\n',
      known: { Fusion: 'GNSS+IMU', Wake: '7:00' },
    },
    { name: 'the last line of a key', text: 'Format=CSV\nFormat=gpx\n', known: { Format: 'GPX' } },
    // Unlike a configuration, a report that names the schedule says nothing about motion detection.
    { name: 'no setting the text does not name', text: 'Schedule=ON\n', known: { Schedule: 'ON' } },
  ])('gives $name', ({ text, known }) => {
    expect(knownSettings(text)).toEqual(known);
  });
});
