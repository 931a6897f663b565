import { describe, expect, it } from 'vitest';
import { storedProfile } from '../testing/fakeBridge';
import {
  copyName,
  importedName,
  isImportedNameOf,
  numberedName,
  profileNameFromPath,
  profileNamed,
  profilesNamed,
} from './profileNames';
import { builtInProfile } from './records';

const listOf = (...names: string[]) => [
  builtInProfile('Default'),
  ...names.map((name, i) => storedProfile(`p${i}`, name)),
];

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
    // The logger's own file is named after the folder it sits in.
    ['/media/R-7350/CONFIG.TXT', 'R-7350'],
    ['/run/media/ana/R-73501/config.txt', 'R-73501'],
    ['E:\\CONFIG.TXT', 'E'],
    ['/backups/field trip/Config.Txt', 'field trip'],
    ['/CONFIG.TXT', 'CONFIG'],
    ['CONFIG.TXT', 'CONFIG'],
  ])('%j gives %j', (path, name) => {
    expect(profileNameFromPath(path)).toBe(name);
  });
});

describe('profileNamed', () => {
  it.each([
    { typed: 'Alpine patrol', found: 'p0' },
    { typed: '  alpine PATROL\u00a0', found: 'p0' },
    { typed: 'default', found: 'default' },
    { typed: 'Alpine', found: undefined },
    { typed: 'Alpine patrol 2', found: undefined },
  ])('"$typed" finds $found', ({ typed, found }) => {
    expect(profileNamed(listOf('Alpine patrol', 'Road'), typed)?.id).toBe(found);
  });

  it('passes over the profile being renamed', () => {
    const list = listOf('Alpine patrol');
    expect(profileNamed(list, 'ALPINE patrol', 'p0')).toBeUndefined();
  });
});

describe('profilesNamed', () => {
  // The rule the command line finds a profile by: names only, as the list tells them apart.
  const list = [
    builtInProfile('Default'),
    storedProfile('config-road-1', 'Road'),
    storedProfile('p-road', ' road'),
    storedProfile('p-named-like-an-id', 'config-road-1'),
    storedProfile('p-default', 'default'),
  ];
  it.each([
    { name: 'ROAD ', ids: ['config-road-1', 'p-road'] },
    { name: 'config-road-1', ids: ['p-named-like-an-id'] },
    { name: 'p-road', ids: [] },
    { name: ' Default', ids: ['default', 'p-default'] },
    { name: 'Lake', ids: [] },
  ])('"$name" names $ids', ({ name, ids }) => {
    expect(profilesNamed(list, name).map((profile) => profile.id)).toEqual(ids);
  });
});

describe('names made to keep profiles apart', () => {
  const today = new Date(2026, 11, 16, 23, 59);

  it.each([
    { taken: [], path: '/media/R-7350/CONFIG.TXT', name: 'R-7350' },
    { taken: ['R-7350'], path: '/media/R-7350/CONFIG.TXT', name: 'R-7350 2026-12-16' },
    {
      taken: ['r-7350', 'R-7350 2026-12-16'],
      path: '/media/R-7350/CONFIG.TXT',
      name: 'R-7350 2026-12-16 (2)',
    },
    { taken: ['CONFIG'], path: '/CONFIG.TXT', name: 'CONFIG 2026-12-16' },
    { taken: ['Lake'], path: '/x/lake.txt', name: 'lake 2026-12-16' },
  ])('imports $path next to $taken as "$name"', ({ taken, path, name }) => {
    expect(importedName(listOf(...taken), path, today)).toBe(name);
  });

  it.each([
    { name: 'R-7350', base: 'R-7350', earlier: true },
    { name: 'R-7350 2026-12-16', base: 'R-7350', earlier: true },
    { name: 'R-7350 2026-12-16 (3)', base: 'R-7350', earlier: true },
    { name: 'R-7350 copy', base: 'R-7350', earlier: false },
    { name: 'R-7350 2026-12-16 (x)', base: 'R-7350', earlier: false },
    { name: 'R-73501', base: 'R-7350', earlier: false },
  ])('"$name" may be an earlier import of "$base": $earlier', ({ name, base, earlier }) => {
    expect(isImportedNameOf(name, base)).toBe(earlier);
  });

  it.each([
    { taken: [], name: 'Trip' },
    { taken: ['trip'], name: 'Trip (2)' },
    { taken: ['Trip', 'Trip (2)', 'Trip (4)'], name: 'Trip (3)' },
  ])('keeps "Trip" apart from $taken as "$name"', ({ taken, name }) => {
    expect(numberedName(listOf(...taken), 'Trip')).toBe(name);
  });

  it.each([
    { taken: ['Lake'], name: 'Lake copy' },
    { taken: ['Lake', 'Lake copy'], name: 'Lake copy 2' },
    { taken: ['Lake', 'Lake copy', 'LAKE COPY 2'], name: 'Lake copy 3' },
  ])('duplicates "Lake" next to $taken as "$name"', ({ taken, name }) => {
    expect(copyName(listOf(...taken), 'Lake', 'copy')).toBe(name);
  });
});
