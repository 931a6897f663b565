// How soon the real window shows a logger that udisks has just mounted: one loop logger (ext4 labelled
// R-7350) on a private udisks stack, mounted through udisks and unmounted again, run after run. Each
// run times from the end of the mount call (gdbus's reply, as a desktop's mount returns) to the status
// showing the logger as connected: when the page's text changes, and the next animation frame, the one
// that draws it. Both ends read the wall clock at their process's time origin plus its monotonic clock,
// so the two processes' times compare to well under a millisecond. It prints figures and never fails on
// a time. The end of the call is seen when gdbus has ended, some milliseconds after udisks has mounted
// the file system: the window, told by the mount table, can show the logger before that (a negative
// figure), so the time of the call itself is printed beside.
//
//   VELTRANA_BENCH_RUNS=10   mounts to time (default 10)
import { afterAll, beforeAll, test } from 'vitest';
import { AppSession, waitUntil } from '../harness';
import { deviceId, readDeviceBar } from '../flows/ui';
import { startUdisksStack, udisksUnavailable, type UdisksStack } from '../udisks';

const runs = Number(process.env.VELTRANA_BENCH_RUNS ?? '10');
const notMounted = 'R-7350 is plugged in but not mounted.';

const unavailable = udisksUnavailable();
if (unavailable) console.warn(`SKIPPING the plug-to-window benchmark: ${unavailable}`);

let stack: UdisksStack | undefined;
let app: AppSession | undefined;

beforeAll(async () => {
  if (unavailable) return;
  stack = await startUdisksStack();
});

afterAll(async () => {
  await app?.close();
  await stack?.stop();
});

// Notes when the status first starts with `text`, and the animation frame after: the one that draws it.
const watchScript = `
  const text = arguments[0];
  const record = { changed: null, drawn: null };
  window.__plugToWindow = record;
  const now = () => performance.timeOrigin + performance.now();
  const bar = document.querySelector('footer.device-bar');
  const observer = new MutationObserver(() => {
    const status = bar.querySelector('.device-status span:not(.dot)');
    if (record.changed !== null || !status?.textContent.startsWith(text)) return;
    record.changed = now();
    observer.disconnect();
    requestAnimationFrame(() => (record.drawn = now()));
  });
  observer.observe(bar, { subtree: true, childList: true, characterData: true, attributes: true });
`;

interface Sighting {
  changed: number;
  drawn: number;
}

async function statusShows(session: AppSession, text: string, timeoutMs: number): Promise<void> {
  await waitUntil(
    async () => ((await readDeviceBar(session)).text === text ? true : undefined),
    timeoutMs,
    `the status "${text}"`,
  );
}

const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const figures = (label: string, values: number[]): string => {
  const sorted = [...values].sort((a, b) => a - b);
  const quartile = (q: number) =>
    sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return (
    `| ${label} | ${median(values).toFixed(1)} ms | ${sorted[0].toFixed(1)} ms | ` +
    `${quartile(0.25).toFixed(1)}–${quartile(0.75).toFixed(1)} ms | ` +
    `${sorted[sorted.length - 1].toFixed(1)} ms |`
  );
};

test.skipIf(unavailable !== undefined)(
  'plug to window',
  async () => {
    const udisks = stack!;
    const device = await udisks.attach('R-7350');
    app = await AppSession.launch({ env: { DBUS_SYSTEM_BUS_ADDRESS: udisks.busAddress } });
    const session = app;
    const watcher = await session.invoke('watch_device_drives', { deviceId });
    await statusShows(session, notMounted, 15_000);

    const changed: number[] = [];
    const drawn: number[] = [];
    const call: number[] = [];
    for (let run = 0; run < runs; run += 1) {
      await session.driver.executeScript(watchScript, 'R-7350 connected (');
      const calling = performance.timeOrigin + performance.now();
      await udisks.mount(device);
      const mounted = performance.timeOrigin + performance.now();
      const seen = await waitUntil(
        async () => {
          const record = (await session.driver.executeScript('return window.__plugToWindow;')) as
            Sighting | { drawn: null };
          return record.drawn === null ? undefined : (record as Sighting);
        },
        30_000,
        'the window to show the mounted logger',
      );
      changed.push(seen.changed - mounted);
      drawn.push(seen.drawn - mounted);
      call.push(mounted - calling);
      await udisks.unmount(device);
      await statusShows(session, notMounted, 30_000);
    }

    console.log(
      `\nplug to window: ${runs} mounts through udisks; the page ` +
        `${watcher.ok && watcher.value === true ? 'has a watcher (asks every 10 s besides)' : `has no watcher (${JSON.stringify(watcher)}): it asks every 1500 ms`}\n` +
        `| span | median | fastest | middle half | slowest |\n` +
        `|---|---:|---:|---:|---:|\n` +
        `${figures('the mount call (gdbus started to gdbus ended)', call)}\n` +
        `${figures('end of the call to the status text changed', changed)}\n` +
        `${figures('end of the call to the frame that draws it', drawn)}\n`,
    );
  },
  600_000,
);
