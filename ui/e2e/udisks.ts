// A real udisks stack for the end-to-end tests, inside the private mount namespace of scripts/e2e.sh: a
// private system bus, udevd (only when none runs already) and udisksd, and loop devices with an ext4 file
// system that udisks mounts as a desktop mounts a USB stick (or leaves unmounted, as a logger is before
// the desktop mounts it) and unmounts and deletes as a desktop does before the cable is pulled. Stops
// only what it started, by pid, and leaves no mount, loop device or process behind.
//
// Loop devices and their uevents belong to the kernel, not to a mount namespace: a stack's udevd
// announces every loop device on the machine, and its udisksd lists them all, the ones another run's
// stack mounted in its own namespace as loggers that are not mounted. So one stack at a time holds the
// machine's loop devices, through a lock in /tmp, which the runs on this machine share (the
// fresh-machine check binds the host's /tmp into its roots for the same reason, the displays).
import {
  execFile,
  execFileSync,
  spawn,
  type ChildProcess,
  type ChildProcessWithoutNullStreams,
} from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { checkPrivateMountNamespace, hideHostMedia } from './drives';
import { sleep, waitUntil } from './harness';

const execFileAsync = promisify(execFile);

const udevd = '/lib/systemd/systemd-udevd';
const udisksd = '/usr/libexec/udisks2/udisksd';

/** The lock of the machine's loop devices, held by the stack that owns them. */
export const loopDevicesLock = '/tmp/veltrana-udisks-stack.lock';
/**
 * How long a stack waits for another run's stack to free the loop devices: a whole test file holds
 * them, the longest for about 20 s, and this stays below the end-to-end tests' hook timeout.
 */
const loopDevicesWaitS = 100;

/** Why the stack cannot run here, or undefined when it can. */
export function udisksUnavailable(): string | undefined {
  const namespace = checkPrivateMountNamespace();
  if (!namespace.isPrivate) return namespace.reason;
  if (process.getuid?.() !== 0) return 'udisksd, udevd and loop devices need root';
  for (const program of [udevd, udisksd, '/usr/bin/flock']) {
    if (!existsSync(program)) return `${program} is missing; run scripts/install-deps.sh`;
  }
  if (!existsSync('/dev/loop-control')) return 'this machine has no loop devices';
  return undefined;
}

function isRunning(name: string): boolean {
  return readdirSync('/proc')
    .filter((entry) => /^\d+$/.test(entry))
    .some((pid) => {
      try {
        return readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === name;
      } catch {
        return false;
      }
    });
}

/** Waits until `probe` holds, on the harness's monotonic deadline. */
async function until(probe: () => boolean, timeoutMs: number, what: string): Promise<void> {
  await waitUntil(() => probe() || undefined, timeoutMs, what);
}

/** udisks's object for a block device ("/dev/loop0"). */
function blockObject(device: string): string {
  return `/org/freedesktop/UDisks2/block_devices/${device.replace('/dev/', '')}`;
}

function succeeds(command: string, args: string[], env?: NodeJS.ProcessEnv): boolean {
  try {
    execFileSync(command, args, { stdio: 'ignore', env });
    return true;
  } catch {
    return false;
  }
}

/**
 * Takes the lock of the loop devices, waiting while another run's stack holds it; the answered process
 * holds it until its input ends, which it does when this process ends too, however it ends.
 */
async function lockLoopDevices(): Promise<ChildProcessWithoutNullStreams> {
  const holder = spawn(
    'flock',
    [
      '--exclusive',
      '--timeout',
      String(loopDevicesWaitS),
      loopDevicesLock,
      'sh',
      '-c',
      'echo held; exec cat >/dev/null',
    ],
    { stdio: 'pipe' },
  );
  const held = await new Promise<boolean>((resolve) => {
    holder.stdout.once('data', () => resolve(true));
    holder.once('exit', () => resolve(false));
    holder.once('error', () => resolve(false));
  });
  if (!held) {
    throw new Error(
      `another end-to-end run on this machine held the loop devices (${loopDevicesLock}) for over ${loopDevicesWaitS} s`,
    );
  }
  return holder;
}

/** Lets the next stack have the loop devices: ends the lock's holder and waits until it is gone. */
async function unlockLoopDevices(holder: ChildProcessWithoutNullStreams): Promise<void> {
  if (holder.exitCode !== null || holder.signalCode !== null) return;
  const ended = new Promise<void>((resolve) => holder.once('exit', () => resolve()));
  holder.stdin.end();
  await ended;
}

