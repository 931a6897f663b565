import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { allowedModel, configText, lineEnd, lineText, padding } from '../testing/configArbitraries';
import { getDefaultModel, settingKeys } from './catalogue';
import {
  defaultConfigText,
  applySchedulePriority,
  canonicalKey,
  motionTurnedOffMessage,
  namesAnySetting,
  normalizeSpeedMask,
  normalizeTimeZone,
  normalizeValue,
  parseConfigText,
  serializeConfig,
} from './configText';
import { hasErrors, validate } from './fieldRules';
import type { ConfigModel, SettingKey } from './types';

const model = (changes: Partial<ConfigModel> = {}): ConfigModel => ({
  ...getDefaultModel(),
  ...changes,
});

describe('parseConfigText', () => {
  it.each([
    ['an empty text', ''],
    ['only white space and line ends', ' \r\n\t\n\u3000\r'],
    ['only comments and headers', '; note\n# other\n[SETTINGS]\n  [RECORD]  \n[x=y]\n[]'],
  ])('reads %s as the default model without warnings', (_, text) => {
    expect(parseConfigText(text)).toEqual({ model: getDefaultModel(), warnings: [] });
  });

  it.each<[string, SettingKey, string]>([
    ['timezone = 5:30', 'TimeZone', '+05:30'],
    ['TimeZone=-0:00', 'TimeZone', '-00:00'],
    ['TimeZone=-9:30', 'TimeZone', '-09:30'],
    ['TimeZone=+1:5', 'TimeZone', '+1:5'],
    ['TimeZone=123:00', 'TimeZone', '123:00'],
    ['TimeZone=utc', 'TimeZone', 'UTC'],
    ['TimeZone=+01:00 ; Berlin', 'TimeZone', '+01:00 ; BERLIN'],
    ['TimeZone=+01:00 # x', 'TimeZone', '+01:00 # X'],
    ['TIMEZONE\t=\u00a0+14:00\u3000', 'TimeZone', '+14:00'],
    ['MotionDetectionMode=h', 'MotionDetectionMode', 'H'],
    ['format=gpx', 'Format', 'GPX'],
    ['Fusion=imu+gnss', 'Fusion', 'GNSS+IMU'],
    ['Fusion=GNSS/IMU', 'Fusion', 'GNSS+IMU'],
    ['Fusion=gnss imu', 'Fusion', 'GNSS+IMU'],
    ['Fusion=gnss', 'Fusion', 'GNSS'],
    ['Fusion=imu', 'Fusion', 'IMU'],
    ['LogMode=1HZ', 'LogMode', '1Hz'],
    ['LogMode=1hz', 'LogMode', '1Hz'],
    ['LogMode=5M', 'LogMode', '5M'],
    ['LogMode=10S', 'LogMode', '10S'],
    ['LogMode=15min', 'LogMode', '15min'],
    ['SpeedMask=20 km', 'SpeedMask', '20KM'],
    ['SpeedMask=20\u2003\u00a0Mi', 'SpeedMask', '20MI'],
    ['SpeedMask=0020km', 'SpeedMask', '0020KM'],
    ['SpeedMask=off', 'SpeedMask', 'OFF'],
    ['SpeedMask=20 kmh', 'SpeedMask', '20 KMH'],
    ['SpeedMask=km', 'SpeedMask', 'KM'],
    ['onetrackperday=on', 'OneTrackPerDay', 'ON'],
    ['Schedule=on', 'Schedule', 'ON'],
    ['Wake=7:30', 'Wake', '7:30'],
    ['Wake=7:30pm', 'Wake', '7:30PM'],
    ['Duration=', 'Duration', ''],
    ['Format=A=B', 'Format', 'A=B'],
  ])('%j stores %s as %j', (line, key, value) => {
    const result = parseConfigText(line);
    expect(result.warnings).toEqual([]);
    expect(result.model).toEqual(model({ [key]: value }));
  });

  it.each([
    ['=5', 'Ignored line: =5'],
    ['Hello', 'Ignored line: Hello'],
    ['  [SETTINGS  ', 'Ignored line: [SETTINGS'],
    ['\u00a0= x', 'Ignored line: = x'],
    ['Foo=1', 'Unknown key: Foo'],
    ['Time Zone=+01:00', 'Unknown key: Time Zone'],
    ['  fOO bar =1', 'Unknown key: fOO bar'],
    ['Format\u200b=CSV', 'Unknown key: Format\u200b'],
  ])('%j gives the warning %j and changes nothing', (line, warning) => {
    expect(parseConfigText(line)).toEqual({ model: getDefaultModel(), warnings: [warning] });
  });

  it('treats ";" and "#" as comments only at the start of a trimmed line', () => {
    const result = parseConfigText('  ; Format=CSV\n\t# Format=GPX\nFormat=NMEA;x');
    expect(result.model.Format).toBe('NMEA;X');
    expect(result.warnings).toEqual([]);
  });

  it('counts keys wherever they stand, the later line winning', () => {
    const result = parseConfigText('Format=CSV\n[SCHEDULE]\nformat=gpx\n[OTHER]\nLogMode=5s\n');
    expect(result.model).toEqual(model({ Format: 'GPX', LogMode: '5s' }));
    expect(result.warnings).toEqual([]);
  });

  it('turns motion detection off after reading a schedule, warning last', () => {
    const result = parseConfigText('Schedule=on\nFoo=1\nMotionDetectionMode=H\nHello');
    expect(result.model).toEqual(model({ Schedule: 'ON', MotionDetectionMode: 'OFF' }));
    expect(result.warnings).toEqual([
      'Unknown key: Foo',
      'Ignored line: Hello',
      motionTurnedOffMessage,
    ]);
    expect(motionTurnedOffMessage).toBe(
      'Motion detection was turned off because scheduled power-on has priority (Schedule=ON).',
    );
  });

  it('reads the same file alike with CR LF, LF or CR line ends, mixed, and a leading BOM', () => {
    const lines = [
      '[SETTINGS]',
      'TimeZone=+05:30',
      'MotionDetectionMode=L',
      'Bogus',
      '[RECORD]',
      'Format=CSV',
      'SpeedMask=20 mi',
      '',
      'Wake=7:00',
    ];
    const expected = parseConfigText(lines.join('\n'));
    expect(expected.model).toEqual(
      model({
        TimeZone: '+05:30',
        MotionDetectionMode: 'L',
        Format: 'CSV',
        SpeedMask: '20MI',
        Wake: '7:00',
      }),
    );
    expect(expected.warnings).toEqual(['Ignored line: Bogus']);
    const mixed = lines.map((l, i) => l + ['\r\n', '\r', '\n'][i % 3]).join('');
    for (const text of [
      lines.join('\r\n'),
      lines.join('\r') + '\r',
      mixed,
      '\uFEFF' + lines.join('\r\n') + '\r\n',
      '\uFEFF' + mixed,
    ]) {
      expect(parseConfigText(text)).toEqual(expected);
    }
  });

  it('removes only one leading BOM before splitting, and trims any other as white space', () => {
    expect(parseConfigText('\uFEFF\uFEFFFormat=CSV').model.Format).toBe('CSV');
    expect(parseConfigText('\uFEFF;Format=CSV').model.Format).toBe('FUSION');
  });
});

