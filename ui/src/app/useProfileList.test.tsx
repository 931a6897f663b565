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
import { useProfileList } from './useProfileList';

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
    expect(bridge.callsOf('list_profiles')).toEqual([{ deviceId }]);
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
