// @vitest-environment happy-dom
import { cleanup, renderHook } from '@testing-library/preact';
import { afterEach, expect, it } from 'vitest';
import { nextTask } from '../testing/async';
import { installFakeBridge, removeFakeBridge, type CommandHandler } from '../testing/fakeBridge';
import { useHostTexts } from './useHostTexts';
import { getDeviceModule } from '../model';

afterEach(() => {
  cleanup();
  removeFakeBridge();
});

it.each([
  { name: 'macos', answer: () => 'macos', reveal: 'Reveal in Finder' },
  { name: 'other', answer: () => 'other', reveal: 'Reveal in file manager' },
  {
    name: 'a key the page does not know',
    answer: () => 'windows',
    reveal: 'Reveal in file manager',
  },
  {
    name: 'not yet answered',
    answer: () => new Promise(() => {}),
    reveal: 'Reveal in file manager',
  },
  {
    name: 'failed',
    answer: () => {
      throw 'no host';
    },
    reveal: 'Reveal in file manager',
  },
] as { name: string; answer: CommandHandler; reveal: string }[])(
  'gives the host texts when the host query is $name',
  async ({ answer, reveal }) => {
    const bridge = installFakeBridge({ get_host_os: answer });
    const { result } = renderHook(() => useHostTexts(getDeviceModule()));
    await nextTask();
    expect(bridge.callsOf('get_host_os')).toEqual([{}]);
    expect(result.current.reveal).toBe(reveal);
  },
);
