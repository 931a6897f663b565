import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import {
  builtInProfile,
  cutOffWritesFrom,
  driveListFrom,
  deviceFilesFrom,
  emptyVolumeInfo,
  loggerTagFrom,
  loggerTagsFrom,
  profileListFrom,
  receiptFilterOf,
  receiptLine,
  receiptListFrom,
  receiptOutcome,
  sameDriveList,
  severalToUnplug,
  unlistedFrom,
  unmountedDrive,
  volumeOfDrives,
  writeTargetReadOnly,
  writeReceiptFrom,
} from './records';
import { CommandError, sentenceOf } from '../commandError';
import { logger, writeReceipt } from '../testing/fakeBridge';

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

describe('sameDriveList', () => {
  const two = [logger(), logger({ path: '/media/R-73501', device: '/dev/sdc1' })];
  it('holds for an equal answer', () => {
    expect(
      sameDriveList(
        two,
        two.map((drive) => ({ ...drive })),
      ),
    ).toBe(true);
    expect(sameDriveList([], [])).toBe(true);
  });
  // A change in any one field must reach the device bar.
  it.each([
    ['path', { path: null }],
    ['mounted', { mounted: false }],
    ['device', { device: '/dev/sdd1' }],
    ['driveName', { driveName: null }],
    ['serial', { serial: 'other' }],
    ['fileSystemUuid', { fileSystemUuid: null }],
    ['size', { size: 1 }],
    ['canMount', { canMount: true }],
    ['canEject', { canEject: false }],
    ['readOnly', { readOnly: true }],
  ])('fails when %s differs', (_field, change) => {
    expect(sameDriveList(two, [two[0]!, { ...two[1]!, ...change }])).toBe(false);
  });
  it('fails when a logger comes, goes or moves', () => {
    expect(sameDriveList(two, two.slice(0, 1))).toBe(false);
    expect(sameDriveList(two.slice(0, 1), two)).toBe(false);
    expect(sameDriveList(two, [two[1]!, two[0]!])).toBe(false);
  });
});

describe('what the bar and the drive actions make of the loggers', () => {
  const mounted = logger();
  const unmounted = logger({ path: null, mounted: false, canMount: true });
  const empty = { present: false, path: null, label: null, matchCount: 0, ambiguous: false };
  it.each([
    { name: 'none', drives: [], volume: empty, unmounted: null },
    {
      name: 'one mounted',
      drives: [mounted],
      volume: { ...empty, present: true, path: '/media/R-7350', matchCount: 1 },
      unmounted: null,
    },
    { name: 'one not mounted', drives: [unmounted], volume: empty, unmounted },
    {
      name: 'two, neither mounted',
      drives: [unmounted, unmounted],
      volume: { ...empty, matchCount: 2, ambiguous: true },
      unmounted: null,
    },
    {
      name: 'two, the second mounted',
      drives: [unmounted, mounted],
      volume: { ...empty, present: true, path: '/media/R-7350', matchCount: 2, ambiguous: true },
      unmounted: null,
    },
  ])('$name', ({ drives, volume, unmounted: alone }) => {
    expect(volumeOfDrives(drives)).toEqual(volume);
    expect(unmountedDrive(drives)).toBe(alone);
  });
});

describe('writeTargetReadOnly', () => {
  const locked = logger({ readOnly: true });
  it.each([
    { name: 'one mounted read-only logger', drives: [locked], readOnly: true },
    { name: 'one writable logger', drives: [logger()], readOnly: false },
    // Not mounted, it is not written to yet: the bar offers Mount first.
    {
      name: 'one read-only logger not mounted',
      drives: [logger({ path: null, mounted: false, readOnly: true })],
      readOnly: false,
    },
    // The single Write is refused for the several loggers; the fleet write names each in its row.
    { name: 'a read-only one among two', drives: [locked, logger()], readOnly: false },
    { name: 'none', drives: [], readOnly: false },
  ])('$name', ({ drives, readOnly }) => {
    expect(writeTargetReadOnly(drives)).toBe(readOnly);
  });
});

