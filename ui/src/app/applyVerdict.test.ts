import { describe, expect, it } from 'vitest';
import type { DeviceFile, WriteReceipt } from '../records';
import { applyVerdict } from './applyVerdict';

const writtenAt = '2026-12-16T19:42:07Z';
const writtenSeconds = Date.parse(writtenAt) / 1000;
const file = (text: string, seconds: number): DeviceFile => ({
  text,
  modifiedAt: String(seconds),
});
const receipt: WriteReceipt = {
  time: writtenAt,
  logger: {
    fileSystemUuid: '1A2B-3C4D',
    serial: null,
    driveName: null,
    mountPoint: '/media/R-7350',
  },
  profile: { id: 'p-lake', displayName: 'Lake', builtIn: false },
  text: 'Format=CSV\n',
  sha256: 'a'.repeat(64),
};
const applied = { kind: 'applied', profileName: 'Lake', writtenAt };
const failed: WriteReceipt = { ...receipt, outcome: 'failed', failure: 'Read-only file system.' };

describe('applyVerdict', () => {
  it.each([
    { name: 'no receipt', config: file('Format=CSV\n', 1), info: null, with: null, verdict: null },
    {
      name: 'CONFIG.TXT with the text written',
      config: file('Format=CSV\n', writtenSeconds),
      info: file('report', writtenSeconds + 100),
      with: receipt,
      verdict: { kind: 'waiting' },
    },
    {
      // One character off is another configuration, not the one written.
      name: 'CONFIG.TXT with another text',
      config: file('Format=CSV\r\n', writtenSeconds),
      info: null,
      with: receipt,
      verdict: null,
    },
    {
      name: 'CONFIG.TXT gone, INFO.TXT a second newer',
      config: null,
      info: file('report', writtenSeconds + 1),
      with: receipt,
      verdict: applied,
    },
    {
      // Whole seconds on both sides: the same second does not show that the logger ran after the write.
      name: 'CONFIG.TXT gone, INFO.TXT of the same second',
      config: null,
      info: file('report', writtenSeconds),
      with: receipt,
      verdict: { kind: 'unconfirmed', infoModifiedAt: String(writtenSeconds) },
    },
    {
      name: 'CONFIG.TXT gone, INFO.TXT older',
      config: null,
      info: file('report', writtenSeconds - 3600),
      with: receipt,
      verdict: { kind: 'unconfirmed', infoModifiedAt: String(writtenSeconds - 3600) },
    },
    {
      name: 'CONFIG.TXT gone, no INFO.TXT',
      config: null,
      info: null,
      with: receipt,
      verdict: { kind: 'unconfirmed', infoModifiedAt: null },
    },
    {
      name: 'a receipt that says written, its text on the logger',
      config: file('Format=CSV\n', writtenSeconds),
      info: null,
      with: { ...receipt, outcome: 'written' as const },
      verdict: { kind: 'waiting' },
    },
    // A failed write put nothing on the logger: the same text there, or a newer report, is not its doing.
    {
      name: 'a failed write, its text on the logger',
      config: file('Format=CSV\n', writtenSeconds),
      info: null,
      with: failed,
      verdict: null,
    },
    {
      name: 'a failed write, CONFIG.TXT gone and INFO.TXT newer',
      config: null,
      info: file('report', writtenSeconds + 100),
      with: failed,
      verdict: null,
    },
  ])('with $name', ({ config, info, with: newest, verdict }) => {
    expect(applyVerdict({ config, info }, newest)).toEqual(verdict);
  });
});
