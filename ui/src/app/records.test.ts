import { describe, expect, it } from 'vitest';
import { builtInProfile, emptyVolumeInfo, profileNameFromPath } from './records';

describe('profileNameFromPath', () => {
  it.each([
    ['/Users/x/Field CONFIG.TXT', 'Field CONFIG'],
    ['C:\\Users\\x\\Trip.txt', 'Trip'],
    ['/mixed\\seps/Lake.tXt', 'Lake'],
    ['/Users/x/.txt', 'Imported'],
    ['/Users/x/', 'Imported'],
    ['', 'Imported'],
    ['/Users/x/notes.txt.txt', 'notes.txt'],
    ['/Users/x/CONFIG.TXT.bak', 'CONFIG.TXT.bak'],
    ['/Users/x/ spaced .txt', ' spaced '],
  ])('%j gives %j', (path, name) => {
    expect(profileNameFromPath(path)).toBe(name);
  });
});

describe('records', () => {
  it('makes the built-in entry and a new empty volume answer each time', () => {
    expect(builtInProfile('Default')).toEqual({
      id: 'default',
      displayName: 'Default',
      path: '',
      builtIn: true,
      updatedAt: null,
    });
    const first = emptyVolumeInfo();
    expect(first).toEqual({
      present: false,
      path: null,
      label: null,
      matchCount: 0,
      ambiguous: false,
    });
    expect(emptyVolumeInfo()).not.toBe(first);
  });
});
