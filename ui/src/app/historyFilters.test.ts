import { describe, expect, it } from 'vitest';
import type { ReceiptLogger, WriteReceipt } from '../records';
import type { ZoneOffset } from '../texts/shownTime';
import { writeReceipt } from '../testing/fakeBridge';
import type { HistoryFilters } from '../views/HistoryView';
import { filterRows, historyFilterEntries, historyRow, noHistoryFilters } from './historyFilters';

// Fixed zones: the rows' days must never follow the zone of the machine the tests run on.
const fixed =
  (minutes: number): ZoneOffset =>
  () =>
    minutes;
const kathmandu = fixed(345);
const honolulu = fixed(-600);

const fox: ReceiptLogger = {
  fileSystemUuid: '1A2B-3C4D',
  serial: 'A1',
  driveName: 'Veltrana R-7350',
  mountPoint: '/media/R-7350',
  tag: 'Fox F3',
};
const collar: ReceiptLogger = {
  fileSystemUuid: '0b8f3c1e-77aa-4f2e-9d1c-2b0e5a6f7c8d',
  serial: null,
  driveName: null,
  mountPoint: '/media/R-73501',
  tag: '  Collar 17 ',
};
const untagged: ReceiptLogger = {
  fileSystemUuid: null,
  serial: null,
  driveName: null,
  mountPoint: '/media/R-73502',
  tag: null,
};
// Kept before loggers had tags: no tag key at all.
const { tag: _none, ...older } = { ...fox, serial: 'A2' };

function receipt(time: string, logger: ReceiptLogger, profile: string): WriteReceipt {
  return writeReceipt({
    time,
    logger,
    profile: { id: `p-${profile.toLowerCase()}`, displayName: profile, builtIn: false },
  });
}

// Newest first, as the store lists them. In Kathmandu (+05:45) the first two fall on 2027-01-02 and
// the third on 2027-01-01; in Honolulu (-10:00) all three on 2027-01-01.
const records = [
  receipt('2027-01-02T08:00:00Z', fox, 'Lake'),
  receipt('2027-01-01T18:20:00Z', collar, 'Road'),
  receipt('2027-01-01T18:10:00Z', untagged, 'Lake'),
  receipt('2026-12-30T12:00:00Z', older, 'Alpine 10'),
];

describe('historyRow', () => {
  it.each([
    {
      name: 'a logger with a serial and a tag',
      index: 0,
      zone: kathmandu,
      row: {
        time: '2027-01-02 13:45 +05:45',
        logger: 'Veltrana R-7350, serial A1',
        tag: 'Fox F3',
        profile: 'Lake',
        day: '2027-01-02',
      },
    },
    {
      name: 'the tag trimmed, the volume named short',
      index: 1,
      zone: kathmandu,
      row: {
        time: '2027-01-02 00:05 +05:45',
        logger: 'Volume 0B8F3C1E',
        tag: 'Collar 17',
        profile: 'Road',
        day: '2027-01-02',
      },
    },
    {
      name: 'the same moment a day earlier west of UTC',
      index: 1,
      zone: honolulu,
      row: {
        time: '2027-01-01 08:20 -10:00',
        logger: 'Volume 0B8F3C1E',
        tag: 'Collar 17',
        profile: 'Road',
        day: '2027-01-01',
      },
    },
    {
      name: 'a null tag and no identity',
      index: 2,
      zone: kathmandu,
      row: {
        time: '2027-01-01 23:55 +05:45',
        logger: '/media/R-73502 (no identity of its own)',
        tag: '',
        profile: 'Lake',
        day: '2027-01-01',
      },
    },
    {
      name: 'a receipt from before tags',
      index: 3,
      zone: kathmandu,
      row: {
        time: '2026-12-30 17:45 +05:45',
        logger: 'Veltrana R-7350, serial A2',
        tag: '',
        profile: 'Alpine 10',
        day: '2026-12-30',
      },
    },
  ])('shows $name', ({ index, zone, row }) => {
    expect(historyRow(records[index]!, zone)).toEqual({
      receipt: records[index],
      failed: false,
      ...row,
    });
  });

  it('marks a failed write, and a receipt without an outcome as written', () => {
    const failed = writeReceipt({ outcome: 'failed', failure: 'Read-only file system.' });
    expect(historyRow(failed, kathmandu).failed).toBe(true);
    expect(historyRow(writeReceipt(), kathmandu).failed).toBe(false);
  });
});