describe('reader steps', () => {
  it.each([
    ['timezone', 'TimeZone'],
    ['MOTIONDETECTIONMODE', 'MotionDetectionMode'],
    ['OneTrackPerDay', 'OneTrackPerDay'],
    ['wAKE', 'Wake'],
    ['Time Zone', undefined],
    ['', undefined],
    ['timezone ', undefined],
  ])('canonicalKey(%j) is %s', (name, key) => {
    expect(canonicalKey(name)).toBe(key);
  });

  it.each([
    ['5:30', '+05:30'],
    ['-5:30', '-05:30'],
    ['+11:45', '+11:45'],
    ['99:99', '+99:99'],
    ['-0:00', '-00:00'],
    ['+1:5', '+1:5'],
    ['++1:00', '++1:00'],
    ['\uff15:30', '\uff15:30'],
    ['gmt+1', 'GMT+1'],
  ])('normalizeTimeZone(%j) is %j', (value, expected) => {
    expect(normalizeTimeZone(value)).toBe(expected);
  });

  it.each([
    ['Off', 'OFF'],
    ['5km', '5KM'],
    ['5 \t KM', '5KM'],
    ['1000mI', '1000MI'],
    ['5\u200bkm', '5\u200bKM'],
    ['5 5km', '5 5KM'],
    ['-5km', '-5KM'],
  ])('normalizeSpeedMask(%j) is %j', (value, expected) => {
    expect(normalizeSpeedMask(value)).toBe(expected);
  });

  it('normalises each key by its own rule', () => {
    expect(normalizeValue('TimeZone', '1:00')).toBe('+01:00');
    expect(normalizeValue('Fusion', 'xgnssyimuz')).toBe('GNSS+IMU');
    expect(normalizeValue('LogMode', '5Min')).toBe('5Min');
    expect(normalizeValue('SpeedMask', '9 mi')).toBe('9MI');
    expect(normalizeValue('Duration', 'stra\u00dfe')).toBe('STRASSE');
  });

  it.each([
    [{ Schedule: 'ON', MotionDetectionMode: 'H' }, true, 'OFF'],
    [{ Schedule: 'on', MotionDetectionMode: 'l' }, true, 'OFF'],
    [{ Schedule: 'ON', MotionDetectionMode: 'off' }, false, 'off'],
    [{ Schedule: ' ON', MotionDetectionMode: 'H' }, false, 'H'],
    [{ Schedule: 'OFF', MotionDetectionMode: 'H' }, false, 'H'],
  ])('applySchedulePriority on %j changes it: %s', (changes, changed, motion) => {
    const m = model(changes);
    expect(applySchedulePriority(m)).toBe(changed);
    expect(m.MotionDetectionMode).toBe(motion);
  });
});

