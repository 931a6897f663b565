// A stand-in for the window shell's command bridge, for the page's DOM tests: it records every
// call and answers from a table of handlers. A handler that throws makes the command fail with the
// thrown value, as the native side fails with its error sentence. Native events are sent by the test
// (`emit`) to the page's listeners. The shell's own menu request is answered apart from the commands,
// as the shell answers it: the fake keeps the menu's state instead of recording a call.

import { cleanup } from '@testing-library/preact';
import { afterEach, beforeEach, vi } from 'vitest';
import { menuCommands, menuEnabledCommand, openDialogCommand } from '../bridge';
import { deferred } from './async';
import type { DriveRecord, ProfileInfo, VolumeInfo, WriteReceipt } from '../records';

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
  /** Sends a native event to the page's listeners of that name, each in its own try. */
  emit(name: string, payload: unknown): void;
  /** How many listeners of that name the page has now. */
  listenerCount(name: string): number;
  /** Whether each item of the menu bar is enabled now; all are until the page first says. */
  menu: Record<string, boolean>;
  /** Each request the page sent to enable or disable menu items, as sent. */
  menuRequests: Record<string, unknown>[];
}

export interface FakeBridgeOptions {
  /** Whether the bridge offers `listen`, as every shell since native events does. */
  events?: boolean;
  /**
   * Whether the shell has its menu bar. Without it the menu request goes to the command table like
   * any unknown command, as an older shell sends it, and fails.
   */
  menus?: boolean;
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

/** A logger as `list_device_drives` answers with it: by default one mounted at /media/R-7350. */
export function logger(found: Partial<DriveRecord> = {}): DriveRecord {
  return {
    path: '/media/R-7350',
    mounted: true,
    device: '/dev/sdb1',
    driveName: 'Veltrana R-7350',
    serial: 'R7350-0001',
    fileSystemUuid: '1A2B-3C4D',
    size: 31_914_983_424,
    canMount: false,
    canEject: true,
    readOnly: false,
    ...found,
  };
}

/** No logger plugged in. */
export const noLoggers: DriveRecord[] = [];

/** One logger plugged in and mounted: the find of `oneDrive`. */
export const oneLogger: DriveRecord[] = [logger()];

/** One logger plugged in and not mounted. */
export const unmountedLogger: DriveRecord[] = [
  logger({ path: null, mounted: false, canMount: true, canEject: true }),
];

/** Two mounted loggers: the find of `twoDrives`. */
export const twoLoggers: DriveRecord[] = [
  logger(),
  logger({ path: '/media/R-73501', device: '/dev/sdc1', serial: 'R7350-0002' }),
];

export function storedProfile(id: string, displayName: string): ProfileInfo {
  return {
    id,
    displayName,
    path: `/home/u/profiles/r7350/${id}.txt`,
    builtIn: false,
    updatedAt: '2024-01-01T00:00:00Z',
  };
}

/**
 * The reply of a write that succeeded, as the native side gives it for the write's arguments: the
 * receipt it kept, at a fixed time, naming the logger at the write's mount point.
 */
export function writtenReply(args: Record<string, unknown>, time = '2026-12-16T19:42:07Z') {
  const { fileSystemUuid, serial, driveName } = logger();
  const mountPoint = typeof args.path === 'string' ? args.path : '/media/R-7350';
  return {
    receipt: {
      time,
      logger: { fileSystemUuid, serial, driveName, mountPoint },
      profile: args.profile,
      text: args.text,
      sha256: '0'.repeat(64),
    } as WriteReceipt,
    receiptFailure: null,
  };
}

/** The commands whose success answers with the write's receipt. */
const writeCommands: readonly string[] = ['write_config_to_device', 'write_config_to_drive'];

/** A receipt of a write as `list_write_receipts` answers with it: by default Lake to the `logger()`. */
export function writeReceipt(found: Partial<WriteReceipt> = {}): WriteReceipt {
  return {
    time: '2026-12-16T19:42:07Z',
    logger: {
      fileSystemUuid: '1A2B-3C4D',
      serial: 'R7350-0001',
      driveName: 'Veltrana R-7350',
      mountPoint: '/media/R-7350',
    },
    profile: { id: 'p-lake', displayName: 'Lake', builtIn: false },
    text: '[SETTINGS]\r\nTimeZone=+02:00\r\n',
    sha256: 'ab'.repeat(32),
    ...found,
  };
}

/** Installs a bridge that answers the start-up commands as a quiet host with no profiles. */
export function installFakeBridge(
  handlers: Record<string, CommandHandler> = {},
  { events = true, menus = true }: FakeBridgeOptions = {},
): FakeBridge {
  const table: Record<string, CommandHandler> = {
    get_host_os: () => 'macos',
    list_profiles: () => [],
    count_unlisted_profiles: () => ({ count: 0, folder: '/home/u/profiles/r7350' }),
    list_device_drives: () => [],
    watch_device_drives: () => false,
    read_device_files: () => ({ config: null, info: null }),
    list_write_receipts: () => ({ records: [], skipped: 0 }),
    take_cut_off_writes: () => [],
    ...handlers,
  };
  const calls: RecordedCall[] = [];
  const menu: Record<string, boolean> = Object.fromEntries(
    menuCommands.map((name) => [name, true]),
  );
  const menuRequests: Record<string, unknown>[] = [];
  // As the shell does: an unknown name refuses the whole request, a name left out keeps its state.
  const setMenu = (args: Record<string, unknown>) => {
    const items = (args.items ?? {}) as Record<string, unknown>;
    menuRequests.push(items);
    const unknown = Object.keys(items).find((name) => !(name in menu));
    if (unknown !== undefined) return Promise.reject(`Unknown menu item ${unknown}`);
    for (const [name, enabled] of Object.entries(items)) menu[name] = enabled === true;
    return Promise.resolve(null);
  };
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const listen = (name: string, handler: (payload: unknown) => void) => {
    // A copy per call, so that the same handler listened to twice is two listeners, as in the shell.
    const own = (payload: unknown) => handler(payload);
    const named = listeners.get(name) ?? new Set();
    named.add(own);
    listeners.set(name, named);
    return () => {
      named.delete(own);
    };
  };
  window.__VELTRANA_BRIDGE__ = {
    ...(events ? { listen } : {}),
    invoke(command: string, args?: unknown) {
      const record = (args ?? {}) as Record<string, unknown>;
      if (menus && command === menuEnabledCommand) return setMenu(record);
      calls.push({ command, args: record });
      const handler = table[command];
      if (!handler) return Promise.reject(`No fake answer for ${command}.`);
      try {
        const answer = Promise.resolve(handler(record));
        // A write's handler that answers nothing stands for a write whose receipt was kept, as the
        // native side answers it.
        if (!writeCommands.includes(command)) return answer;
        return answer.then((value) => (value == null ? writtenReply(record) : value));
      } catch (error) {
        return Promise.reject(error);
      }
    },
  };
  return {
    calls,
    handlers: table,
    callsOf: (command) => calls.filter((call) => call.command === command).map((c) => c.args),
    emit(name, payload) {
      for (const handler of [...(listeners.get(name) ?? [])]) {
        try {
          handler(payload);
        } catch {
          // One failing listener does not keep the event from the others.
        }
      }
    },
    listenerCount: (name) => listeners.get(name)?.size ?? 0,
    menu,
    menuRequests,
  };
}

export function removeFakeBridge(): void {
  delete window.__VELTRANA_BRIDGE__;
}

/** The sentence the native side refuses a write or an eject with when no logger is mounted there. */
export function notMountedAt(path: string): string {
  return `No R-7350 is mounted at ${path}. Plug it in and wait until it appears, then try again.`;
}

type DriveCommand = 'write_config_to_drive' | 'eject_device_drive';

/**
 * Loggers on a hub, for the commands that go to one logger by its mount point: the list the drive
 * query answers with, the CONFIG.TXT each received, per-path failures, replies the test holds back,
 * and loggers that come or go while a command waits. Like the native side, a command finds the
 * logger again when it runs (after any hold), so a logger taken away meanwhile is refused.
 */
export interface FakeHub {
  /** The loggers plugged in now, in the drive query's order. */
  drives: DriveRecord[];
  /** The CONFIG.TXT text each mount point received, in write order. */
  files: Map<string, string>;
  /** The sentence a command fails with at that path, while set. */
  failures: Map<string, { command: DriveCommand; sentence: string }>;
  /** Holds the next reply of `command` for `path` until `release` is called. */
  hold(command: DriveCommand, path: string): { release: () => void; started: Promise<void> };
  /** Takes the logger mounted at `path` away. */
  unplug(path: string): void;
  handlers: Record<string, CommandHandler>;
}

export function fakeHub(initial: readonly DriveRecord[]): FakeHub {
  const hub: FakeHub = {
    drives: [...initial],
    files: new Map(),
    failures: new Map(),
    hold: () => ({ release: () => {}, started: Promise.resolve() }),
    unplug(path) {
      hub.drives = hub.drives.filter((drive) => drive.path !== path);
    },
    handlers: {},
  };
  const holds = new Map<string, { gate: Promise<void>; begin: () => void }>();
  hub.hold = (command, path) => {
    const gate = deferred<void>();
    const started = deferred<void>();
    holds.set(`${command} ${path}`, { gate: gate.promise, begin: () => started.resolve() });
    return { release: () => gate.resolve(), started: started.promise };
  };
  const run = async (command: DriveCommand, path: string, work: () => void) => {
    const held = holds.get(`${command} ${path}`);
    if (held) {
      holds.delete(`${command} ${path}`);
      held.begin();
      await held.gate;
    }
    if (!hub.drives.some((drive) => drive.mounted && drive.path === path)) {
      throw notMountedAt(path);
    }
    const failure = hub.failures.get(path);
    if (failure?.command === command) throw failure.sentence;
    work();
    return null;
  };
  hub.handlers = {
    list_device_drives: () => hub.drives.map((drive) => ({ ...drive })),
    write_config_to_drive: ({ path, text }) =>
      run('write_config_to_drive', String(path), () => hub.files.set(String(path), String(text))),
    eject_device_drive: ({ path }) =>
      run('eject_device_drive', String(path), () => hub.unplug(String(path))),
  };
  return hub;
}

/**
 * For the tests of a whole window or its drive poll: before each test only the poll's timer is faked, so
 * that answers still arrive through ordinary tasks; after each, the page and the fake bridge go and real
 * time comes back.
 */
export function withFakePollTimerPerTest(): void {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
  });
  afterEach(() => {
    cleanup();
    removeFakeBridge();
    vi.useRealTimers();
  });
}
