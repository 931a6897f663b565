// @vitest-environment happy-dom
import { cleanup, renderHook } from '@testing-library/preact';
import { afterEach, expect, it } from 'vitest';
import { useCloseGuard } from './useCloseGuard';

afterEach(cleanup);

it('answers the window-close request with the latest render, until the page is gone', async () => {
  const { rerender, unmount } = renderHook(({ allowed }) => useCloseGuard(async () => allowed), {
    initialProps: { allowed: true },
  });
  expect(await window.__VELTRANA_CONFIRM_CLOSE__!()).toBe(true);
  rerender({ allowed: false });
  expect(await window.__VELTRANA_CONFIRM_CLOSE__!()).toBe(false);
  unmount();
  expect(window.__VELTRANA_CONFIRM_CLOSE__).toBeUndefined();
});
