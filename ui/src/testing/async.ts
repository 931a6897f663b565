// Timing helpers for the page's DOM tests.
import { act } from '@testing-library/preact';
import { vi } from 'vitest';

/** A promise whose settling the test decides. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Lets every answer under way arrive and every redraw happen. */
export async function nextTask() {
  await act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

/** Runs the faked timers forward, then lets the answers arrive. */
export async function advance(ms: number) {
  act(() => {
    vi.advanceTimersByTime(ms);
  });
  await nextTask();
}
