// Reveal in the real window: a real file manager (Thunar) serving FileManager1 on a private session bus
// shows the folder; with none, the default folder handler is started and the reply does not wait for it.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join } from 'node:path';
import { afterEach, describe, expect, test } from 'vitest';
import { AppSession, descendantsOf, isAlive, sleep, visibleWindowsOf } from '../harness';
import { startSessionBus } from '../sessionBus';

const started: ChildProcess[] = [];
const folders: string[] = [];
let app: AppSession | undefined;

afterEach(async () => {
  await app?.close();
  app = undefined;
  // Only what this file started, by pid, the file manager before its bus.
  for (const child of started.reverse()) {
    if (child.exitCode !== null || child.signalCode !== null) continue;
    const ended = new Promise<void>((resolve) => child.once('exit', () => resolve()));
    child.kill('SIGTERM');
    await Promise.race([ended, sleep(5_000)]);
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  }
  started.length = 0;
  for (const folder of folders.splice(0)) rmSync(folder, { recursive: true, force: true });
});

function scratchFolder(): string {
  const folder = mkdtempSync(join(tmpdir(), 'veltrana-reveal-'));
  folders.push(folder);
  return folder;
}

describe('reveal', () => {
  test('a real file manager on the session bus shows the folder', async () => {
    const home = scratchFolder();
    const bus = await startSessionBus();
    started.push(bus.process);
    const address = bus.address;
    const env = {
      ...process.env,
      HOME: home,
      XDG_RUNTIME_DIR: home,
      GSETTINGS_BACKEND: 'memory',
      NO_AT_BRIDGE: '1',
      DBUS_SESSION_BUS_ADDRESS: address,
    };
    const thunar = spawn('thunar', ['--daemon'], { env, stdio: 'ignore' });
    started.push(thunar);
    const folder = join(scratchFolder(), 'R-7350 drive');
    mkdirSync(folder);

    await expect
      .poll(() => hasOwner(address, 'org.freedesktop.FileManager1'), { timeout: 20_000 })
      .toBe(true);

    app = await AppSession.launch({ env: { DBUS_SESSION_BUS_ADDRESS: address } });
    expect(await app.invoke('reveal_path', { path: folder })).toEqual({ ok: true, value: null });
    // Thunar opens the folder's parent with the folder selected.
    await expect
      .poll(() => visibleWindowsOf(thunar.pid!).map((window) => window.name), { timeout: 20_000 })
      .toContain(`${basename(dirname(folder))} - Thunar`);
    expect(app.programCalls()).toEqual([]);
  });

  test('with no file manager, a folder handler that stays open does not hold the reply', async () => {
    app = await AppSession.launch();
    app.setProgramSeconds('folder-handler', 30);
    const folder = scratchFolder();
    expect(await app.invoke('reveal_path', { path: folder })).toEqual({ ok: true, value: null });
    // The handler was started and is still running when the reply is here.
    await expect.poll(() => app!.programCalls()).toEqual([['folder-handler', folder]]);
    const handler = handlerPids(app);
    expect(handler.length).toBeGreaterThan(0);
    // The list may hold a short-lived wrapper of the launch beside the handler that stays open.
    expect(handler.some(isAlive)).toBe(true);
    for (const pid of handler.flatMap((pid) => [...descendantsOf(pid), pid])) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // The shell ends by itself once its sleep is gone.
      }
    }
  });
});

function hasOwner(address: string, name: string): boolean {
  try {
    const reply = execFileSync(
      'gdbus',
      [
        'call',
        '--session',
        '--dest',
        'org.freedesktop.DBus',
        '--object-path',
        '/org/freedesktop/DBus',
        '--method',
        'org.freedesktop.DBus.NameHasOwner',
        name,
      ],
      { encoding: 'utf8', env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address } },
    );
    return reply.includes('true');
  } catch {
    return false;
  }
}

/** The running stand-in handlers that this session's program started (they outlive their parent). */
function handlerPids(session: AppSession): number[] {
  const script = join(session.dir, 'bin', 'folder-handler');
  return listScripts()
    .filter((entry) => entry.args.includes(script))
    .map((entry) => entry.pid);
}

function listScripts(): { pid: number; args: string[] }[] {
  const entries: { pid: number; args: string[] }[] = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const args = readFileSync(`/proc/${name}/cmdline`, 'utf8').split('\0');
      entries.push({ pid: Number(name), args });
    } catch {
      // Ended meanwhile.
    }
  }
  return entries;
}
