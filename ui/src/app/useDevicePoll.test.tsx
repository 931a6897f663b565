// @vitest-environment happy-dom
import { renderHook } from '@testing-library/preact';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { DriveRecord } from '../records';
import { advance, deferred, nextTask } from '../testing/async';
import {
  installFakeBridge,
  logger,
  noLoggers,
  oneLogger,
  withFakePollTimerPerTest,
  twoLoggers,
  unmountedLogger,
  type CommandHandler,
  type FakeBridgeOptions,
} from '../testing/fakeBridge';
import { volumeOfDrives } from './records';
import { drivesChangedEvent, noVolume, useDevicePoll } from './useDevicePoll';

const deviceId = 'r7350';
const oneVolume = volumeOfDrives(oneLogger);
/** Several loggers of which only one is mounted: neither Write nor the write to all can go to them. */
const mixed = [...unmountedLogger, twoLoggers[1]!];

withFakePollTimerPerTest();

/** The poll of a page that answers the drive query with `answer`, once its first answer is in. */
async function poll(
  answer: CommandHandler,
  handlers: Record<string, CommandHandler> = {},
  options: FakeBridgeOptions = {},
) {
  const bridge = installFakeBridge({ list_device_drives: answer, ...handlers }, options);
  const warnings = vi.fn();
  const hook = renderHook(() => useDevicePoll(deviceId, warnings));
  await nextTask();
  const queries = () => bridge.callsOf('list_device_drives');
  const changed = async (payload: unknown = { deviceId }) => {
    bridge.emit(drivesChangedEvent, payload);
    await nextTask();
  };
  return { ...hook, bridge, warnings, queries, changed };
}

