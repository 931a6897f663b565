import { describe, expect, it } from 'vitest';
import type { DeviceFile, DeviceFiles, WriteReceipt } from '../records';
import { logger } from '../testing/fakeBridge';
import { loggerState, type LoggerStateFacts } from './loggerState';

const writtenAt = '2026-12-16T19:42:07Z';
const seconds = Date.parse(writtenAt) / 1000;
const lakeText = 'Format=CSV\n';
const file = (text: string, at: number): DeviceFile => ({ text, modifiedAt: String(at) });
const files = (config: DeviceFile | null, info: DeviceFile | null): DeviceFiles => ({
  config,
  info,
});

function receipt(change: Partial<WriteReceipt> = {}): WriteReceipt {
  return {
    time: writtenAt,
    logger: {
      fileSystemUuid: '1A2B-3C4D',
      serial: 'R7350-0001',
      driveName: 'Veltrana R-7350',
      mountPoint: '/media/R-7350',
    },
    profile: { id: 'p-lake', displayName: 'Lake', builtIn: false },
    text: lakeText,
    sha256: 'a'.repeat(64),
    ...change,
  };
}

const failed = receipt({ outcome: 'failed', failure: 'R-7350 is read-only.' });
const otherLogger = receipt({
  logger: {
    fileSystemUuid: '9999-0000',
    serial: 'R7350-0099',
    driveName: null,
    mountPoint: '/media/R-7350',
  },
});
const lake = { profileName: 'Lake', writtenAt };
const base: LoggerStateFacts = { drive: logger(), receipts: [], files: null, formText: lakeText };

describe('loggerState', () => {
  it.each<[string, Partial<LoggerStateFacts>, ReturnType<typeof loggerState>]>([
    ['nothing known of it', {}, { kind: 'ready' }],
    [
      'a write under way, whatever came before',
      { writing: true, receipts: [failed] },
      { kind: 'writing' },
    ],
    [
      'plugged in, not mounted',
      { drive: logger({ mounted: false, path: null }) },
      { kind: 'notMounted' },
    ],
    ['read-only', { drive: logger({ readOnly: true }) }, { kind: 'readOnly' }],
    [
      'its newest attempt failed',
      { receipts: [failed, receipt()] },
      { kind: 'failed', sentence: 'R-7350 is read-only.' },
    ],
    [
      'a failure before a write that stood',
      { receipts: [receipt(), failed] },
      { kind: 'written', ...lake },
    ],
    ['written, its files not read yet', { receipts: [receipt()] }, { kind: 'written', ...lake }],
    [
      'written and waiting on the logger',
      { receipts: [receipt()], files: files(file(lakeText, seconds), null) },
      { kind: 'written', ...lake },
    ],
    [
      'taken: CONFIG.TXT gone, INFO.TXT newer',
      { receipts: [receipt()], files: files(null, file('report', seconds + 60)) },
      { kind: 'applied', ...lake },
    ],
    [
      'another configuration over the written one, unlike the form',
      { receipts: [receipt()], files: files(file('Format=GPX\n', seconds + 5), null) },
      { kind: 'differs' },
    ],
    [
      'a waiting configuration of its own that is the form',
      { files: files(file(lakeText, seconds), null) },
      { kind: 'ready' },
    ],
    // The command line has no form to compare with.
    [
      'no form',
      { formText: null, files: files(file('Format=GPX\n', seconds), null) },
      { kind: 'ready' },
    ],
    ["another logger's receipt", { receipts: [otherLogger] }, { kind: 'ready' }],
    [
      'no identity: receipts cannot name it, the session can',
      {
        drive: logger({ serial: null, fileSystemUuid: null, device: null }),
        receipts: [receipt()],
        session: { outcome: 'failed', sentence: 'No space left on R-7350.', writtenAt },
      },
      { kind: 'failed', sentence: 'No space left on R-7350.' },
    ],
    [
      'a failure this window saw after the newest receipt',
      {
        receipts: [receipt()],
        session: {
          outcome: 'failed',
          sentence: 'No space left on R-7350.',
          writtenAt: '2026-12-16T19:50:00.250Z',
        },
      },
      { kind: 'failed', sentence: 'No space left on R-7350.' },
    ],
    [
      'a receipt newer than what this window saw (another program wrote)',
      {
        receipts: [receipt({ time: '2026-12-16T20:00:00Z' })],
        session: { outcome: 'failed', sentence: 'No space left on R-7350.', writtenAt },
      },
      { kind: 'written', profileName: 'Lake', writtenAt: '2026-12-16T20:00:00Z' },
    ],
  ])('%s', (_, facts, state) => {
    expect(loggerState({ ...base, ...facts })).toEqual(state);
  });
});
