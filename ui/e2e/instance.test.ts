// One instance per desktop session: a second start of the program brings the running window to the
// front and exits 0, so two windows never share the drive's CONFIG.TXT.tmp. Without a session bus the
// program still starts, as the only instance, and so it does with a session bus that has stalled.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, test } from 'vitest';
import { appBinary, isAlive, visibleWindowIds } from './harness';
import { startSessionBus, startSilentSessionBus, type SilentBus } from './sessionBus';

const title = 'Veltrana R-7350 Config Toolkit';

interface Started {
  process: ChildProcess;
  exit: Promise<number | null>;
}

const started: ChildProcess[] = [];
const folders: string[] = [];
const silentBuses: SilentBus[] = [];

/**
 * Starts the program. It writes to the test's own error output, so that a chatty program can never fill
 * a pipe nobody reads and stall.
 */
function start(command: string, args: string[], env: NodeJS.ProcessEnv): Started {
  const child = spawn(command, args, { env, stdio: ['ignore', 'ignore', 'inherit'] });
  started.push(child);
  const exit = new Promise<number | null>((resolve) => child.on('exit', (code) => resolve(code)));
  return { process: child, exit };
}

/** The program's environment: a fresh HOME, and the session bus given (or none that answers). */
function programEnv(busAddress: string): NodeJS.ProcessEnv {
  const home = mkdtempSync(join(tmpdir(), 'veltrana-instance-'));
  folders.push(home);
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    HOME: home,
    GSETTINGS_BACKEND: 'memory',
    NO_AT_BRIDGE: '1',
    DBUS_SESSION_BUS_ADDRESS: busAddress,
  };
  delete env.VELTRANA_AUTOMATION_SEPARATE_INSTANCE;
  return env;
}

function windowsTitled(name: string): string[] {
  try {
    const ids = execFileSync('xdotool', ['search', '--onlyvisible', '--name', `^${name}$`], {
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    return ids.split('\n').filter((id) => id !== '');
  } catch {
    return []; // xdotool ends with status 1 when no window matches
  }
}

/** The top-level window that has the keyboard focus; none while the focus follows the pointer. */
function focusedWindow(): string | undefined {
  try {
    return execFileSync('xdotool', ['getwindowfocus'], {
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'ignore'],
    }).trim();
  } catch {
    return undefined;
  }
}

async function firstWindowOf(program: Started): Promise<string> {
  await expect
    .poll(() => visibleWindowIds(program.process.pid!).length, { timeout: 30_000 })
    .toBe(1);
  return visibleWindowIds(program.process.pid!)[0];
}

afterEach(async () => {
  for (const child of started.splice(0).reverse()) {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill('SIGTERM');
      await new Promise((resolve) => child.once('exit', resolve));
    }
  }
  for (const bus of silentBuses.splice(0)) await bus.stop();
  // The web engine's helper processes may still be writing their data under HOME for a moment after
  // the program ended.
  for (const folder of folders.splice(0)) {
    rmSync(folder, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
});

describe('one instance per desktop session', () => {
  test('a second start presents the running window and exits 0', async () => {
    const bus = await startSessionBus();
    started.push(bus.process);
    const env = programEnv(bus.address);
    const first = start(appBinary(), [], env);
    const window = await firstWindowOf(first);
    // No window manager runs on the virtual display, so nothing has given the window the focus yet.
    expect(focusedWindow()).not.toBe(window);

    const second = start(appBinary(), [], env);
    expect(await second.exit).toBe(0);

    // Presenting the window gives it the focus (without a window manager, GTK sets it itself).
    await expect.poll(focusedWindow, { timeout: 10_000 }).toBe(window);
    expect(windowsTitled(title)).toEqual([window]);
    expect(isAlive(first.process.pid!)).toBe(true);

    first.process.kill('SIGTERM');
    expect(await first.exit).toBe(0);
  });

  test.each([
    {
      name: 'without a session bus, each start is its own instance',
      address: async () => 'unix:path=/nonexistent/veltrana-no-bus',
    },
    {
      name: 'a session bus that never answers still lets each start open its window',
      address: async () => {
        const bus = await startSilentSessionBus();
        silentBuses.push(bus);
        return bus.address;
      },
    },
  ])('$name', async ({ address }) => {
    const env = programEnv(await address());
    const first = start(appBinary(), [], env);
    const second = start(appBinary(), [], env);
    await firstWindowOf(first);
    await firstWindowOf(second);
    expect(windowsTitled(title)).toHaveLength(2);

    for (const program of [first, second]) {
      program.process.kill('SIGTERM');
      expect(await program.exit).toBe(0);
    }
  });

  // GIO looks for a bus at each use, and without an address it runs dbus-launch to start one: the
  // registration, GTK's portals and its accessibility bridge, and the web engine's processes each did.
  test('without a session bus, the program and its web engine look for one once', async () => {
    const bin = mkdtempSync(join(tmpdir(), 'veltrana-no-bus-'));
    folders.push(bin);
    const asked = join(bin, 'asked');
    writeFileSync(join(bin, 'dbus-launch'), `#!/bin/sh\necho "$*" >> '${asked}'\nexit 1\n`);
    chmodSync(join(bin, 'dbus-launch'), 0o755);
    const env = programEnv('');
    delete env.DBUS_SESSION_BUS_ADDRESS;
    delete env.XDG_RUNTIME_DIR;
    env.PATH = `${bin}:${process.env.PATH}`;
    const program = start(appBinary(), [], env);
    await firstWindowOf(program);
    // The page has sent its first commands once the profile folder is there: by then the web
    // process has come up, with whatever it asked of the bus.
    const profiles = join(env.HOME!, 'Library/Application Support/VeltranaConfig/profiles/r7350');
    await expect.poll(() => existsSync(profiles), { timeout: 30_000 }).toBe(true);
    expect(readFileSync(asked, 'utf8').trim().split('\n')).toHaveLength(1);

    program.process.kill('SIGTERM');
    expect(await program.exit).toBe(0);
  });

  test('SIGTERM ends a start that waits on a session bus that never answers', async () => {
    const bus = await startSilentSessionBus();
    silentBuses.push(bus);
    const program = start(appBinary(), [], programEnv(bus.address));
    await bus.connected;
    program.process.kill('SIGTERM');
    // The test's own timeout is the guard: without the fix the program never ends.
    expect(await program.exit).toBe(0);
    expect(visibleWindowIds(program.process.pid!)).toEqual([]);
  });
});
