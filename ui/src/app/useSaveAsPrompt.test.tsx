// @vitest-environment happy-dom
import { act, cleanup, renderHook } from '@testing-library/preact';
import { afterEach, expect, it } from 'vitest';
import { useSaveAsPrompt } from './useSaveAsPrompt';

afterEach(cleanup);

/** How a promise has settled so far: its value, or "waiting". */
function watch<T>(promise: Promise<T>) {
  const seen: { value: T | 'waiting' } = { value: 'waiting' };
  void promise.then((value) => (seen.value = value));
  return seen;
}

it('opens on request and tells the waiting workflow only when finished', async () => {
  const { result } = renderHook(() => useSaveAsPrompt());
  expect(result.current.isOpen).toBe(false);
  let outcome!: { value: boolean | 'waiting' };
  act(() => {
    outcome = watch(result.current.request());
  });
  expect(result.current.isOpen).toBe(true);
  act(() => result.current.close());
  await Promise.resolve();
  expect(result.current.isOpen).toBe(false);
  expect(outcome.value).toBe('waiting');
  act(() => result.current.finish(true));
  await Promise.resolve();
  expect(outcome.value).toBe(true);
});

it('ends an earlier request as not saved when a second one comes', async () => {
  const { result } = renderHook(() => useSaveAsPrompt());
  let first!: { value: boolean | 'waiting' };
  let second!: { value: boolean | 'waiting' };
  act(() => {
    first = watch(result.current.request());
  });
  act(() => {
    second = watch(result.current.request());
  });
  await Promise.resolve();
  expect(first.value).toBe(false);
  expect(second.value).toBe('waiting');
  act(() => result.current.finish(true));
  act(() => result.current.finish(false));
  await Promise.resolve();
  expect(second.value).toBe(true);
});