describe('device polling', () => {
  it('polls every 1500 ms with the device id and gives the loggers found', async () => {
    const answers = [noLoggers, oneLogger];
    const { result, queries } = await poll(() => answers.shift() ?? oneLogger);
    expect(queries()).toEqual([{ deviceId }]);
    expect(result.current.volume).toEqual(noVolume);
    expect(result.current.drives).toEqual([]);
    await advance(1499);
    expect(queries()).toHaveLength(1);
    await advance(1);
    expect(queries()).toHaveLength(2);
    expect(result.current).toMatchObject({
      volume: oneVolume,
      drives: oneLogger,
      notAnswering: false,
    });
  });

  it('keeps the same records while the answers repeat them', async () => {
    const { result } = await poll(() => oneLogger.map((drive) => ({ ...drive })));
    const { volume, drives } = result.current;
    await advance(1500 * 3);
    expect(result.current.volume).toBe(volume);
    expect(result.current.drives).toBe(drives);
  });

  it.each([
    { name: 'one mounted', drives: oneLogger, present: true, ambiguous: false },
    { name: 'one not mounted', drives: unmountedLogger, present: false, ambiguous: false },
    { name: 'two mounted', drives: twoLoggers, present: true, ambiguous: true },
    {
      name: 'two, neither mounted',
      drives: [...unmountedLogger, logger({ path: null, mounted: false, device: '/dev/sdc1' })],
      present: false,
      ambiguous: true,
    },
  ])('makes the drive state of $name', async ({ drives, present, ambiguous }) => {
    const { result } = await poll(() => drives);
    expect(result.current.drives).toEqual(drives);
    expect(result.current.volume).toMatchObject({ present, ambiguous });
  });

  const stretch = [true, false, true];
  it.each([
    {
      name: 'not, mixed, mixed, not, mixed',
      polls: ['no', 'mixed', 'mixed', 'no', 'mixed'],
      stretch,
    },
    { name: 'mixed, failed, mixed', polls: ['mixed', 'fail', 'mixed'], stretch },
    { name: 'mixed, mixed, one drive, mixed', polls: ['mixed', 'mixed', 'one', 'mixed'], stretch },
    { name: 'two unmounted, one unmounted, mixed', polls: ['twoOff', 'off', 'mixed'], stretch },
    // Once the second logger is mounted they can all be written: the warning ends.
    { name: 'mixed, both mounted, mixed', polls: ['mixed', 'fleet', 'mixed'], stretch },
    { name: 'both mounted throughout', polls: ['one', 'fleet', 'fleet', 'no'], stretch: [] },
  ])(
    'warns about several loggers once per stretch, and says when it ends: $name',
    async ({ polls, stretch: expected }) => {
      const answers = [...polls];
      const { warnings, queries } = await poll(() => {
        const next = answers.shift();
        if (next === 'fail') throw 'gone';
        if (next === 'twoOff') return [...unmountedLogger, ...unmountedLogger];
        if (next === 'off') return unmountedLogger;
        if (next === 'fleet') return twoLoggers;
        return next === 'mixed' ? mixed : next === 'one' ? oneLogger : noLoggers;
      });
      for (let i = 1; i < polls.length; i++) await advance(1500);
      expect(queries()).toHaveLength(polls.length);
      expect(warnings.mock.calls).toEqual(expected.map((warn) => [warn]));
    },
  );

  it('sends no drive query while the last is unanswered, and polls again once it is', async () => {
    const slow = deferred<DriveRecord[]>();
    const answers: (() => unknown)[] = [() => slow.promise, () => oneLogger];
    const { result, queries } = await poll(() => answers.shift()!());
    await advance(1500 * 4);
    expect(queries()).toHaveLength(1);
    slow.resolve(noLoggers);
    await nextTask();
    expect(result.current.volume.present).toBe(false);
    await advance(1500);
    expect(queries()).toHaveLength(2);
    expect(result.current.volume).toEqual(oneVolume);
  });

  it('polls again after a failed or malformed answer', async () => {
    const answers: (() => unknown)[] = [
      () => {
        throw 'gone';
      },
      () => [{ mounted: 'yes' }],
      () => oneLogger,
    ];
    const { result, queries } = await poll(() => answers.shift()!());
    await advance(1500);
    await advance(1500);
    expect(queries()).toHaveLength(3);
    expect(result.current.volume).toEqual(oneVolume);
  });

  it('treats a malformed drive list as no logger, and says nothing of it', async () => {
    const answers: unknown[] = [mixed, [mixed[0], { ...mixed[1], size: -1 }], mixed];
    const { result, warnings } = await poll(() => answers.shift());
    expect(warnings).toHaveBeenCalledTimes(1);
    await advance(1500);
    expect(result.current.volume).toEqual(noVolume);
    expect(result.current.drives).toEqual([]);
    await advance(1500);
    expect(result.current.drives).toEqual(mixed);
    // The malformed answer ended the stretch of several, as a failed one does.
    expect(warnings.mock.calls).toEqual([[true], [false], [true]]);
  });

  it('stops polling and ignores the answer under way once unmounted', async () => {
    const found = deferred<DriveRecord[]>();
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { unmount, queries, warnings, bridge } = await poll(() => found.promise);
    expect(bridge.listenerCount(drivesChangedEvent)).toBe(1);
    unmount();
    expect(bridge.listenerCount(drivesChangedEvent)).toBe(0);
    found.resolve(twoLoggers);
    await nextTask();
    await advance(4500);
    bridge.emit(drivesChangedEvent, { deviceId });
    await nextTask();
    expect(queries()).toHaveLength(1);
    expect(warnings).not.toHaveBeenCalled();
    expect(errors).not.toHaveBeenCalled();
    errors.mockRestore();
  });
});

describe('the poll interval', () => {
  it.each([
    { name: 'a watcher runs', watch: () => true, interval: 10_000 },
    { name: 'no watcher could start', watch: () => false, interval: 1500 },
    {
      name: 'the watch command fails',
      watch: () => {
        throw 'Command watch_device_drives not found';
      },
      interval: 1500,
    },
    { name: 'the watch answer is not a boolean', watch: () => 'yes', interval: 1500 },
  ])('is $interval ms when $name', async ({ watch, interval }) => {
    const { bridge, queries } = await poll(() => oneLogger, { watch_device_drives: watch });
    expect(bridge.callsOf('watch_device_drives')).toEqual([{ deviceId }]);
    expect(queries()).toHaveLength(1);
    await advance(interval - 1);
    expect(queries()).toHaveLength(1);
    await advance(1);
    expect(queries()).toHaveLength(2);
    await advance(interval);
    expect(queries()).toHaveLength(3);
  });
});

