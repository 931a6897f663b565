// @vitest-environment happy-dom
import { act, cleanup, renderHook } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import type { ProfileInfo } from '../records';
import { deferred, nextTask } from '../testing/async';
import {
  installFakeBridge,
  removeFakeBridge,
  storedProfile,
  type CommandHandler,
} from '../testing/fakeBridge';
import { builtInProfile } from './records';
import { firstPartSize, laterPartSize, useProfileList } from './useProfileList';

const deviceId = 'r7350';
const folder = '/home/u/profiles/r7350';
const lake = storedProfile('p-lake', 'Lake');
const road = storedProfile('p-road', 'Road');
const defaultEntry = builtInProfile('Default');

afterEach(() => {
  cleanup();
  removeFakeBridge();
});

async function listing(handlers: Record<string, CommandHandler>) {
  const bridge = installFakeBridge(handlers);
  const hook = renderHook(() => useProfileList(deviceId, 'Default'));
  await nextTask();
  const refresh = () =>
    act(async () => {
      await hook.result.current.refresh();
    });
  return { ...hook, bridge, refresh };
}

describe('the profile list', () => {
  it('lists with the device id at once, the Default entry first', async () => {
    const { result, bridge } = await listing({ list_profiles: () => [lake, road] });
    expect(bridge.callsOf('list_profiles')).toEqual([
      { deviceId, listing: '1', from: 0, count: firstPartSize },
    ]);
    expect(result.current.profiles).toEqual([defaultEntry, lake, road]);
    expect(result.current.listingFailure).toBeNull();
  });

  it('drops built-in entries of the native list and keeps its order', async () => {
    const nativeDefault: ProfileInfo = { ...road, id: 'x', builtIn: true, displayName: 'X' };
    const { result } = await listing({ list_profiles: () => [road, nativeDefault, lake] });
    expect(result.current.profiles.map((p) => p.displayName)).toEqual(['Default', 'Road', 'Lake']);
  });

  it('keeps the failure sentence while the list shrank to Default, and drops it once listing works', async () => {
    const sentence =
      'The profile folder /home/u/profiles/r7350 is not a folder. Move that file away, then try again.';
    let answer: () => unknown = () => {
      throw sentence;
    };
    const { result, refresh } = await listing({ list_profiles: () => answer() });
    expect(result.current.profiles).toEqual([defaultEntry]);
    expect(result.current.listingFailure).toBe(sentence);
    answer = () => [lake];
    await refresh();
    expect(result.current.profiles).toEqual([defaultEntry, lake]);
    expect(result.current.listingFailure).toBeNull();
  });

  it('ignores answers that arrive after the page is gone', async () => {
    const list = deferred<ProfileInfo[]>();
    const { result, unmount } = await listing({ list_profiles: () => list.promise });
    unmount();
    list.resolve([lake]);
    await nextTask();
    expect(result.current.profiles).toEqual([defaultEntry]);
  });
});

/** A folder of `count` stored profiles, answering each part as the native side does. */
function folderOf(count: number) {
  const stored = Array.from({ length: count }, (_, i) => storedProfile(`p-${i}`, `Trip ${i}`));
  const part: CommandHandler = ({ from, count }) =>
    stored.slice(from as number, (from as number) + (count as number));
  return { stored, part };
}

/** Lets the answers, and the frames a long list waits for, come until `done` holds. */
async function until(done: () => boolean) {
  for (let i = 0; i < 100 && !done(); i++) await nextTask();
}

