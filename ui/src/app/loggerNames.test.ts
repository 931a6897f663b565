import { describe, expect, it } from 'vitest';
import { loggerName, shortUuid, type LoggerFacts } from './loggerNames';

const none: LoggerFacts = { driveName: null, serial: null, fileSystemUuid: null, mountPoint: null };

describe('loggerName', () => {
  it.each<[string, Partial<LoggerFacts>, string, boolean]>([
    [
      'drive name and serial',
      {
        driveName: 'Veltrana R-7350',
        serial: 'A1B2',
        fileSystemUuid: '1A2B-3C4D',
        mountPoint: '/m',
      },
      'Veltrana R-7350, serial A1B2',
      true,
    ],
    ['a serial alone', { serial: 'A1B2', mountPoint: '/m' }, 'Serial A1B2', true],
    [
      'no serial: the volume, short',
      { driveName: 'Loop', fileSystemUuid: '0b8f3c1e-77aa-4f2e-9d1c-2b0e5a6f7c8d' },
      'Loop, volume 0B8F3C1E',
      true,
    ],
    ['a FAT volume serial as it is', { fileSystemUuid: '1a2b-3c4d' }, 'Volume 1A2B-3C4D', true],
    [
      'blank fields count as unknown',
      { serial: '  ', fileSystemUuid: '', mountPoint: '/media/R-7350' },
      '/media/R-7350 (no identity of its own)',
      false,
    ],
    ['nothing at all', {}, 'Logger not identified', false],
  ])('%s', (_, facts, text, identified) => {
    expect(loggerName({ ...none, ...facts })).toEqual({ text, identified });
  });

  it('never names two loggers at one mount point alike when they have volumes', () => {
    const first = loggerName({ ...none, fileSystemUuid: 'AAAA-0001', mountPoint: '/media/r-7350' });
    const second = loggerName({
      ...none,
      fileSystemUuid: 'AAAA-0002',
      mountPoint: '/media/r-7350',
    });
    expect(first.text).not.toBe(second.text);
  });
});

describe('shortUuid', () => {
  it('keeps a short serial and cuts a long UUID to eight digits', () => {
    expect(shortUuid('ab12-cd34')).toBe('AB12-CD34');
    expect(shortUuid('12345678-90ab-cdef-1234-567890abcdef')).toBe('12345678');
  });
});
