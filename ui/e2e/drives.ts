// The logger's drive for the end-to-end tests: tmpfs volumes under /media, mounted only inside the
// private mount namespace that scripts/e2e.sh creates, so nothing here can touch the machine's own mounts.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readlinkSync, rmdirSync } from 'node:fs';
import { join } from 'node:path';

/** Where the program looks for removable drives on Linux, in its order; the last one always exists. */
const mediaRoots = ['/run/media', '/media'];

/** The mount root the test drives are made in. */
export const driveRoot = '/media';

export interface NamespaceCheck {
  isPrivate: boolean;
  reason: string;
}

function mountNamespaceOf(path: string): string | undefined {
  try {
    return readlinkSync(path);
  } catch {
    return undefined;
  }
}

/**
 * Whether this process runs in a mount namespace of its own. scripts/e2e.sh records the namespace it
 * started in (VELTRANA_E2E_HOST_MNT_NS); the namespace of PID 1 is compared too where it is readable.
 * Without at least one namespace to compare with, the answer is no.
 */
export function checkPrivateMountNamespace(): NamespaceCheck {
  const own = mountNamespaceOf('/proc/self/ns/mnt');
  if (!own) return { isPrivate: false, reason: 'cannot read /proc/self/ns/mnt' };
  const others = [process.env.VELTRANA_E2E_HOST_MNT_NS, mountNamespaceOf('/proc/1/ns/mnt')].filter(
    (value): value is string => typeof value === 'string' && value !== '',
  );
  if (others.length === 0) {
    return {
      isPrivate: false,
      reason: 'no outer mount namespace to compare with (run through scripts/e2e.sh)',
    };
  }
  if (others.includes(own)) {
    return {
      isPrivate: false,
      reason: `this process shares the mount namespace ${own} with the host`,
    };
  }
  return { isPrivate: true, reason: `private mount namespace ${own}` };
}

/** Whether the tests that mount drives can run here; scripts/e2e.sh says so when it could not unshare. */
export function drivesAvailable(): NamespaceCheck {
  if (process.env.VELTRANA_E2E_NO_MOUNTS) {
    return { isPrivate: false, reason: process.env.VELTRANA_E2E_NO_MOUNTS };
  }
  return checkPrivateMountNamespace();
}

function requirePrivateMountNamespace(): void {
  const check = checkPrivateMountNamespace();
  if (!check.isPrivate) {
    throw new Error(`refusing to mount anything: ${check.reason}`);
  }
}

function mount(args: string[]): void {
  requirePrivateMountNamespace();
  execFileSync('mount', args, { stdio: ['ignore', 'ignore', 'pipe'] });
}

function isMountPoint(path: string): boolean {
  try {
    execFileSync('mountpoint', ['-q', path], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

/**
 * Lays an empty tmpfs over every existing mount root, so that the host's own drives never show up and the
 * test drives are the only volumes the program can find.
 */
export function hideHostMedia(): void {
  for (const root of mediaRoots) {
    if (existsSync(root)) mount(['-t', 'tmpfs', '-o', 'size=1m,mode=755', 'tmpfs', root]);
  }
}

export interface DriveOptions {
  readOnly?: boolean;
  /** The tmpfs size in MiB; 4 unless a test needs room for a large file. */
  sizeMiB?: number;
}

/** Mounts a fresh tmpfs volume named `name` under /media and returns its path. */
export function mountDrive(name: string, options: DriveOptions = {}): string {
  const path = join(driveRoot, name);
  requirePrivateMountNamespace();
  // The mount point is made inside the tmpfs of hideHostMedia, never in the host's own /media.
  if (!isMountPoint(driveRoot))
    throw new Error(`${driveRoot} is not hidden yet: call hideHostMedia first`);
  mkdirSync(path, { recursive: true });
  mount(['-t', 'tmpfs', '-o', `size=${options.sizeMiB ?? 4}m,mode=755`, 'tmpfs', path]);
  if (options.readOnly) mount(['-o', 'remount,ro', path]);
  return path;
}

/** How long an unmount tries again while the drive is busy. */
const busyUnmountMs = 5_000;

/**
 * Unmounts a drive made by mountDrive and removes its mount point. The program reads a drive as soon as
 * it finds one, so an unmount right after a test's last step can come while it has the drive's folder
 * or a file open: a drive that is busy is tried again, for a few seconds, before its refusal counts. A
 * program that keeps a file on the drive open longer still fails the test.
 */
export function unmountDrive(path: string): void {
  requirePrivateMountNamespace();
  const deadline = performance.now() + busyUnmountMs;
  while (isMountPoint(path)) {
    try {
      execFileSync('umount', [path], { stdio: ['ignore', 'ignore', 'pipe'] });
    } catch (error) {
      const busy = String((error as { stderr?: Buffer }).stderr ?? '').includes('busy');
      if (!busy || performance.now() > deadline) throw error;
      Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 100);
    }
  }
  if (existsSync(path)) rmdirSync(path);
}