describe('serializeConfig', () => {
  const keyLines = (text: string) => text.split('\n').filter((l) => l.includes('='));

  it.each<[Partial<ConfigModel>, string[]]>([
    [{ Format: 'GPX', Fusion: 'IMU' }, ['Format=GPX', 'LogMode=1Hz']],
    [{ Format: 'FUSION', Fusion: 'IMU', LogMode: '5s' }, ['Format=FUSION', 'Fusion=IMU']],
    [{ Format: 'fusion', Fusion: 'imu' }, ['Format=fusion', 'Fusion=imu']],
    [
      { Format: 'FUSION', Fusion: 'GNSS+IMU', LogMode: '5s' },
      ['Format=FUSION', 'Fusion=GNSS+IMU', 'LogMode=5s'],
    ],
    [{ Format: 'bogus', Fusion: 'IMU' }, ['Format=bogus', 'LogMode=1Hz']],
  ])('writes the record section of %j with %j', (changes, record) => {
    const lines = keyLines(serializeConfig(model(changes)));
    expect(lines.slice(2, -3)).toEqual(record);
  });

  it('writes the schedule times when the schedule is on, and motion detection off, leaving the caller model as it was', () => {
    const m = model({ Schedule: 'ON', MotionDetectionMode: 'H', Wake: '7:30', Format: 'CSV' });
    const before = { ...m };
    expect(serializeConfig(m)).toBe(
      [
        '[SETTINGS]',
        'TimeZone=+00:00',
        'MotionDetectionMode=OFF',
        '',
        '[RECORD]',
        'Format=CSV',
        'LogMode=1Hz',
        'SpeedMask=1KM',
        'OneTrackPerDay=OFF',
        '',
        '[SCHEDULE]',
        'Schedule=ON',
        'Wake=7:30',
        'Duration=01:00',
        '',
      ].join('\n'),
    );
    expect(m).toEqual(before);
    expect(parseConfigText(serializeConfig(m)).warnings).toEqual([]);
  });

  it('writes values exactly as held, without trimming or case change', () => {
    const text = serializeConfig(
      model({ TimeZone: ' x ', SpeedMask: '007km', Schedule: 'on', Wake: ' 8:05\u00a0' }),
    );
    expect(keyLines(text)).toContain('TimeZone= x ');
    expect(keyLines(text)).toContain('SpeedMask=007km');
    expect(keyLines(text)).toContain('Wake= 8:05\u00a0');
  });

  it('keeps a line break inside a value from starting a line of its own', () => {
    const m = model({
      Schedule: 'ON',
      Wake: '\n08:00',
      Duration: '01:00\r\nFormat=CSV',
      Format: 'GPX\r',
    });
    const text = serializeConfig(m);
    expect(text.split('\n')).toHaveLength(15);
    expect(text).not.toContain('\r');
    const back = parseConfigText(text);
    expect(back.warnings).toEqual([]);
    expect(back.model).toMatchObject({
      Wake: '08:00',
      Duration: '01:00 FORMAT=CSV',
      Format: 'GPX',
    });
  });

  it('writes the default model as the default text', () => {
    expect(serializeConfig(getDefaultModel())).toBe(defaultConfigText());
  });
});

