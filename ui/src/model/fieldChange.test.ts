import { describe, expect, it } from 'vitest';
import { getDefaultModel, settingKeys } from './catalogue';
import { applyFieldChange } from './fieldChange';
import type { ConfigModel, SettingKey } from './types';

const model = (changes: Partial<ConfigModel> = {}): ConfigModel => ({
  ...getDefaultModel(),
  ...changes,
});

describe('applyFieldChange', () => {
  it.each<[string, Partial<ConfigModel>, string, Partial<ConfigModel>, boolean]>([
    [
      'turns motion detection off',
      { MotionDetectionMode: 'L' },
      'ON',
      { MotionDetectionMode: 'OFF' },
      true,
    ],
    [
      'turns motion detection off whatever its case and value',
      { MotionDetectionMode: 'bogus' },
      'on',
      { MotionDetectionMode: 'OFF' },
      true,
    ],
    ['keeps motion detection that is off already', { MotionDetectionMode: 'off' }, 'ON', {}, false],
    [
      'fills emptied times with their defaults',
      { Wake: '', Duration: '' },
      'ON',
      { Wake: '08:00', Duration: '01:00' },
      false,
    ],
    [
      'keeps times that are set, valid or not',
      { Wake: '7:30', Duration: '99:99' },
      'ON',
      {},
      false,
    ],
    ['leaves blank times as they are', { Wake: ' ', Duration: '\t' }, 'ON', {}, false],
    [
      'does all at once',
      { MotionDetectionMode: 'H', Wake: '', Duration: '02:00' },
      'ON',
      { MotionDetectionMode: 'OFF', Wake: '08:00' },
      true,
    ],
    [
      'does nothing more when the schedule goes off',
      { Schedule: 'ON', MotionDetectionMode: 'H', Wake: '', Duration: '' },
      'OFF',
      {},
      false,
    ],
    [
      'does nothing more for a value that is not ON',
      { MotionDetectionMode: 'H', Wake: '' },
      ' ON',
      {},
      false,
    ],
  ])('switching the schedule on %s', (_name, before, value, effects, motionTurnedOff) => {
    const start = model(before);
    expect(applyFieldChange(start, 'Schedule', value)).toEqual({
      model: { ...start, Schedule: value, ...effects },
      motionTurnedOff,
    });
  });

  // Only the schedule carries a rule; any other edit sets its one value, also one the rule would
  // otherwise act on.
  it.each(settingKeys.filter((key) => key !== 'Schedule'))('sets %s alone', (key: SettingKey) => {
    const start = model({ Schedule: 'ON', MotionDetectionMode: 'H', Wake: '', Duration: '' });
    expect(applyFieldChange(start, key, 'ON')).toEqual({
      model: { ...start, [key]: 'ON' },
      motionTurnedOff: false,
    });
  });

  it('leaves the model it was given unchanged', () => {
    const start = model({ MotionDetectionMode: 'H', Wake: '' });
    const before = { ...start };
    const change = applyFieldChange(start, 'Schedule', 'ON');
    expect(start).toEqual(before);
    expect(change.model).not.toBe(start);
  });
});
