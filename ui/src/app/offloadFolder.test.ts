import { describe, expect, it } from 'vitest';
import { folderSafe, offloadFolder } from './offloadFolder';

const facts = {
  driveName: null,
  serial: null,
  fileSystemUuid: null,
  mountPoint: '/media/ana/R-7350',
};
const at = '2027-01-02 14:05:09 +0100';

describe('offloadFolder', () => {
  it.each([
    [
      'a tag first',
      { ...facts, serial: 'S1' },
      'Collar 17',
      { name: 'Collar 17', identified: true },
    ],
    ['a tag FAT refuses, made safe', facts, 'Fox: F3/a?', { name: 'Fox- F3-a-', identified: true }],
    [
      'a blank tag counts as none',
      { ...facts, serial: 'S1' },
      '  ',
      { name: 'Serial S1', identified: true },
    ],
    [
      'the identity without a tag',
      { ...facts, driveName: 'Veltrana R-7350', fileSystemUuid: '1a2b-3c4d' },
      null,
      { name: 'Veltrana R-7350, volume 1A2B-3C4D', identified: true },
    ],
    [
      'no identity: the mount name and the time',
      facts,
      null,
      { name: 'R-7350 14.05.09', identified: false },
    ],
  ])('%s', (_title, given, tag, expected) => {
    expect(offloadFolder(given, tag, at)).toEqual(expected);
  });

  it('never answers a name that is no folder of its own', () => {
    expect(folderSafe('..')).toBe('logger');
    expect(folderSafe('a.. ')).toBe('a');
    expect(folderSafe('\u0007')).toBe('logger');
  });
});
