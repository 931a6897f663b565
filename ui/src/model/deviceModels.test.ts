// The reader, writer and rules of each device the page can be given, run as one table: the shipped
// R-7350 and the tests' R-9000, whose one setting more the R-7350 does not know.
import { describe, expect, it } from 'vitest';
import { r9000 } from '../testing/r9000';
import { getDeviceModule } from './deviceModule';
import type { DeviceModule } from './types';

const devices: readonly DeviceModule<string>[] = [getDeviceModule(), r9000];

describe.each(devices.map((device) => [device.displayName, device] as const))(
  'the %s',
  (_, device) => {
    const keys = device.settingGroups.flatMap((group) => group.keys);

    it('writes its defaults as its default text, which reads back to them and is valid', () => {
      const text = device.getDefaultText();
      expect(text).toBe(device.serialize(device.getDefaultModel()));
      expect(device.parse(text)).toEqual({ model: device.getDefaultModel(), warnings: [] });
      expect(device.validate(device.getDefaultModel())).toEqual([]);
      expect(device.namesAnySetting(text)).toBe(true);
      // Every setting of its catalogue, and no other, has a caption, and a line once all are used.
      expect(Object.keys(device.fieldTexts).sort()).toEqual([...keys].sort());
      const allUsed = device.serialize({ ...device.getDefaultModel(), Schedule: 'ON' });
      for (const key of keys) expect(allUsed).toContain(`\n${key}=`);
    });

    it('reads every setting in any letter case, and writes what it read', () => {
      const model = device.getDefaultModel();
      const edited = { ...model, Format: 'CSV', LogMode: '5s' };
      const text = device.serialize(edited).replace('Format=CSV', 'format = csv');
      const read = device.parse(text);
      expect(read).toEqual({ model: edited, warnings: [] });
      expect(device.serialize(read.model)).toBe(device.serialize(edited));
    });

    it('warns of a key it does not know, and keeps the rest', () => {
      const read = device.parse('[RECORD]\nFormat=GPX\nColour=red\n');
      expect(read.warnings).toEqual(['Unknown key: Colour']);
      expect(read.model).toEqual({ ...device.getDefaultModel(), Format: 'GPX' });
      expect(device.namesAnySetting('Colour=red')).toBe(false);
    });

    it('refuses a value of each setting chosen from a list, by that setting', () => {
      for (const key of keys.filter((k) => device.fieldTexts[k]!.options !== undefined)) {
        const model = { ...device.getDefaultModel(), Schedule: 'ON', Format: 'FUSION', [key]: '?' };
        expect(
          device
            .validate(model)
            .filter((issue) => issue.level === 'error')
            .map((i) => i.key),
        ).toContain(key);
      }
    });

    it('settles a schedule that is on over motion detection, and says why with its own name', () => {
      const read = device.parse('Schedule=ON\nMotionDetectionMode=H');
      expect(read.model.MotionDetectionMode).toBe('OFF');
      expect(read.warnings).toEqual([
        'Motion detection was turned off because scheduled power-on has priority (Schedule=ON).',
      ]);
      expect(device.fieldDisabledReason(read.model, 'MotionDetectionMode')).toBe(
        `Turn off scheduled power-on to use motion detection. Schedule has priority on ${device.displayName}.`,
      );
    });
  },
);

describe('the R-9000', () => {
  it('reads, writes and checks the setting the R-7350 does not know', () => {
    const text = r9000.serialize({ ...r9000.getDefaultModel(), AltitudeUnit: 'FT' });
    expect(text).toContain('OneTrackPerDay=OFF\nAltitudeUnit=FT\n\n[SCHEDULE]');
    expect(r9000.parse('altitudeunit=ft').model.AltitudeUnit).toBe('FT');
    expect(r9000.validate({ ...r9000.getDefaultModel(), AltitudeUnit: 'KM' })).toEqual([
      { key: 'AltitudeUnit', level: 'error', message: 'Invalid altitude unit.' },
    ]);
    expect(getDeviceModule().parse(text).warnings).toEqual(['Unknown key: AltitudeUnit']);
  });
});
