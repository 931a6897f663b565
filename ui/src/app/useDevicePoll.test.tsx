// @vitest-environment happy-dom
import { cleanup, renderHook } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { VolumeInfo } from '../records';
import { advance, deferred, nextTask } from '../testing/async';
import {
  installFakeBridge,
  oneDrive,
  removeFakeBridge,
  twoDrives,
  volume,
  type CommandHandler,
} from '../testing/fakeBridge';
import { noVolume, useDevicePoll } from './useDevicePoll';

const deviceId = 'r7350';

beforeEach(() => {
  // Only the polling timer is faked, so that answers still arrive through ordinary tasks.
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
});

afterEach(() => {
  cleanup();
  removeFakeBridge();
  vi.useRealTimers();
});

/** The poll of a page that answers the drive query with `answer`, once its first answer is in. */
async function poll(answer: CommandHandler) {
  const bridge = installFakeBridge({ find_device_volume: answer });
  const warnings = vi.fn();
  const hook = renderHook(() => useDevicePoll(deviceId, warnings));
  await nextTask();
  const queries = () => bridge.callsOf('find_device_volume');
  return { ...hook, bridge, warnings, queries };
}

describe('device polling', () => {
  it('polls every 1500 ms with the device id and gives the drive found', async () => {
    const answers = [volume(), oneDrive];
    const { result, queries } = await poll(() => answers.shift() ?? oneDrive);
    expect(queries()).toEqual([{ deviceId }]);
    expect(result.current.volume).toEqual(noVolume);
    await advance(1499);
    expect(queries()).toHaveLength(1);
    await advance(1);
    expect(queries()).toHaveLength(2);
    expect(result.current).toEqual({ volume: oneDrive, notAnswering: false });
  });

  it('keeps the same record while the answers repeat it', async () => {
    const { result } = await poll(() => ({ ...oneDrive }));
    const first = result.current.volume;
    await advance(1500 * 3);
    expect(result.current.volume).toBe(first);
  });

  it.each([
    { name: 'not, ambiguous, ambiguous, not, ambiguous', polls: ['no', 'two', 'two', 'no', 'two'] },
    { name: 'ambiguous, failed, ambiguous', polls: ['two', 'fail', 'two'] },
    { name: 'ambiguous, ambiguous, one drive, ambiguous', polls: ['two', 'two', 'one', 'two'] },
  ])('warns about several drives once per ambiguous stretch: $name', async ({ polls }) => {
    const answers = [...polls];
    const { warnings, queries } = await poll(() => {
      const next = answers.shift();
      if (next === 'fail') throw 'gone';
      return next === 'two' ? twoDrives : next === 'one' ? oneDrive : volume();
    });
    for (let i = 1; i < polls.length; i++) await advance(1500);
    expect(queries()).toHaveLength(polls.length);
    expect(warnings).toHaveBeenCalledTimes(2);
  });

  it('sends no drive query while the last is unanswered, and polls again once it is', async () => {
    const slow = deferred<VolumeInfo>();
    const answers: (() => unknown)[] = [() => slow.promise, () => oneDrive];
    const { result, queries } = await poll(() => answers.shift()!());
    await advance(1500 * 4);
    expect(queries()).toHaveLength(1);
    slow.resolve(volume());
    await nextTask();
    expect(result.current.volume.present).toBe(false);
    await advance(1500);
    expect(queries()).toHaveLength(2);
    expect(result.current.volume).toEqual(oneDrive);
  });

  it('polls again after a failed or malformed answer', async () => {
    const answers: (() => unknown)[] = [
      () => {
        throw 'gone';
      },
      () => ({ present: 'yes' }),
      () => oneDrive,
    ];
    const { result, queries } = await poll(() => answers.shift()!());
    await advance(1500);
    await advance(1500);
    expect(queries()).toHaveLength(3);
    expect(result.current.volume).toEqual(oneDrive);
  });

  it('treats a malformed drive record as no drive, and says nothing of it', async () => {
    const answers: unknown[] = [oneDrive, { ...oneDrive, matchCount: -1 }, oneDrive];
    const { result, warnings } = await poll(() => answers.shift());
    expect(result.current.volume).toEqual(oneDrive);
    await advance(1500);
    expect(result.current.volume).toEqual(noVolume);
    await advance(1500);
    expect(result.current.volume).toEqual(oneDrive);
    expect(warnings).not.toHaveBeenCalled();
  });

  it('stops polling and ignores the answer under way once unmounted', async () => {
    const found = deferred<VolumeInfo>();
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { unmount, queries, warnings } = await poll(() => found.promise);
    unmount();
    found.resolve(twoDrives);
    await nextTask();
    await advance(4500);
    expect(queries()).toHaveLength(1);
    expect(warnings).not.toHaveBeenCalled();
    expect(errors).not.toHaveBeenCalled();
    errors.mockRestore();
  });
});

describe('a drive that is slow to answer', () => {
  beforeEach(() => {
    // The 2 s limit is a timeout; fake time that also moves on by itself lets answers still arrive.
    vi.useFakeTimers({
      toFake: ['setInterval', 'clearInterval', 'setTimeout', 'clearTimeout'],
      shouldAdvanceTime: true,
    });
  });

  it('says so once a query is unanswered for 2 s, sends no more, and recovers on the answer', async () => {
    const later = deferred<VolumeInfo>();
    const answers: (() => unknown)[] = [() => oneDrive];
    const { result, queries } = await poll(() => (answers.shift() ?? (() => later.promise))());
    await advance(1500);
    expect(queries()).toHaveLength(2);
    await advance(1000);
    expect(result.current).toEqual({ volume: oneDrive, notAnswering: false });
    await advance(1000);
    expect(result.current).toEqual({ volume: oneDrive, notAnswering: true });
    await advance(1500 * 4);
    expect(result.current.notAnswering).toBe(true);
    expect(queries()).toHaveLength(2);
    later.resolve(oneDrive);
    await nextTask();
    expect(result.current).toEqual({ volume: oneDrive, notAnswering: false });
    await advance(1500);
    expect(queries()).toHaveLength(3);
  });

  it('recovers also when the late answer is a failure', async () => {
    const stalled = deferred<VolumeInfo>();
    const answers: (() => unknown)[] = [() => stalled.promise];
    const { result } = await poll(() => (answers.shift() ?? (() => oneDrive))());
    await advance(2000);
    expect(result.current.notAnswering).toBe(true);
    stalled.reject('gone');
    await nextTask();
    expect(result.current).toEqual({ volume: noVolume, notAnswering: false });
  });
});
