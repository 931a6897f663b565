// A stand-in for the window shell's command bridge, for the page's DOM tests: it records every
// call and answers from a table of handlers. A handler that throws makes the command fail with the
// thrown value, as the native side fails with its error sentence.

import { openDialogCommand } from '../bridge';
import type { ProfileInfo, VolumeInfo } from '../records';

export type CommandHandler = (args: Record<string, unknown>) => unknown;

export interface RecordedCall {
  command: string;
  args: Record<string, unknown>;
}

export interface FakeBridge {
  calls: RecordedCall[];
  handlers: Record<string, CommandHandler>;
  /** The argument records of every call of one command, in call order. */
  callsOf(command: string): Record<string, unknown>[];
}

export const dialogOpen = openDialogCommand;

export function volume(found: Partial<VolumeInfo> = {}): VolumeInfo {
  return { present: false, path: null, label: null, matchCount: 0, ambiguous: false, ...found };
}

export const oneDrive = volume({
  present: true,
  path: '/media/R-7350',
  label: 'R-7350',
  matchCount: 1,
});

export const twoDrives = volume({
  present: true,
  path: '/media/R-7350',
  label: 'R-7350',
  matchCount: 2,
  ambiguous: true,
});

export function storedProfile(id: string, displayName: string): ProfileInfo {
  return {
    id,
    displayName,
    path: `/home/u/profiles/r7350/${id}.txt`,
    builtIn: false,
    updatedAt: '2024-01-01T00:00:00Z',
  };
}

/** Installs a bridge that answers the start-up commands as a quiet host with no profiles. */
export function installFakeBridge(handlers: Record<string, CommandHandler> = {}): FakeBridge {
  const table: Record<string, CommandHandler> = {
    get_host_os: () => 'macos',
    list_profiles: () => [],
    count_unlisted_profiles: () => ({ count: 0, folder: '/home/u/profiles/r7350' }),
    find_device_volume: () => volume(),
    ...handlers,
  };
  const calls: RecordedCall[] = [];
  window.__VELTRANA_BRIDGE__ = {
    invoke(command: string, args?: unknown) {
      const record = (args ?? {}) as Record<string, unknown>;
      calls.push({ command, args: record });
      const handler = table[command];
      if (!handler) return Promise.reject(`No fake answer for ${command}.`);
      try {
        return Promise.resolve(handler(record));
      } catch (error) {
        return Promise.reject(error);
      }
    },
  };
  return {
    calls,
    handlers: table,
    callsOf: (command) => calls.filter((call) => call.command === command).map((c) => c.args),
  };
}

export function removeFakeBridge(): void {
  delete window.__VELTRANA_BRIDGE__;
}
