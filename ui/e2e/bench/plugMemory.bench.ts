// What the real window's processes hold on to as loggers come and go: a tmpfs logger plugged in and
// out, run after run; then as many WebDriver looks with nothing changing (each look is a script in the
// web process, so its own cost is told apart from the plugs'); then drive events about a mount
// elsewhere (the native watcher announces it, the page asks for the list and finds the same); then an
// idle pause. It prints the web process's and the program's resident and anonymous sizes
// (/proc/PID/smaps_rollup) and the page's element count after each step; it never fails on a size or
// a time.
//
// With VELTRANA_BENCH_MALLOC=1 (and gdb) it also asks the web process's C library allocator, through
// gdb, how much of what it holds is in use (malloc_stats), and ends with a malloc_trim: memory that the
// trim gives back was free, not kept alive by anything. WebKit allocates through the C library here,
// since the program sets Malloc=1 for its web process.
//
//   VELTRANA_BENCH_CYCLES=300      plug cycles (default 300), and twice as many mount-table changes
//   VELTRANA_BENCH_IDLE_MS=20000   the idle pause (default 20 s)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readlinkSync, rmdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, test } from 'vitest';
import { drivesAvailable } from '../drives';
import { AppSession, descendantsOf, sleep, waitUntil } from '../harness';
import { deviceId, Drives, readDeviceBar } from '../flows/ui';

const cycles = Number(process.env.VELTRANA_BENCH_CYCLES ?? '300');
const idleMs = Number(process.env.VELTRANA_BENCH_IDLE_MS ?? '20000');
const askAllocator = process.env.VELTRANA_BENCH_MALLOC === '1';

const drives = drivesAvailable();
if (!drives.isPrivate) console.warn(`SKIPPING the plug memory benchmark: ${drives.reason}`);

const plugged = new Drives();
let app: AppSession | undefined;

afterAll(async () => {
  plugged.unplugAll();
  await app?.close();
});

interface Sizes {
  rss: number;
  /** Anonymous memory: the heaps, not the libraries' pages that other processes share. */
  anon: number;
}

function sizesOf(pid: number): Sizes {
  const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const kib = (name: string) =>
    Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0);
  return { rss: kib('Rss'), anon: kib('Anonymous') };
}

function webProcessOf(appPid: number): number {
  const found = descendantsOf(appPid).find((pid) => {
    try {
      return readlinkSync(`/proc/${pid}/exe`).endsWith('WebKitWebProcess');
    } catch {
      return false;
    }
  });
  if (found === undefined) throw new Error(`the program (pid ${appPid}) has no WebKitWebProcess`);
  return found;
}

function gdb(pid: number, command: string): void {
  execFileSync('gdb', ['-p', String(pid), '-batch', '-ex', command], { stdio: 'ignore' });
}

interface Allocator {
  inUse: number;
  held: number;
}

// malloc_stats writes to the web process's standard error, which the harness keeps in app.stderr.
function allocatorOf(session: AppSession, webPid: number): Allocator {
  gdb(webPid, 'call (void)malloc_stats()');
  const text = readFileSync(join(session.dir, 'app.stderr'), 'utf8');
  const total = text.slice(text.lastIndexOf('Total (incl. mmap)'));
  const bytes = (name: string) =>
    Number(new RegExp(`${name} bytes\\s*=\\s*(\\d+)`).exec(total)?.[1]);
  return { inUse: bytes('in use') / 1024, held: bytes('system') / 1024 };
}

interface Row {
  label: string;
  web: Sizes;
  program: Sizes;
  elements: number;
  allocator?: Allocator;
}

const mib = (kib: number) => `${(kib / 1024).toFixed(1)} MiB`;

// Every look at the page goes through WebDriver; the looks are counted so that as many can be made
// again with nothing changing.
let looks = 0;
async function barText(session: AppSession): Promise<string> {
  looks += 1;
  return (await readDeviceBar(session)).text;
}

async function statusIs(session: AppSession, shows: (text: string) => boolean, what: string) {
  await waitUntil(async () => (shows(await barText(session)) ? true : undefined), 15_000, what);
}

test.skipIf(!drives.isPrivate)(
  'plug memory',
  async () => {
    app = await AppSession.launch();
    const session = app;
    const appPid = session.appPid()!;
    const webPid = webProcessOf(appPid);
    const watching = await session.invoke('watch_device_drives', { deviceId });
    plugged.hideHost();
    await sleep(2_000);

    const rows: Row[] = [];
    const note = async (label: string) => {
      const elements = (await session.driver.executeScript(
        `return document.getElementsByTagName('*').length;`,
      )) as number;
      rows.push({
        label,
        web: sizesOf(webPid),
        program: sizesOf(appPid),
        elements,
        allocator: askAllocator ? allocatorOf(session, webPid) : undefined,
      });
    };
    await note('start');

    const marks = new Set([10, Math.floor(cycles / 3), Math.floor((2 * cycles) / 3)]);
    for (let run = 1; run <= cycles; run += 1) {
      const path = plugged.plugIn();
      await statusIs(session, (text) => text === `R-7350 connected (${path})`, 'the logger');
      plugged.unplug(path);
      await statusIs(session, (text) => !text.startsWith('R-7350 connected'), 'no logger');
      if (marks.has(run)) await note(`${run} plug cycles`);
    }
    await note(`${cycles} plug cycles`);

    const plugLooks = looks;
    for (let look = 0; look < plugLooks; look += 1) await barText(session);
    await note(`+ ${plugLooks} WebDriver looks alone`);

    // A mount that is no logger's: the watcher sees the mount table change and announces it.
    const elsewhere = mkdtempSync(join(tmpdir(), 'veltrana-bench-elsewhere-'));
    try {
      for (let run = 1; run <= cycles; run += 1) {
        execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=1m', 'tmpfs', elsewhere]);
        await sleep(25);
        execFileSync('umount', [elsewhere]);
        await sleep(25);
      }
    } finally {
      rmdirSync(elsewhere);
    }
    await sleep(1_000);
    await note(`+ ${cycles * 2} mount-table changes`);

    await sleep(idleMs);
    await note(`+ ${idleMs / 1000} s idle`);
    if (askAllocator) {
      gdb(webPid, 'call (int)malloc_trim(0)');
      await note('+ malloc_trim(0) in the web process');
    }

    const first = rows[0]!;
    const last = rows.at(-1)!;
    const allocatorCells = (row: Row) =>
      row.allocator ? ` ${mib(row.allocator.inUse)} | ${mib(row.allocator.held)} |` : '';
    console.log(
      `\nplug memory: ${cycles} tmpfs plug cycles; the page ` +
        `${watching.ok && watching.value === true ? 'has a watcher' : 'polls'}\n` +
        `| after | web RSS | web anonymous | program RSS | program anonymous | elements |` +
        `${askAllocator ? ' web malloc in use | web malloc held |' : ''}\n` +
        `|---|---:|---:|---:|---:|---:|${askAllocator ? '---:|---:|' : ''}\n` +
        rows
          .map(
            (row) =>
              `| ${row.label} | ${mib(row.web.rss)} | ${mib(row.web.anon)} | ` +
              `${mib(row.program.rss)} | ${mib(row.program.anon)} | ${row.elements} |` +
              allocatorCells(row),
          )
          .join('\n') +
        `\n| growth | ${mib(last.web.rss - first.web.rss)} | ${mib(last.web.anon - first.web.anon)} | ` +
        `${mib(last.program.rss - first.program.rss)} | ` +
        `${mib(last.program.anon - first.program.anon)} | |\n`,
    );
  },
  1_800_000,
);