export class UdisksStack {
  private lock: ChildProcessWithoutNullStreams | undefined;
  private readonly started: ChildProcess[] = [];
  private readonly mounts: string[] = [];
  private readonly loops: { device: string; image: string }[] = [];
  readonly dir = mkdtempSync(join(tmpdir(), 'veltrana-udisks-'));
  readonly busAddress = `unix:path=${join(this.dir, 'system_bus_socket')}`;

  /** The environment of a client of the private system bus. */
  env(): NodeJS.ProcessEnv {
    return { ...process.env, DBUS_SYSTEM_BUS_ADDRESS: this.busAddress };
  }

  async start(): Promise<void> {
    // Before anything else: whether a udevd runs already is only known once no other stack runs.
    this.lock = await lockLoopDevices();
    // The daemons' state goes to tmpfs seen only in this namespace, never to the machine's /run.
    if (!isRunning('systemd-udevd')) this.hide('/run/udev');
    this.hide('/run/udisks2');
    writeFileSync(
      join(this.dir, 'bus.conf'),
      `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>system</type><listen>${this.busAddress}</listen><auth>EXTERNAL</auth>
<policy context="default"><allow user="*"/><allow own="*"/><allow send_destination="*"/>
<allow receive_sender="*"/></policy></busconfig>`,
    );
    this.spawn('dbus-daemon', [
      `--config-file=${join(this.dir, 'bus.conf')}`,
      '--nofork',
      '--nopidfile',
    ]);
    await until(() => existsSync(join(this.dir, 'system_bus_socket')), 10_000, 'the system bus');
    if (!isRunning('systemd-udevd')) this.spawn(udevd, []);
    this.spawn(udisksd, ['--no-debug']);
    await until(
      () =>
        succeeds(
          'gdbus',
          [
            'introspect',
            '--system',
            '--dest',
            'org.freedesktop.UDisks2',
            '--object-path',
            '/org/freedesktop/UDisks2/Manager',
          ],
          this.env(),
        ),
      20_000,
      'udisksd on the system bus',
    );
  }

  private hide(path: string): void {
    execFileSync('mkdir', ['-p', path]);
    execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=1m,mode=755', 'tmpfs', path]);
    this.mounts.push(path);
  }

  private spawn(command: string, args: string[]): void {
    const child = spawn(command, args, { env: this.env(), stdio: 'ignore' });
    this.started.push(child);
  }

  /** Calls a method of udisks on the private system bus; its reply as gdbus prints it. */
  private async call(object: string, method: string, ...args: string[]): Promise<string> {
    const { stdout } = await execFileAsync(
      'gdbus',
      [
        'call',
        '--system',
        '--dest',
        'org.freedesktop.UDisks2',
        '--object-path',
        object,
        '--method',
        method,
        ...args,
      ],
      { encoding: 'utf8', env: this.env() },
    );
    return stdout;
  }

  private async property(device: string, iface: string, name: string): Promise<string> {
    return this.call(
      blockObject(device),
      'org.freedesktop.DBus.Properties.Get',
      `org.freedesktop.UDisks2.${iface}`,
      name,
    );
  }

  /**
   * A new loop device with an ext4 file system labelled `label`, left unmounted as a logger is before
   * the desktop mounts it; returns once udisks knows its file system. `uuid` sets the file system's.
   */
  async attach(label: string, options: { uuid?: string } = {}): Promise<string> {
    const image = join(this.dir, `drive-${this.loops.length}.img`);
    execFileSync('truncate', ['-s', '8M', image]);
    const uuid = options.uuid ? ['-U', options.uuid] : [];
    execFileSync('mkfs.ext4', ['-q', '-F', '-L', label, ...uuid, image]);
    const device = execFileSync('losetup', ['-f', '--show', image], { encoding: 'utf8' }).trim();
    this.loops.push({ device, image });
    await waitUntil(
      async () => {
        try {
          const known = await this.property(device, 'Block', 'IdLabel');
          // A file system udisks can mount: its Filesystem interface is there too.
          await this.property(device, 'Filesystem', 'MountPoints');
          return known.includes(`'${label}'`) || undefined;
        } catch {
          return undefined;
        }
      },
      20_000,
      `udisks to see the file system of ${device}`,
    );
    return device;
  }

  /**
   * Mounts the loop device through udisks, as a desktop mounts a USB stick; returns the mount point.
   * `readOnly` asks udisks for the "ro" mount option, as a locked card or a damaged file system gets.
   */
  async mount(device: string, options: { readOnly?: boolean } = {}): Promise<string> {
    const mountOptions = options.readOnly ? "{'options': <'ro'>}" : '{}';
    return waitUntil(
      async () => {
        try {
          const reply = await this.call(
            blockObject(device),
            'org.freedesktop.UDisks2.Filesystem.Mount',
            mountOptions,
          );
          return /\('(.*)',\)/.exec(reply)?.[1] || undefined;
        } catch {
          return undefined;
        }
      },
      20_000,
      `udisks to mount ${device}`,
    );
  }