describe('severalToUnplug', () => {
  const mounted = (n: number) =>
    logger({ path: `/media/R-7350${n}`, device: `/dev/sd${'bcd'[n]}1` });
  const off = logger({ path: null, mounted: false, device: '/dev/sde1' });
  it.each([
    { name: 'none', drives: [], warn: false },
    { name: 'one mounted', drives: [mounted(0)], warn: false },
    { name: 'one not mounted', drives: [off], warn: false },
    {
      name: 'two mounted: a write to all goes to them',
      drives: [mounted(0), mounted(1)],
      warn: false,
    },
    {
      name: 'two mounted and one not',
      drives: [mounted(0), off, mounted(1)],
      warn: false,
    },
    { name: 'one mounted and one not', drives: [mounted(0), off], warn: true },
    { name: 'two not mounted', drives: [off, { ...off, device: '/dev/sdf1' }], warn: true },
    // Listed as mounted but with no mount point: nothing can be written to it.
    {
      name: 'a mounted one without a path',
      drives: [mounted(0), { ...mounted(1), path: '' }],
      warn: true,
    },
  ])('$name: $warn', ({ drives, warn }) => {
    expect(severalToUnplug(drives)).toBe(warn);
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

describe('the readers of the logger files and the receipts', () => {
  const config = { text: 'Format=CSV\n', modifiedAt: '1797450000' };
  const stored = {
    time: '2026-12-16T19:42:07Z',
    logger: { fileSystemUuid: null, serial: 'A1', driveName: null, mountPoint: '/media/R-7350' },
    profile: { id: 'default', displayName: 'Default', builtIn: true },
    text: 'Format=CSV\n',
    sha256: 'c'.repeat(64),
  };

  it('takes well-formed replies, each record with its own keys only', () => {
    expect(deviceFilesFrom({ config: { ...config, extra: 1 }, info: null })).toEqual({
      config,
      info: null,
    });
    // A report dated before 1970, as a logger without a set clock writes it.
    const before1970 = { text: '[INFO]\n', modifiedAt: '-315619200' };
    expect(deviceFilesFrom({ config: null, info: before1970 })).toEqual({
      config: null,
      info: before1970,
    });
    expect(writeReceiptFrom({ receipt: { ...stored, extra: true }, receiptFailure: null })).toEqual(
      stored,
    );
    expect(receiptListFrom({ records: [stored, stored], skipped: 3 })).toEqual({
      records: [stored, stored],
      skipped: 3,
    });
  });

  it.each([
    { name: 'null', reply: null },
    { name: 'no info key', reply: { config } },
    { name: 'a file without its time', reply: { config: { text: 'x' }, info: null } },
    {
      name: 'a time that is not whole seconds',
      reply: { config: { ...config, modifiedAt: '1.5' }, info: null },
    },
    { name: 'a time as a number', reply: { config: null, info: { text: 'x', modifiedAt: 17 } } },
  ])('refuses files with $name', ({ reply }) => {
    expect(() => deviceFilesFrom(reply)).toThrow(
      "The logger's files from the native side are malformed.",
    );
  });

  it.each([
    { name: 'a time that is no time', reply: { ...stored, time: 'yesterday' } },
    { name: 'no logger', reply: { ...stored, logger: undefined } },
    {
      name: 'a logger field of another type',
      reply: { ...stored, logger: { ...stored.logger, serial: 7 } },
    },
    {
      name: 'a profile without builtIn',
      reply: { ...stored, profile: { id: 'a', displayName: 'A' } },
    },
    { name: 'no text', reply: { ...stored, text: null } },
  ])('refuses a stored record with $name, and a list skips and counts it', ({ reply }) => {
    expect(() => writeReceiptFrom({ receipt: reply, receiptFailure: null })).toThrow(
      'The record of the write from the native side is malformed.',
    );
    expect(receiptListFrom({ records: [stored, reply, stored], skipped: 1 })).toEqual({
      records: [stored, stored],
      skipped: 2,
    });
  });

  it.each([
    { name: 'an array', reply: [stored] },
    { name: 'no skipped count', reply: { records: [] } },
    { name: 'a negative skipped count', reply: { records: [], skipped: -1 } },
    { name: 'a fractional skipped count', reply: { records: [], skipped: 0.5 } },
  ])('refuses a list with $name', ({ reply }) => {
    expect(() => receiptListFrom(reply)).toThrow(
      'The records of writes from the native side are malformed.',
    );
  });
});

describe('the reply of a write', () => {
  it.each([
    {
      name: 'the sentence why no receipt was kept',
      reply: { receipt: null, receiptFailure: 'Disk full.' },
      sentence: 'Disk full.',
    },
    {
      name: 'null',
      reply: null,
      sentence: 'The record of the write from the native side is malformed.',
    },
    {
      name: 'the receipt alone, not in its reply',
      reply: { time: '2026-12-16T19:42:07Z' },
      sentence: 'The record of the write from the native side is malformed.',
    },
  ])('throws $name', ({ reply, sentence }) => {
    expect(() => writeReceiptFrom(reply)).toThrow(sentence);
  });
});

describe('the writes a program end cut off', () => {
  const alpine = { id: 'p-alpine', displayName: 'Alpine patrol', builtIn: false };

  it('takes each with its own keys only', () => {
    expect(
      cutOffWritesFrom([
        { mountPoint: '/media/R-7350', profile: { ...alpine, extra: 1 }, extra: 2 },
        { mountPoint: null, profile: null },
      ]),
    ).toEqual([
      { mountPoint: '/media/R-7350', profile: alpine },
      { mountPoint: null, profile: null },
    ]);
  });

  it.each([
    { name: 'an object', reply: {} },
    { name: 'no profile key', reply: [{ mountPoint: null }] },
    { name: 'a mount point as a number', reply: [{ mountPoint: 7, profile: null }] },
    {
      name: 'a profile without builtIn',
      reply: [{ mountPoint: null, profile: { id: 'a', displayName: 'A' } }],
    },
  ])('refuses $name', ({ reply }) => {
    expect(() => cutOffWritesFrom(reply)).toThrow(
      'The writes cut off from the native side are malformed.',
    );
  });
});

describe('a logger as the receipts name it', () => {
  it.each([
    { found: {}, filter: { fileSystemUuid: '1A2B-3C4D' } },
    { found: { fileSystemUuid: null }, filter: { serial: 'R7350-0001' } },
    { found: { fileSystemUuid: '' }, filter: { serial: 'R7350-0001' } },
    { found: { fileSystemUuid: null, serial: null }, filter: null },
  ])('looks its receipts up by %j', ({ found, filter }) => {
    expect(receiptFilterOf(logger(found))).toEqual(filter);
  });
});

describe('receiptListFrom', () => {
  const record = {
    time: '2026-12-16T19:42:07Z',
    logger: { fileSystemUuid: '1A2B-3C4D', serial: null, driveName: 'Veltrana', mountPoint: '/m' },
    profile: { id: 'default', displayName: 'Default', builtIn: true },
    text: 'TimeZone=+02:00\r\n',
    sha256: 'ab'.repeat(32),
  };

  it('reads the records in their order and the count skipped, each with its own keys only', () => {
    const later = { ...record, time: '2026-12-17T00:00:00Z', extra: 1 };
    const reply = {
      records: [later, { ...record, logger: { ...record.logger, more: 'x' } }],
      skipped: 2,
    };
    expect(receiptListFrom(reply)).toEqual({
      records: [{ ...record, time: '2026-12-17T00:00:00Z' }, record],
      skipped: 2,
    });
  });

  it.each([
    null,
    [],
    { records: [] },
    { records: [], skipped: -1 },
    { records: [], skipped: null },
    { records: null, skipped: 0 },
  ])('refuses %j', (reply) => {
    expect(() => receiptListFrom(reply)).toThrow();
  });

  it.each([
    { ...record, time: 7 },
    { ...record, logger: null },
    { ...record, logger: { ...record.logger, serial: 5 } },
    { ...record, logger: { serial: null } },
    { ...record, profile: { ...record.profile, builtIn: 'yes' } },
    { ...record, text: null },
    { ...record, sha256: undefined },
    null,
  ])('skips and counts the record %j, and keeps the others', (odd) => {
    expect(receiptListFrom({ records: [record, odd], skipped: 0 })).toEqual({
      records: [record],
      skipped: 1,
    });
  });

  // The store's fixture of outcomes (tests/receipts/receipt_outcomes.jsonl), which its test lists too:
  // records from before writes had an outcome, written and failed ones are kept, each exactly as stored,
  // and an outcome of another shape is skipped. Each line's text says whether it is kept.
  it('keeps old records and those with an outcome exactly as stored, and skips odd outcomes', () => {
    const fixture = new URL('../../../tests/receipts/receipt_outcomes.jsonl', import.meta.url);
    const lines = readFileSync(fixture, 'utf8')
      .split('\n')
      .filter((line) => line !== '')
      .reverse();
    const kept = lines.filter((line) =>
      (JSON.parse(line) as { text: string }).text.startsWith('kept'),
    );
    expect(kept.length).toBeGreaterThan(0);
    expect(kept.length).toBeLessThan(lines.length);
    const list = receiptListFrom({ records: lines.map((line) => JSON.parse(line)), skipped: 0 });
    expect(list.records.map(receiptLine)).toEqual(kept);
    expect(list.skipped).toBe(lines.length - kept.length);
    expect(list.records.map(receiptOutcome)).toEqual(['failed', 'failed', 'written', 'written']);
    expect(list.records.map((record) => record.failure ?? null)).toEqual([
      'The drive R-7350 was unplugged during the write.',
      'Read-only file system (os error 30)',
      null,
      null,
    ]);
  });

  // The store's own fixture (tests/receipts/receipt_times.jsonl), which its test lists: the page keeps
  // exactly the records the store keeps, so that a line the store lists is never turned down here, and
  // the store never lists one the page would turn down. Each line's text says whether it is kept.
  it('keeps the records whose time the store keeps, and skips the others', () => {
    const fixture = new URL('../../../tests/receipts/receipt_times.jsonl', import.meta.url);
    const stored = readFileSync(fixture, 'utf8')
      .split('\n')
      .filter((line) => line !== '')
      .map((line) => JSON.parse(line) as { text: string })
      .reverse();
    const kept = stored.filter((line) => line.text.startsWith('kept'));
    expect(kept.length).toBeGreaterThan(0);
    expect(kept.length).toBeLessThan(stored.length);
    expect(receiptListFrom({ records: stored, skipped: 0 })).toEqual({
      records: kept,
      skipped: stored.length - kept.length,
    });
  });
});

describe('the tags of loggers', () => {
  // The store's fixture of tags (tests/receipts/receipt_tags.jsonl), which its test lists too: records
  // from before loggers had tags and those with a tag or none are kept, each exactly as stored, and a tag
  // of another shape is skipped. Each line's text says whether it is kept.
  it('keeps receipts from before loggers had tags and with one, exactly as stored, and skips odd tags', () => {
    const fixture = new URL('../../../tests/receipts/receipt_tags.jsonl', import.meta.url);
    const lines = readFileSync(fixture, 'utf8')
      .split('\n')
      .filter((line) => line !== '')
      .reverse();
    const kept = lines.filter((line) =>
      (JSON.parse(line) as { text: string }).text.startsWith('kept'),
    );
    expect(kept.length).toBeGreaterThan(0);
    expect(kept.length).toBeLessThan(lines.length);
    const list = receiptListFrom({ records: lines.map((line) => JSON.parse(line)), skipped: 0 });
    expect(list.records.map(receiptLine)).toEqual(kept);
    expect(list.skipped).toBe(lines.length - kept.length);
    expect(list.records.map((record) => record.logger.tag)).toEqual([
      'Fuchs F3 \u2013 \u00d6dland',
      null,
      'Collar 17',
      undefined,
    ]);
  });

  it('keeps the tag of the receipt a write answers with', () => {
    const receipt = {
      ...writeReceipt(),
      logger: { ...writeReceipt().logger, tag: 'Collar 17' },
      outcome: 'written',
    };
    expect(writeReceiptFrom({ receipt, receiptFailure: null }).logger.tag).toBe('Collar 17');
  });

  it('reads the list of tags with their own keys only, and the entry a set answers', () => {
    const collar = { fileSystemUuid: '1A2B-3C4D', serial: 'SN-17', tag: 'Collar 17' };
    const fox = { fileSystemUuid: null, serial: 'SN-3', tag: 'Fox F3' };
    expect(loggerTagsFrom([{ ...collar, extra: 1 }, fox])).toEqual([collar, fox]);
    expect(loggerTagsFrom([])).toEqual([]);
    expect(loggerTagFrom(collar)).toEqual(collar);
    expect(loggerTagFrom(null)).toBeNull();
  });

  it.each([
    null,
    {},
    [{ fileSystemUuid: '1A2B-3C4D', serial: null }],
    [{ fileSystemUuid: '1A2B-3C4D', serial: null, tag: null }],
    [{ fileSystemUuid: 17, serial: null, tag: 'Collar 17' }],
    [{ serial: 'SN-17', tag: 'Collar 17' }],
    ['Collar 17'],
  ])('throws on the malformed list %j', (reply) => {
    expect(() => loggerTagsFrom(reply)).toThrow(
      'The tags of loggers from the native side are malformed.',
    );
  });

  it.each([undefined, 'Collar 17', { fileSystemUuid: null, serial: 'SN-3' }, []])(
    'throws on the malformed entry %j',
    (reply) => {
      expect(() => loggerTagFrom(reply)).toThrow(
        'The tag of the logger from the native side is malformed.',
      );
    },
  );
});

describe('a reply the readers cannot take', () => {
  // A malformed reply fails as a command does, so that every workflow shows its one sentence.
  it.each([
    [
      'profileListFrom',
      () => profileListFrom({}),
      'The profile list from the native side is malformed.',
    ],
    [
      'driveListFrom',
      () => driveListFrom([1]),
      'The drive list from the native side is malformed.',
    ],
    [
      'deviceFilesFrom',
      () => deviceFilesFrom(null),
      "The logger's files from the native side are malformed.",
    ],
    [
      'writeReceiptFrom',
      () => writeReceiptFrom({ receiptFailure: 'The disk is full.' }),
      'The disk is full.',
    ],
    [
      'loggerTagsFrom',
      () => loggerTagsFrom('x'),
      'The tags of loggers from the native side are malformed.',
    ],
  ])('%s fails with a CommandError', (_, read, sentence) => {
    let failure: unknown;
    try {
      read();
    } catch (error) {
      failure = error;
    }
    expect(failure).toBeInstanceOf(CommandError);
    expect(sentenceOf(failure)).toBe(sentence);
  });
});