describe('native change events', () => {
  it('ask for the loggers at once, and show what the answer says', async () => {
    const answers = [noLoggers, unmountedLogger];
    const { result, queries, changed } = await poll(() => answers.shift() ?? oneLogger, {
      watch_device_drives: () => true,
    });
    expect(result.current.drives).toEqual([]);
    await changed();
    expect(queries()).toHaveLength(2);
    expect(result.current.drives).toEqual(unmountedLogger);
    await changed({});
    expect(queries()).toHaveLength(3);
    expect(result.current.volume).toEqual(oneVolume);
  });

  it('about another device ask nothing', async () => {
    const { queries, changed } = await poll(() => oneLogger);
    await changed({ deviceId: 'r9000' });
    expect(queries()).toHaveLength(1);
  });

  it('during a query ask once more right after it, never two at once', async () => {
    const first = deferred<DriveRecord[]>();
    const second = deferred<DriveRecord[]>();
    const answers: (() => unknown)[] = [() => first.promise, () => second.promise];
    const { result, queries, changed } = await poll(() => (answers.shift() ?? (() => oneLogger))());
    await changed();
    await changed();
    await changed();
    expect(queries()).toHaveLength(1);
    first.resolve(noLoggers);
    await nextTask();
    expect(queries()).toHaveLength(2);
    await changed();
    expect(queries()).toHaveLength(2);
    second.resolve(unmountedLogger);
    await nextTask();
    expect(queries()).toHaveLength(3);
    expect(result.current.drives).toEqual(oneLogger);
    await nextTask();
    expect(queries()).toHaveLength(3);
  });

  it('follow a failed query as well', async () => {
    const first = deferred<DriveRecord[]>();
    const answers: (() => unknown)[] = [() => first.promise];
    const { result, queries, changed } = await poll(() => (answers.shift() ?? (() => oneLogger))());
    await changed();
    first.reject('gone');
    await nextTask();
    expect(queries()).toHaveLength(2);
    expect(result.current.drives).toEqual(oneLogger);
  });

  it('are not needed: without them the page polls as before', async () => {
    const { result, queries } = await poll(
      () => oneLogger,
      { watch_device_drives: () => true },
      { events: false },
    );
    expect(result.current.drives).toEqual(oneLogger);
    expect(queries()).toHaveLength(1);
    // The watcher's events could not reach the page, so the poll stays at 1500 ms.
    await advance(1500);
    expect(queries()).toHaveLength(2);
  });

  it('refresh asks at once, or right after the query under way', async () => {
    const first = deferred<DriveRecord[]>();
    const answers: (() => unknown)[] = [() => oneLogger, () => first.promise];
    const { result, queries } = await poll(() => (answers.shift() ?? (() => twoLoggers))());
    result.current.refresh();
    await nextTask();
    expect(queries()).toHaveLength(2);
    result.current.refresh();
    await nextTask();
    expect(queries()).toHaveLength(2);
    first.resolve(unmountedLogger);
    await nextTask();
    expect(queries()).toHaveLength(3);
    expect(result.current.drives).toEqual(twoLoggers);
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
    const later = deferred<DriveRecord[]>();
    const answers: (() => unknown)[] = [() => oneLogger];
    const { result, queries } = await poll(() => (answers.shift() ?? (() => later.promise))());
    await advance(1500);
    expect(queries()).toHaveLength(2);
    await advance(1000);
    expect(result.current).toMatchObject({ volume: oneVolume, notAnswering: false });
    await advance(1000);
    expect(result.current).toMatchObject({ volume: oneVolume, notAnswering: true });
    await advance(1500 * 4);
    expect(result.current.notAnswering).toBe(true);
    expect(queries()).toHaveLength(2);
    later.resolve(oneLogger);
    await nextTask();
    expect(result.current).toMatchObject({ volume: oneVolume, notAnswering: false });
    await advance(1500);
    expect(queries()).toHaveLength(3);
  });

  it('recovers also when the late answer is a failure', async () => {
    const stalled = deferred<DriveRecord[]>();
    const answers: (() => unknown)[] = [() => stalled.promise];
    const { result } = await poll(() => (answers.shift() ?? (() => oneLogger))());
    await advance(2000);
    expect(result.current.notAnswering).toBe(true);
    stalled.reject('gone');
    await nextTask();
    expect(result.current).toMatchObject({ volume: noVolume, notAnswering: false });
  });

  it('says so for a query an event asked for, too', async () => {
    const later = deferred<DriveRecord[]>();
    const answers: (() => unknown)[] = [() => oneLogger];
    const { result, changed } = await poll(() => (answers.shift() ?? (() => later.promise))(), {
      watch_device_drives: () => true,
    });
    await changed();
    await advance(2000);
    expect(result.current.notAnswering).toBe(true);
    later.resolve(noLoggers);
    await nextTask();
    expect(result.current).toMatchObject({ volume: noVolume, notAnswering: false });
  });
});