  /**
   * A new loop device with an ext4 file system labelled `label` (of UUID `uuid`, a fresh one by
   * default), mounted by udisks (read-only with `readOnly`); returns the loop device, udisks's mount
   * point and the UUID.
   */
  async plugIn(
    label: string,
    options: { readOnly?: boolean; uuid?: string } = {},
  ): Promise<{ device: string; mountPoint: string; uuid: string }> {
    // Each logger a file system of its own, as each card in a fleet has: its UUID is its identity.
    const uuid = options.uuid ?? randomUUID();
    const device = await this.attach(label, { uuid });
    return { device, mountPoint: await this.mount(device, options), uuid };
  }

  /** Unmounts the loop device through udisks; the call returns once it is unmounted. */
  async unmount(device: string): Promise<void> {
    await this.call(blockObject(device), 'org.freedesktop.UDisks2.Filesystem.Unmount', '{}');
  }

  /** The block devices udisks knows with a file system labelled `label`, whoever made them. */
  async devicesLabelled(label: string): Promise<string[]> {
    const reply = await this.call(
      '/org/freedesktop/UDisks2',
      'org.freedesktop.DBus.ObjectManager.GetManagedObjects',
    );
    // gdbus prints each object's interfaces after its path; only the first path carries its type.
    return reply
      .split(/(?:objectpath )?'\/org\/freedesktop\/UDisks2\/block_devices\//)
      .slice(1)
      .filter((object) => object.includes(`'IdLabel': <'${label}'>`))
      .map((object) => `/dev/${object.slice(0, object.indexOf("'"))}`)
      .sort();
  }

  /** The mount points of one of this stack's loop devices in this namespace. */
  mountPointsOf(device: string): string[] {
    return readFileSync('/proc/self/mountinfo', 'utf8')
      .split('\n')
      .flatMap((line) => {
        const fields = line.split(' ');
        const separator = fields.indexOf('-');
        return separator > 0 && fields[separator + 2] === device ? [fields[4]] : [];
      });
  }

  /**
   * Pulls the logger out as a desktop does before the cable goes: unmounts it through udisks when it
   * is mounted, then has udisks delete the loop device.
   */
  async unplug(device: string): Promise<void> {
    if (this.mountPointsOf(device).length > 0) await this.unmount(device);
    await this.call(blockObject(device), 'org.freedesktop.UDisks2.Loop.Delete', '{}');
    await waitUntil(() => (this.hasLoop(device) ? undefined : true), 10_000, `${device} to go`);
  }

  /** Unplugs every loop device of this stack that is still there. */
  async unplugAll(): Promise<void> {
    for (const { device } of this.loops) if (this.hasLoop(device)) await this.unplug(device);
  }

  /** Whether the loop device still exists, backed by one of this stack's images. */
  hasLoop(device: string): boolean {
    const listed = execFileSync('losetup', ['-a'], { encoding: 'utf8' });
    return listed
      .split('\n')
      .some((line) => line.startsWith(`${device}:`) && line.includes(this.dir));
  }

  async stop(): Promise<void> {
    for (const { device } of this.loops) {
      if (!this.hasLoop(device)) continue;
      for (const mountPoint of this.mountPointsOf(device)) succeeds('umount', [mountPoint]);
      succeeds('losetup', ['-d', device]);
    }
    for (const child of this.started.reverse()) {
      if (child.exitCode !== null || child.signalCode !== null) continue;
      const ended = new Promise<void>((resolve) => child.once('exit', () => resolve()));
      child.kill('SIGTERM');
      await Promise.race([ended, sleep(5_000)]);
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    }
    for (const path of this.mounts.reverse()) succeeds('umount', [path]);
    rmSync(this.dir, { recursive: true, force: true });
    if (this.lock) await unlockLoopDevices(this.lock);
    this.lock = undefined;
  }
}

/** Whether a file system is mounted at `path` in this namespace. */
export function isMounted(path: string): boolean {
  return readFileSync('/proc/self/mountinfo', 'utf8')
    .split('\n')
    .some((line) => line.split(' ')[4] === path);
}

/**
 * A started stack for one test file, with the host's own removable media hidden first, so that only
 * the stack's loggers are seen. Stop it with `stop()` after the file's tests.
 */
export async function startUdisksStack(): Promise<UdisksStack> {
  hideHostMedia();
  const stack = new UdisksStack();
  try {
    await stack.start();
  } catch (error) {
    // The caller has no stack to stop: what did start, the lock with it, is stopped here.
    await stack.stop();
    throw error;
  }
  return stack;
}