describe('reader properties', () => {
  it('never throws and always returns a complete model of strings, with the schedule rule holding', () => {
    fc.assert(
      fc.property(fc.oneof(configText, fc.string(), fc.string({ unit: 'binary' })), (text) => {
        const { model: m, warnings } = parseConfigText(text);
        expect(Object.keys(m)).toEqual(settingKeys);
        for (const key of settingKeys) expect(typeof m[key]).toBe('string');
        for (const w of warnings) expect(typeof w).toBe('string');
        expect(applySchedulePriority({ ...m })).toBe(false);
        const motionWarning = warnings.indexOf(motionTurnedOffMessage);
        expect(motionWarning === -1 || motionWarning === warnings.length - 1).toBe(true);
      }),
      { numRuns: 500 },
    );
  });

  it('reads a text alike whatever its line ends and with or without a BOM', () => {
    // Extra blank lines from ends such as LF CR are skipped, so they must not matter either.
    const lines = fc.array(
      lineText.filter((l) => !/[\r\n]/.test(l)),
      { maxLength: 10 },
    );
    fc.assert(
      fc.property(lines, fc.array(lineEnd, { minLength: 10, maxLength: 10 }), (ls, ends) => {
        const plain = parseConfigText(ls.join('\n'));
        const mixed = ls.map((l, i) => l + ends[i]).join('');
        expect(parseConfigText(mixed)).toEqual(plain);
        expect(parseConfigText('\uFEFF' + mixed)).toEqual(plain);
      }),
    );
  });
});

/** What reading back the written text of an allowed model must give. */
function expectedReadBack(m: ConfigModel): ConfigModel {
  const expected = { ...m };
  applySchedulePriority(expected);
  const defaults = getDefaultModel();
  if (expected.Format !== 'FUSION') expected.Fusion = defaults.Fusion;
  if (expected.Format === 'FUSION' && expected.Fusion === 'IMU')
    expected.LogMode = defaults.LogMode;
  if (expected.Schedule !== 'ON') {
    expected.Wake = defaults.Wake;
    expected.Duration = defaults.Duration;
  }
  return expected;
}

describe('read-back laws', () => {
  it('reads a written model back with the schedule rule applied and unused fields at their defaults', () => {
    fc.assert(
      fc.property(allowedModel, (m) => {
        const text = serializeConfig(m);
        const back = parseConfigText(text);
        expect(back.warnings).toEqual([]);
        expect(back.model).toEqual(expectedReadBack(m));
        expect(serializeConfig(back.model)).toBe(text);
      }),
      { numRuns: 500 },
    );
  });

  // Valid models reach further than allowed spellings: case-insensitive choices, leading zeros in
  // the speed mask, white space around clock times.
  const validModel = fc
    .tuple(
      allowedModel,
      fc.constantFrom<(s: string) => string>(
        (s) => s,
        (s) => s.toLowerCase(),
      ),
      fc.tuple(padding, padding),
      fc.tuple(padding, padding),
      fc.constantFrom('', '0', '00'),
      fc.constantFrom('\n', '\r\n', '\r', ''),
    )
    .map(([m, caseOf, [w1, w2], [d1, d2], zeros, lineBreak]) => ({
      ...m,
      MotionDetectionMode: m.Schedule === 'ON' ? 'off' : caseOf(m.MotionDetectionMode),
      Format: caseOf(m.Format),
      SpeedMask: m.SpeedMask === 'OFF' ? caseOf('OFF') : caseOf(zeros + m.SpeedMask).slice(-5),
      OneTrackPerDay: caseOf(m.OneTrackPerDay),
      Schedule: caseOf(m.Schedule),
      Wake: `${lineBreak}${w1}${m.Wake}${w2}`,
      Duration: `${d1}${m.Duration}${d2}${lineBreak}`,
    }))
    .filter((m) => !hasErrors(validate(m)));

  it('never turns a valid model into a text whose read-back validation rejects', () => {
    fc.assert(
      fc.property(validModel, (m) => {
        const back = parseConfigText(serializeConfig(m));
        expect(validate(back.model)).toEqual(validate(m).filter((i) => i.level === 'info'));
        expect(hasErrors(validate(back.model))).toBe(false);
      }),
      { numRuns: 500 },
    );
  });
});

describe('namesAnySetting', () => {
  it.each([
    { case: 'an empty file', text: '', names: false },
    { case: 'a shopping list', text: 'Eggs\nMilk = 2 litres\nbread\n', names: false },
    {
      case: 'headers and comments only',
      text: '[SETTINGS]\n; only a comment\n\n[RECORD]\n',
      names: false,
    },
    // A known key with a value the logger refuses is still a setting the file names.
    {
      case: 'a known key with a refused value',
      text: 'Shopping list\nformat = parquet\n',
      names: true,
    },
    { case: 'a key in capitals after a byte-order mark', text: '\ufeffTIMEZONE=5:30', names: true },
    { case: 'a key with an empty value', text: 'LogMode=', names: true },
  ])('$case names a setting: $names', ({ text, names }) => {
    expect(namesAnySetting(text)).toBe(names);
  });

  it('agrees with the reader: what names no setting reads as the defaults', () => {
    fc.assert(
      fc.property(configText, (text) => {
        if (!namesAnySetting(text)) expect(parseConfigText(text).model).toEqual(getDefaultModel());
      }),
    );
  });
});
