import { describe, expect, it } from 'vitest';
import { logger } from '../testing/fakeBridge';
import type { WriteReceipt } from '../records';
import {
  countWritten,
  holdsText,
  loggerIdentity,
  newestReceiptOf,
  recordWritten,
  sameLogger,
} from './writtenLoggers';

const known = (uuid: string | null, serial: string | null, device: string | null = null) =>
  logger({ fileSystemUuid: uuid, serial, device, path: '/media/u/R-7350' });

describe('which logger is which', () => {
  it.each([
    { name: 'UUID only, equal', a: known('U1', null), b: known('U1', null), same: true },
    { name: 'UUID only, different', a: known('U1', null), b: known('U2', null), same: false },
    { name: 'serial only, equal', a: known(null, 'S1'), b: known(null, 'S1'), same: true },
    { name: 'serial only, different', a: known(null, 'S1'), b: known(null, 'S2'), same: false },
    { name: 'both, equal', a: known('U1', 'S1'), b: known('U1', 'S1'), same: true },
    // The same card image in another logger: the UUID alone does not make it the same one.
    {
      name: 'UUID equal but serial differs',
      a: known('U1', 'S1'),
      b: known('U1', 'S2'),
      same: false,
    },
    {
      name: 'serial equal but UUID differs',
      a: known('U1', 'S1'),
      b: known('U2', 'S1'),
      same: false,
    },
    { name: 'one knows the UUID too', a: known('U1', 'S1'), b: known(null, 'S1'), same: true },
    { name: 'nothing shared', a: known('U1', null), b: known(null, 'S1'), same: false },
    {
      name: 'device only, equal',
      a: known(null, null, '/dev/sdb1'),
      b: known(null, null, '/dev/sdb1'),
      same: true,
    },
    {
      name: 'device only, different',
      a: known(null, null, '/dev/sdb1'),
      b: known(null, null, '/dev/sdc1'),
      same: false,
    },
    // The block device is reused by whatever is plugged in next: it counts only where nothing better is known.
    {
      name: 'device equal, one known by its medium',
      a: known('U1', null, '/dev/sdb1'),
      b: known(null, null, '/dev/sdb1'),
      same: false,
    },
    {
      name: 'empty texts count as unknown',
      a: logger({ fileSystemUuid: '', serial: 'S1' }),
      b: logger({ fileSystemUuid: 'U9', serial: 'S1' }),
      same: true,
    },
  ])('$name: same is $same', ({ a, b, same }) => {
    const [ia, ib] = [loggerIdentity(a), loggerIdentity(b)];
    expect(sameLogger(ia!, ib!)).toBe(same);
    expect(sameLogger(ib!, ia!)).toBe(same);
  });

  it('knows nothing of a logger known only by its mount point, and never counts it as written', () => {
    const tmpfs = known(null, null, null);
    expect(loggerIdentity(tmpfs)).toBeNull();
    const written = recordWritten([], tmpfs, 'A');
    expect(written).toEqual([]);
    expect(holdsText(written, tmpfs, 'A')).toBe(false);
  });
});

describe('the record of written loggers', () => {
  const first = known('U1', 'S1', '/dev/sdb1');
  const second = known('U2', 'S2', '/dev/sdc1');

  it('holds the latest text per logger, whatever its mount point now', () => {
    let written = recordWritten([], first, 'A');
    written = recordWritten(written, second, 'A');
    written = recordWritten(written, first, 'B');
    expect(holdsText(written, first, 'B')).toBe(true);
    expect(holdsText(written, first, 'A')).toBe(false);
    expect(holdsText(written, second, 'A')).toBe(true);
    expect(holdsText(written, { ...first, path: '/media/u/R-73502' }, 'B')).toBe(true);
    expect(written).toHaveLength(2);
  });

  it('goes by the latest of records that each match only part of a logger', () => {
    let written = recordWritten([], known('U1', null), 'A');
    written = recordWritten(written, known(null, 'S1'), 'B');
    expect(holdsText(written, known('U1', 'S1'), 'B')).toBe(true);
    expect(holdsText(written, known('U1', 'S1'), 'A')).toBe(false);
  });

  it('counts a swapped-in logger as not written', () => {
    const written = recordWritten([], first, 'A');
    expect(holdsText(written, { ...first, fileSystemUuid: 'U3', serial: 'S3' }, 'A')).toBe(false);
  });
});

