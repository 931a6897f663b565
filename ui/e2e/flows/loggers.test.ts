// The device's loggers as the system's disk service knows them, against a real udisks stack: loop
// devices with an ext4 file system labelled R-7350, mounted by udisks as a desktop mounts a USB stick or
// left unmounted as a logger is before the desktop gets to it. The records native answers, several
// loggers at once, the Mount button, and loggers that come and go while the window is open.
//
// Loop devices have no drive object in udisks (Block.Drive is "/"): no vendor, model or serial, so
// their records hold none and the bar shows them by mount point alone.
import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest';
import { mountDrive, unmountDrive } from '../drives';
import { AppSession, waitUntil } from '../harness';
import { isMounted, startUdisksStack, udisksUnavailable, type UdisksStack } from '../udisks';
import {
  clickButton,
  deviceBarText,
  deviceId,
  fleetCount,
  loggerRows,
  volumeName,
  expectedText,
  pollWaitMs,
  readDeviceBar,
  toastText,
  type DeviceView,
} from './ui';

const unavailable = udisksUnavailable();
if (unavailable) console.warn(`SKIPPING the flows of the loggers udisks knows: ${unavailable}`);

const waiting = 'Waiting for R-7350… Plug in the device via USB. The volume label must be R-7350.';
const multipleDrives =
  'Multiple drives are labeled R-7350. Unplug the extras so only one remains, then try again.';
const notMounted = 'R-7350 is plugged in but not mounted.';
const twoConnected = '2 loggers connected.';
const imageSize = 8 * 1024 * 1024;
const recordKeys = [
  'path',
  'mounted',
  'device',
  'driveName',
  'serial',
  'fileSystemUuid',
  'size',
  'canMount',
  'canEject',
  'readOnly',
];

/**
 * How long a change may take to show while native announces changes. With a watcher running the page
 * asks only every 10 s, so a change that shows inside this bound was carried by the announcement in
 * most runs, and a missing announcement fails these tests most of the time: each test waits for
 * several changes in a row. A correctness bound, far above what the change takes; speed is measured
 * by the plug-to-window benchmark.
 */
const announcedWaitMs = 3_000;

/**
 * Whether the text names `path` itself: udisks mounts a second logger of the same label at the first
 * one's path with a digit added ("/media/root/R-73501"), which a plain substring test would take for it.
 */
const byName = (a: { name: string }, b: { name: string }) => a.name.localeCompare(b.name);

const names = (text: string, path: string): boolean => {
  const at = (from: number): number => text.indexOf(path, from);
  for (let index = at(0); index >= 0; index = at(index + 1)) {
    if (!/[\w-]/.test(text.charAt(index + path.length))) return true;
  }
  return false;
};

const connected = (path: string): Partial<DeviceView> => ({
  text: `R-7350 connected (${path})`,
  dot: 'dot online',
  write: true,
});

