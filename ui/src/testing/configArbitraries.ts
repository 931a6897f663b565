// Texts and models for property tests of the CONFIG.TXT reader and writer, shared by the model's own
// tests and the command line's proof that it reads and writes exactly as the page does.
import fc from 'fast-check';
import {
  fileFormats,
  fusionContents,
  logModes,
  motionModes,
  oneTrackValues,
  scheduleValues,
  settingKeys,
  timeZoneOffsets,
} from '../model/catalogue';
import { whiteSpaceCodePoints } from '../model/textConventions';
import type { ConfigModel } from '../model/types';

// Values a person might put in a file: mostly near-misses of allowed values and key names.
const whiteSpaceChar = fc.constantFrom(
  ...whiteSpaceCodePoints.map((cp) => String.fromCharCode(cp)),
);
export const padding = fc
  .array(fc.oneof(whiteSpaceChar, fc.constantFrom('\u0085', '\u200b')), {
    maxLength: 3,
  })
  .map((chars) => chars.join(''));
const keyName = fc.oneof(
  fc.constantFrom(...settingKeys),
  fc.constantFrom(...settingKeys).map((k) => k.toLowerCase()),
  fc.constantFrom('Foo', 'Time Zone', '', '[x', 'Format\u200b', 'Schedule '),
  fc.string({ maxLength: 8 }),
);
const valueText = fc.oneof(
  fc.constantFrom(...timeZoneOffsets, ...logModes, ...fusionContents, ...fileFormats),
  fc.constantFrom(
    'on',
    'off',
    'H',
    '5:30',
    '20 km',
    '0020mi',
    'gnss imu',
    '1HZ',
    '=',
    'a=b=c',
    '24:00',
  ),
  fc.string({ maxLength: 10 }),
  fc.string({ unit: 'grapheme', maxLength: 6 }),
);
export const lineText = fc.oneof(
  fc
    .tuple(padding, keyName, padding, padding, valueText, padding)
    .map(([a, k, b, c, v, d]) => `${a}${k}${b}=${c}${v}${d}`),
  fc.constantFrom('[SETTINGS]', '[RECORD]', '[SCHEDULE', '; c', '# c', '=5', 'Hello', ''),
  fc.string({ maxLength: 12 }),
);
export const lineEnd = fc.constantFrom('\n', '\r\n', '\r', '\n\r', '\r\r\n');
export const configText = fc
  .tuple(
    fc.boolean(),
    fc.array(fc.tuple(lineText, lineEnd), { maxLength: 15 }),
    fc.oneof(fc.constant(''), fc.string({ maxLength: 6 })),
  )
  .map(
    ([bom, lines, tail]) => (bom ? '\uFEFF' : '') + lines.map(([l, e]) => l + e).join('') + tail,
  );

// Models the form can produce: every value spelled as in the lists, any Wake/Duration text.
export const allowedModel: fc.Arbitrary<ConfigModel> = fc.record({
  TimeZone: fc.constantFrom(...timeZoneOffsets),
  MotionDetectionMode: fc.constantFrom(...motionModes),
  Format: fc.constantFrom(...fileFormats),
  Fusion: fc.constantFrom(...fusionContents),
  LogMode: fc.constantFrom(...logModes),
  SpeedMask: fc.oneof(
    fc.constant('OFF'),
    fc
      .tuple(fc.integer({ min: 1, max: 200 }), fc.constantFrom('KM', 'MI'))
      .map(([n, u]) => `${n}${u}`),
  ),
  OneTrackPerDay: fc.constantFrom(...oneTrackValues),
  Schedule: fc.constantFrom(...scheduleValues),
  Wake: fc
    .tuple(fc.integer({ min: 0, max: 23 }), fc.integer({ min: 0, max: 59 }), fc.boolean())
    .map(([h, m, pad]) => `${pad ? String(h).padStart(2, '0') : h}:${String(m).padStart(2, '0')}`),
  Duration: fc
    .tuple(fc.integer({ min: 0, max: 23 }), fc.integer({ min: 0, max: 59 }))
    .map(([h, m]) => `${String(h).padStart(2, '0')}:${String(m).padStart(2, '0')}`),
});