describe("a logger's newest receipt", () => {
  const receipt = (uuid: string | null, serial: string | null, name: string): WriteReceipt => ({
    time: '2027-01-02T22:25:58Z',
    logger: { fileSystemUuid: uuid, serial, driveName: null, mountPoint: '/media/u/R-7350' },
    profile: { id: '', displayName: name, builtIn: false },
    text: 'Format=CSV\n',
    sha256: 'a'.repeat(64),
  });
  // Newest first, every one written at the same mount point, as a list of the whole history is.
  const receipts: WriteReceipt[] = [
    { ...receipt('U1', 'S1', 'failed'), outcome: 'failed', failure: 'Read-only file system.' },
    receipt(null, null, 'nameless'),
    receipt('U1', 'S2', 'same card, other logger'),
    receipt('U2', null, 'other card'),
    receipt(null, 'S1', 'by serial'),
    receipt('U1', null, 'by UUID'),
  ];
  it.each([
    // Its newest receipt failed: the write before it is the logger's last.
    { name: 'known by UUID and serial', drive: known('U1', 'S1'), taken: 'by serial' },
    { name: 'known by UUID alone', drive: known('U1', null), taken: 'same card, other logger' },
    { name: 'known by another UUID', drive: known('U3', null), taken: null },
    { name: 'known by its device alone', drive: known(null, null, '/dev/sdb1'), taken: null },
    { name: 'known by nothing', drive: known(null, null), taken: null },
  ])('$name: $taken', ({ drive, taken }) => {
    expect(newestReceiptOf(drive, receipts)?.profile.displayName ?? null).toBe(taken);
  });
});

describe('the count of loggers written', () => {
  const at = (n: number, found: Parameters<typeof logger>[0] = {}) =>
    logger({
      path: `/media/u/R-7350${n}`,
      device: `/dev/sd${'bcde'[n]}1`,
      fileSystemUuid: `U${n}`,
      serial: `S${n}`,
      ...found,
    });
  const [first, second, third] = [at(0), at(1), at(2)];
  const unmounted = at(3, { path: null, mounted: false });
  // The first two received "A" in this session.
  const written = recordWritten(recordWritten([], first, 'A'), second, 'A');

  it.each([
    {
      name: 'nothing plugged in',
      drives: [],
      text: 'A',
      holds: [],
      count: [0, 0],
      rest: [],
    },
    {
      name: 'two of three written',
      drives: [first, second, third],
      text: 'A',
      holds: [true, true, false],
      count: [2, 3],
      rest: [third],
    },
    {
      name: 'another text in the form',
      drives: [first, second, third],
      text: 'B',
      holds: [false, false, false],
      count: [0, 3],
      rest: [first, second, third],
    },
    // Counted among the loggers plugged in, but no write can go to it until it is mounted.
    {
      name: 'a logger not mounted',
      drives: [first, unmounted],
      text: 'A',
      holds: [true, false],
      count: [1, 2],
      rest: [],
    },
    // A fresh logger mounted where a written one was: its identity tells them apart.
    {
      name: 'a written logger swapped for a fresh one',
      drives: [{ ...at(9), path: first.path, device: first.device }, second],
      text: 'A',
      holds: [false, true],
      count: [1, 2],
      rest: [{ ...at(9), path: first.path, device: first.device }],
    },
    {
      name: 'a written logger at another mount point',
      drives: [{ ...first, path: '/media/u/elsewhere' }, third],
      text: 'A',
      holds: [true, false],
      count: [1, 2],
      rest: [third],
    },
    {
      name: 'a logger known by nothing but its mount point',
      drives: [at(0, { fileSystemUuid: null, serial: null, device: null }), second],
      text: 'A',
      holds: [false, true],
      count: [1, 2],
      rest: [at(0, { fileSystemUuid: null, serial: null, device: null })],
    },
  ])('$name', ({ drives, text, holds, count, rest }) => {
    const counted = countWritten(written, drives, text);
    expect(counted.holds).toEqual(holds);
    expect([counted.written, counted.total]).toEqual(count);
    expect(counted.notYetWritten).toEqual(rest);
  });
});