describe('filterRows', () => {
  const rows = records.map((r) => historyRow(r, kathmandu));
  const times = (filters: Partial<HistoryFilters>) =>
    filterRows(rows, { ...noHistoryFilters, ...filters }).map((row) => row.receipt.time);

  it.each<[string, Partial<HistoryFilters>, number[]]>([
    ['no filter', {}, [0, 1, 2, 3]],
    ['a logger by its name', { logger: 'Volume 0B8F3C1E' }, [1]],
    ['a tag', { tag: 'Fox F3' }, [0]],
    ['the loggers without a tag, old receipts among them', { tag: '' }, [2, 3]],
    ['a profile', { profile: 'Lake' }, [0, 2]],
    ['a local day', { day: '2027-01-02' }, [0, 1]],
    ['a profile on a day', { profile: 'Lake', day: '2027-01-02' }, [0]],
    ['a value no row holds', { logger: 'Serial Z9' }, []],
    ['filters that exclude each other', { tag: 'Fox F3', profile: 'Road' }, []],
  ])('lets through %s', (_name, filters, kept) => {
    expect(times(filters)).toEqual(kept.map((index) => records[index]!.time));
  });

  it('takes the day in the zone given', () => {
    const west = records.map((r) => historyRow(r, honolulu));
    const day = (d: string) => filterRows(west, { ...noHistoryFilters, day: d });
    expect(day('2027-01-01').map((row) => row.receipt)).toEqual(records.slice(0, 3));
    expect(day('2027-01-02')).toEqual([]);
  });
});

describe('historyFilterEntries', () => {
  const rows = records.map((r) => historyRow(r, kathmandu));
  const labels = (filters: HistoryFilters, today: Date, zone = kathmandu) => {
    const entries = historyFilterEntries(
      records.map((r) => historyRow(r, zone)),
      filters,
      { today, zone },
    );
    return Object.fromEntries(
      Object.entries(entries).map(([key, list]) => [key, list.map((entry) => entry.label)]),
    );
  };

  it('starts each with All, names each value once, in a fixed order', () => {
    // 2027-01-02 10:00 in Kathmandu.
    expect(labels(noHistoryFilters, new Date('2027-01-02T04:15:00Z'))).toEqual({
      logger: [
        'All loggers',
        '/media/R-73502 (no identity of its own)',
        'Veltrana R-7350, serial A1',
        'Veltrana R-7350, serial A2',
        'Volume 0B8F3C1E',
      ],
      tag: ['All tags', 'Collar 17', 'Fox F3', 'No tag'],
      // Numbers in names in their order: "Alpine 10" before "Lake".
      profile: ['All profiles', 'Alpine 10', 'Lake', 'Road'],
      day: ['All days', 'Today, 2027-01-02', '2027-01-01', '2026-12-30'],
    });
  });

  it.each([
    // 2027-01-01 23:00 in Kathmandu, 2027-01-01 07:15 in Honolulu.
    { zone: kathmandu, today: '2027-01-01T17:15:00Z', days: ['2027-01-02', 'Today, 2027-01-01'] },
    { zone: honolulu, today: '2027-01-01T17:15:00Z', days: ['Today, 2027-01-01', '2026-12-30'] },
    // A clock a year ahead: no entry is today.
    { zone: kathmandu, today: '2028-01-02T04:15:00Z', days: ['2027-01-02', '2027-01-01'] },
  ])('names today from the clock in the zone given ($today)', ({ zone, today, days }) => {
    expect(labels(noHistoryFilters, new Date(today), zone).day!.slice(1, 3)).toEqual(days);
  });

  it('keeps a chosen value that no row holds any more, with its value', () => {
    const chosen = { ...noHistoryFilters, logger: 'Serial Z9', tag: '' };
    const entries = historyFilterEntries(rows.slice(0, 1), chosen, {
      today: new Date('2027-01-02T04:15:00Z'),
      zone: kathmandu,
    });
    expect(entries.logger).toEqual([
      { value: null, label: 'All loggers' },
      { value: 'Serial Z9', label: 'Serial Z9' },
      { value: 'Veltrana R-7350, serial A1', label: 'Veltrana R-7350, serial A1' },
    ]);
    expect(entries.tag).toEqual([
      { value: null, label: 'All tags' },
      { value: 'Fox F3', label: 'Fox F3' },
      { value: '', label: 'No tag' },
    ]);
  });

  it('has only the All entries without receipts', () => {
    const entries = historyFilterEntries([], noHistoryFilters, {
      today: new Date('2027-01-02T04:15:00Z'),
      zone: kathmandu,
    });
    expect(Object.values(entries).map((list) => list.map((entry) => entry.value))).toEqual([
      [null],
      [null],
      [null],
      [null],
    ]);
  });
});