describe.skipIf(unavailable !== undefined)('the loggers udisks knows', () => {
  let stack: UdisksStack;
  let app: AppSession | undefined;

  beforeAll(async () => {
    stack = await startUdisksStack();
  });

  afterEach(async () => {
    await app?.close();
    app = undefined;
    await stack.unplugAll();
  });

  afterAll(async () => {
    await stack?.stop();
  });

  const launch = async () => {
    app = await AppSession.launch({ env: { DBUS_SYSTEM_BUS_ADDRESS: stack.busAddress } });
    return app;
  };

  /** Waits until the bar shows `view`, at most `timeoutMs`; answers how long it took. */
  const shows = async (
    session: AppSession,
    view: Partial<DeviceView>,
    timeoutMs: number,
  ): Promise<number> => {
    const start = performance.now();
    await expect
      .poll(() => readDeviceBar(session), { timeout: timeoutMs, interval: 50 })
      .toMatchObject(view);
    return performance.now() - start;
  };

  test('the records: udisks loggers by device, mounted or not, then one known only from the mount roots', async () => {
    const unmounted = await stack.attach('R-7350', {
      uuid: '0d9c61e4-54f4-4a5e-9a34-1f0c4b6a7a01',
    });
    const mounted = await stack.plugIn('R-7350');
    // Not a logger: another label.
    await stack.attach('NOT-R7350');
    const tmpfs = mountDrive('R-7350');
    try {
      const session = await launch();
      const records = JSON.parse(
        await session.invokeAsJson('list_device_drives', { deviceId }),
      ) as Record<string, unknown>[];
      for (const record of records) expect(Object.keys(record)).toEqual(recordKeys);

      const fromUdisks = [
        {
          path: null,
          mounted: false,
          device: unmounted,
          driveName: null,
          serial: null,
          fileSystemUuid: '0d9c61e4-54f4-4a5e-9a34-1f0c4b6a7a01',
          size: imageSize,
          canMount: true,
        },
        {
          path: mounted.mountPoint,
          mounted: true,
          device: mounted.device,
          driveName: null,
          serial: null,
          fileSystemUuid: expect.stringMatching(/^[0-9a-f-]{36}$/),
          size: imageSize,
          canEject: true,
        },
      ].sort((a, b) => (a.device < b.device ? -1 : 1));
      expect(records).toMatchObject([
        ...fromUdisks,
        // The tmpfs has no block device: the mount roots alone know it.
        {
          path: tmpfs,
          mounted: true,
          device: null,
          driveName: null,
          serial: null,
          fileSystemUuid: null,
          size: null,
          canMount: false,
        },
      ]);
      // udisks's own mount point is listed once, under its device, not again from the mount roots.
      expect(records).toHaveLength(3);

      // Every logger counts, the unmounted one too: the write would mount it, so with it beside
      // another the write has two loggers to choose from, as the page's several-loggers text says.
      expect(await session.invoke('find_device_volume', { deviceId })).toEqual({
        ok: true,
        value: {
          present: false,
          path: null,
          label: 'R-7350',
          matchCount: 3,
          ambiguous: true,
        },
      });
    } finally {
      unmountDrive(tmpfs);
    }
  });

  test('mount_device_drive refuses anything but a logger, with one sentence that says why', async () => {
    const logger = await stack.attach('R-7350');
    const other = await stack.attach('NOT-R7350');
    const session = await launch();

    for (const device of [other, '/dev/loop-not-there', '/etc/passwd', '']) {
      const outcome = await session.invoke('mount_device_drive', { deviceId, device });
      expect.soft(outcome.ok, `mounting ${JSON.stringify(device)}`).toBe(false);
      expect
        .soft(outcome.value, `the refusal of ${JSON.stringify(device)}`)
        .toMatch(/^[^\s.][^\n]*\.$/);
    }
    expect(stack.mountPointsOf(other)).toEqual([]);
    expect(stack.mountPointsOf(logger)).toEqual([]);
  });

  test('mount_device_drive mounts a logger through udisks and answers its mount point', async () => {
    const logger = await stack.attach('R-7350');
    const session = await launch();

    const outcome = await session.invoke('mount_device_drive', { deviceId, device: logger });
    expect(outcome.ok).toBe(true);
    expect(stack.mountPointsOf(logger)).toEqual([outcome.value]);
    expect(outcome.value).toMatch(/^\/media\/.+\/R-7350$/);
  });

  test('two mounted loggers: both counted, both listed, Write refused by the page and by native', async () => {
    const first = await stack.plugIn('R-7350');
    const second = await stack.plugIn('R-7350');
    const session = await launch();

    // A fleet to write to: nothing warns, and the single Write points at the write to all.
    await shows(session, { text: twoConnected, dot: 'dot', write: false }, pollWaitMs);
    expect(await toastText(session)).toBeNull();
    // Each a row named by its own volume, ready to be written.
    expect(
      (await loggerRows(session)).map(({ name, state }) => ({ name, state })).sort(byName),
    ).toEqual(
      [first, second].map(({ uuid }) => ({ name: volumeName(uuid), state: 'ready' })).sort(byName),
    );
    const bar = await deviceBarText(session);
    expect(bar).toContain(
      'Several R-7350 are connected: use Write to all, or connect one at a time.',
    );
    expect(await fleetCount(session)).toBe('0 of 2 written');
    expect(bar).not.toMatch(/unplug/i);
    expect(bar).not.toMatch(/null|undefined|not mounted/);

    const write = await session.invoke('write_config_to_device', {
      deviceId,
      text: expectedText({}),
      profile: { id: 'default', displayName: 'Default', builtIn: true },
    });
    expect(write).toEqual({ ok: false, value: multipleDrives });
    for (const { mountPoint } of [first, second]) {
      expect(isMounted(mountPoint)).toBe(true);
    }
  });

  test('a mounted and an unmounted logger: both listed, the warning until the extra one goes', async () => {
    const mounted = await stack.plugIn('R-7350');
    const extra = await stack.attach('R-7350');
    const session = await launch();

    // Nothing can be written to them all: the design's warning stays for this case, toast and all.
    await shows(session, { text: multipleDrives, dot: 'dot warn', write: false }, pollWaitMs);
    expect(await toastText(session)).toBe(multipleDrives);
    const rows = (await loggerRows(session)).map(({ name, state }) => ({ name, state }));
    expect(rows.sort((a, b) => a.state.localeCompare(b.state))).toEqual([
      { name: expect.stringMatching(/^Volume [0-9A-F]{8}$/), state: 'notMounted' },
      { name: volumeName(mounted.uuid), state: 'ready' },
    ]);

    // Back to one logger: the warning goes with the situation, the toast too.
    await stack.unplug(extra);
    await shows(session, connected(mounted.mountPoint), announcedWaitMs);
    expect(await toastText(session)).toBeNull();
  });

  test('one unmounted logger: the status says so, and Mount R-7350 connects it', async () => {
    const device = await stack.attach('R-7350');
    const session = await launch();

    await shows(session, { text: notMounted, dot: 'dot', write: false }, pollWaitMs);
    await clickButton(session, 'Mount R-7350', '.device-bar');
    const mountPoint = await waitUntil(
      () => stack.mountPointsOf(device)[0],
      pollWaitMs,
      `${device} to be mounted`,
    );
    expect(mountPoint).toMatch(/^\/media\/.+\/R-7350$/);
    await shows(session, connected(mountPoint), pollWaitMs);
    expect(await deviceBarText(session)).not.toContain('Mount R-7350');
  });

  test('hot plug while the window is open: the logger shows when udisks sees it, then when it is mounted', async () => {
    const session = await launch();
    await shows(session, { text: waiting }, pollWaitMs);
    // With a watcher the page asks only every 10 s: what shows sooner came with an announcement.
    expect(await session.invoke('watch_device_drives', { deviceId })).toEqual({
      ok: true,
      value: true,
    });

    const device = await stack.attach('R-7350');
    const sighted = await shows(session, { text: notMounted }, announcedWaitMs);
    const mountPoint = await stack.mount(device);
    const mountedShown = await shows(session, connected(mountPoint), announcedWaitMs);
    const second = await stack.plugIn('R-7350');
    const secondShown = await shows(session, { text: twoConnected }, announcedWaitMs);
    await expect
      .poll(async () => (await loggerRows(session)).map((row) => row.name))
      .toContain(volumeName(second.uuid));
    console.log(
      `hot plug shown after: ${[sighted, mountedShown, secondShown].map((ms) => ms.toFixed(0)).join(', ')} ms`,
    );
  });

  test('loggers unplugged while shown leave the bar', async () => {
    const first = await stack.plugIn('R-7350');
    const second = await stack.plugIn('R-7350');
    const session = await launch();
    await shows(session, { text: twoConnected }, pollWaitMs);

    await expect
      .poll(async () => (await loggerRows(session)).length, { timeout: pollWaitMs })
      .toBe(2);

    await stack.unplug(first.device);
    await shows(session, connected(second.mountPoint), announcedWaitMs);
    expect(names(await deviceBarText(session), first.mountPoint)).toBe(false);
    // One logger left: the single-drive flow, with no list.
    expect(await loggerRows(session)).toEqual([]);

    await stack.unplug(second.device);
    await shows(session, { text: waiting, write: false }, announcedWaitMs);
    expect(names(await deviceBarText(session), second.mountPoint)).toBe(false);
  });
});