describe('a long profile list', () => {
  const later = (from: number) => ({ deviceId, listing: '1', from, count: laterPartSize });
  it.each([
    { name: 'a list shorter than the first part', count: 3, parts: [] },
    { name: 'a list as long as the first part', count: firstPartSize, parts: [firstPartSize] },
    {
      name: 'a list of several parts',
      count: firstPartSize + 2 * laterPartSize + 7,
      parts: [firstPartSize, firstPartSize + laterPartSize, firstPartSize + 2 * laterPartSize],
    },
  ])('is read in parts of one listing until one comes short: $name', async ({ count, parts }) => {
    const { stored, part } = folderOf(count);
    const { result, bridge } = await listing({ list_profiles: part });
    await until(() => result.current.profiles.length === count + 1);
    expect(bridge.callsOf('list_profiles')).toEqual([
      { deviceId, listing: '1', from: 0, count: firstPartSize },
      ...parts.map(later),
    ]);
    expect(result.current.profiles).toEqual([defaultEntry, ...stored]);
    expect(bridge.callsOf('count_unlisted_profiles')).toHaveLength(1);
  });

  it('shows the whole list at once, never a part of it', async () => {
    const { part } = folderOf(firstPartSize + 10);
    installFakeBridge({ list_profiles: part });
    const shown: number[] = [];
    const { result } = renderHook(() => {
      const list = useProfileList(deviceId, 'Default');
      shown.push(list.profiles.length);
      return list;
    });
    await until(() => result.current.profiles.length > 1);
    expect([...new Set(shown)]).toEqual([1, firstPartSize + 11]);
  });

  it('shrinks to Default with the sentence when a later part fails', async () => {
    const { stored, part } = folderOf(firstPartSize + 10);
    const sentence = 'The profile list changed while it was read. List the profiles again.';
    let failing = true;
    const { result, refresh } = await listing({
      list_profiles: (args) => {
        if (failing && args.from !== 0) throw sentence;
        return part(args);
      },
    });
    await until(() => result.current.listingFailure !== null);
    expect(result.current.profiles).toEqual([defaultEntry]);
    expect(result.current.listingFailure).toBe(sentence);
    failing = false;
    await refresh();
    await until(() => result.current.profiles.length > 1);
    expect(result.current.profiles).toEqual([defaultEntry, ...stored]);
    expect(result.current.listingFailure).toBeNull();
  });

  it('takes only the newest listing, which answers last or not, and stops reading an older one', async () => {
    const first = deferred<ProfileInfo[]>();
    const { stored } = folderOf(firstPartSize);
    const { result, bridge, refresh } = await listing({
      list_profiles: (args) => (args.listing === '1' ? first.promise : [road]),
    });
    await refresh();
    expect(result.current.profiles).toEqual([defaultEntry, road]);
    // The older listing's answer comes after the newer one's, and a whole part: it asks for no more.
    first.resolve(stored);
    await until(() => bridge.callsOf('list_profiles').length > 2);
    expect(result.current.profiles).toEqual([defaultEntry, road]);
    expect(bridge.callsOf('list_profiles').map((call) => call.listing)).toEqual(['1', '2']);
  });
});

describe('profile files the listing left out', () => {
  it.each([
    { name: 'none', answer: () => ({ count: 0, folder }), unlisted: null },
    { name: 'one', answer: () => ({ count: 1, folder }), unlisted: { count: 1, folder } },
    { name: 'three', answer: () => ({ count: 3, folder }), unlisted: { count: 3, folder } },
    {
      name: 'a failure',
      answer: () => {
        throw 'Permission denied (os error 13)';
      },
      unlisted: null,
    },
    { name: 'a malformed reply', answer: () => ({ count: '3', folder }), unlisted: null },
  ])('counts them after the listing, for $name', async ({ answer, unlisted }) => {
    const { result, bridge } = await listing({ count_unlisted_profiles: answer });
    expect(bridge.callsOf('count_unlisted_profiles')).toEqual([{ deviceId }]);
    expect(result.current.unlisted).toEqual(unlisted);
    expect(result.current.listingFailure).toBeNull();
  });

  it('asks again after each listing, and asks nothing when the listing failed', async () => {
    const counts = [3, 1, 0];
    let answer: () => unknown = () => [lake];
    const { result, bridge, refresh } = await listing({
      list_profiles: () => answer(),
      count_unlisted_profiles: () => ({ count: counts.shift() ?? 0, folder }),
    });
    expect(result.current.unlisted).toEqual({ count: 3, folder });
    await refresh();
    expect(result.current.unlisted).toEqual({ count: 1, folder });
    answer = () => {
      throw 'Permission denied (os error 13)';
    };
    await refresh();
    expect(bridge.callsOf('count_unlisted_profiles')).toHaveLength(2);
    expect(result.current.unlisted).toBeNull();
  });
});
