import { describe, expect, it } from 'vitest';
import { fleetEjectNotice, fleetWriteNotice, offloadNotice } from './noticeTexts';

const failure = (n: number, sentence = 'The drive is read-only.') => ({
  name: `Veltrana R-7350, serial S${n}`,
  sentence,
});

describe('fleetWriteNotice', () => {
  it.each([
    [
      1,
      1,
      [],
      'Written to 1 logger',
      'Eject it in the window (Eject all), then it may be unplugged.',
    ],
    [
      0,
      1,
      [failure(0)],
      'Written to 0 of 1 logger',
      'Not written to Veltrana R-7350, serial S0: The drive is read-only.',
    ],
    [
      8,
      8,
      [],
      'Written to all 8 loggers',
      'Eject them in the window (Eject all), then they may be unplugged.',
    ],
  ])('%i of %i', (written, total, failed, title, body) => {
    expect(fleetWriteNotice(written, total, failed)).toEqual({ title, body });
  });

  it('names three failures, counts the rest, and cuts a long sentence', () => {
    const long = 'x'.repeat(400);
    const { body } = fleetWriteNotice(7, 12, [
      failure(1, long),
      ...[2, 3, 4, 5, 6].map((n) => failure(n)),
    ]);
    const lines = body.split('\n');
    expect(lines).toHaveLength(5);
    expect(lines[1]).toBe(`Not written to Veltrana R-7350, serial S1: ${'x'.repeat(159)}…`);
    expect(lines[3]).toBe('Not written to Veltrana R-7350, serial S3: The drive is read-only.');
    expect(lines[4]).toBe('and 3 more: see the window.');
    // Within what the shell takes (1000 characters), however many loggers fail with long sentences.
    expect([...body].length).toBeLessThanOrEqual(1000);
  });
});

describe('fleetEjectNotice', () => {
  it.each([
    [3, 3, [], 'Ejected all 3 loggers', 'They may be unplugged now.'],
    [1, 1, [], 'Ejected 1 logger', 'It may be unplugged now.'],
    [
      1,
      2,
      [failure(1, 'The drive is busy.')],
      'Ejected 1 of 2 loggers',
      'It may be unplugged now.\nCould not eject Veltrana R-7350, serial S1: The drive is busy.',
    ],
  ])('%i of %i', (ejected, total, failed, title, body) => {
    expect(fleetEjectNotice(ejected, total, failed)).toEqual({ title, body });
  });
});

describe('offloadNotice', () => {
  const copy = (n: number, complete = true, filesFailed = 0) => ({
    name: `Collar ${n}`,
    complete,
    filesFailed,
    failure: null,
  });
  it.each([
    [
      [copy(1)],
      'Copied and verified 1 logger',
      'Eject it in the window, then it may be unplugged.',
    ],
    [
      [copy(1, false, 1)],
      'Copied and verified 0 of 1 logger',
      '1 file not copied: see the window.',
    ],
    [
      [copy(1), copy(2), copy(3), copy(4), copy(5, false, 3), copy(6, false, 1)],
      'Copied and verified 4 of 6 loggers',
      'Every file verified from Collar 1, Collar 2, Collar 3 and 1 more: eject them in the window, ' +
        'then they may be unplugged.\n4 files not copied: see the window.',
    ],
  ])('%j', (loggers, title, body) => {
    expect(offloadNotice(loggers)).toEqual({ title, body });
  });
});
