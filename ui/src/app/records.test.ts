import { describe, expect, it } from 'vitest';
import {
  builtInProfile,
  emptyVolumeInfo,
  profileNameFromPath,
  sameVolumeInfo,
  unlistedFrom,
} from './records';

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

describe('sameVolumeInfo', () => {
  const ready = {
    present: true,
    path: '/media/R-7350',
    label: 'R-7350',
    matchCount: 1,
    ambiguous: false,
  };
  it('holds for an equal answer', () => {
    expect(sameVolumeInfo(ready, { ...ready })).toBe(true);
  });
  // A change in any one field must reach the device bar.
  it.each([
    ['present', { present: false }],
    ['path', { path: '/media/r-7350' }],
    ['label', { label: null }],
    ['matchCount', { matchCount: 2 }],
    ['ambiguous', { ambiguous: true }],
  ])('fails when %s differs', (_field, change) => {
    expect(sameVolumeInfo(ready, { ...ready, ...change })).toBe(false);
  });
});

describe('unlistedFrom', () => {
  it.each([
    { reply: { count: 0, folder: '/p' }, result: null },
    { reply: { count: 2, folder: '/p', extra: true }, result: { count: 2, folder: '/p' } },
  ])('reads $reply', ({ reply, result }) => {
    expect(unlistedFrom(reply)).toEqual(result);
  });

  it.each([
    null,
    [],
    { count: -1, folder: '/p' },
    { count: 1.5, folder: '/p' },
    { count: '1', folder: '/p' },
    { count: 1 },
    { count: 1, folder: null },
  ])('refuses %j', (reply) => {
    expect(() => unlistedFrom(reply)).toThrow();
  });
});
