// How long a long profile list takes in the real window: the listing command's round trip as the page
// sees it (the folder read, the reply's text, its way to the page and its parsing), the time from a
// reload to the list drawn with every entry, less the same for an empty folder (the page's own start),
// and the longest frame from the reload until half a second after the whole list is drawn, beside the
// same for a list of twenty (the window's frame when nothing holds it). It prints a table and never
// fails on a time.
//
//   VELTRANA_BENCH_SIZES=10000,50000   list sizes (default 1000,10000,50000)
//   VELTRANA_BENCH_RUNS=5              runs per size, the median is shown (default 3)
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, test } from 'vitest';
import { AppSession } from '../harness';
import { clearProfiles, deviceId, expectedText, profileFolder } from '../flows/ui';

const sizes = (process.env.VELTRANA_BENCH_SIZES ?? '1000,10000,50000').split(',').map(Number);
const runs = Number(process.env.VELTRANA_BENCH_RUNS ?? '3');

let app: AppSession;

beforeAll(async () => {
  app = await AppSession.launch();
  await app.driver.manage().setTimeouts({ script: 600_000 });
});

afterAll(async () => {
  if (app) clearProfiles(app);
  await app?.close();
});

/** A folder of `count` profiles as Save As makes them: a text file and a meta file with its name. */
function storeProfiles(count: number): void {
  clearProfiles(app);
  const folder = profileFolder(app);
  mkdirSync(folder, { recursive: true });
  const text = expectedText({});
  for (let i = 0; i < count; i += 1) {
    const id = `config-trip-${i}-1760000000`;
    writeFileSync(join(folder, `${id}.txt`), text);
    writeFileSync(
      join(folder, `${id}.meta.json`),
      JSON.stringify({ displayName: `Trip ${i} alpine` }),
    );
  }
}

interface Reload {
  /** Milliseconds from the reload to the first frame whose list tells its full size (Default included). */
  listed: number;
  /** The longest time between two frames from the first look until 30 frames after `listed`. */
  longestFrame: number;
  /** The list was whole at the first look: its arrival fell before the frames were watched. */
  early: boolean;
}

async function reloadUntilListed(count: number): Promise<Reload> {
  await app.driver.navigate().refresh();
  return (await app.driver.executeAsyncScript(
    `
    const done = arguments[arguments.length - 1];
    const size = String(arguments[0]);
    const whole = () =>
      document.querySelector('.profile-list [role="option"]')?.getAttribute('aria-setsize') === size;
    const early = whole();
    let listed = early ? performance.now() : null;
    let last = null;
    let longestFrame = 0;
    let after = 0;
    const look = (now) => {
      if (last !== null) longestFrame = Math.max(longestFrame, now - last);
      last = now;
      if (listed === null && whole()) listed = performance.now();
      if (listed !== null && ++after > 30) return done({ listed, longestFrame, early });
      requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  `,
    count + 1,
  )) as Reload;
}

async function listingRoundTrip(): Promise<number> {
  return (await app.driver.executeAsyncScript(
    `
    const done = arguments[arguments.length - 1];
    const start = performance.now();
    window.__VELTRANA_BRIDGE__.invoke('list_profiles', { deviceId: arguments[0] })
      .then(() => done(performance.now() - start), () => done(-1));
  `,
    deviceId,
  )) as number;
}

const median = (values: number[]) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** The median and the spread of the runs' longest frames; a run whose arrival was missed is marked. */
function frames(reloads: Reload[]): string {
  const longest = reloads.map((reload) => reload.longestFrame);
  const missed = reloads.filter((reload) => reload.early).length;
  return (
    `${median(longest).toFixed(1)} ms (${Math.min(...longest).toFixed(1)}–` +
    `${Math.max(...longest).toFixed(1)})${missed > 0 ? ` [${missed} arrived before the watch]` : ''}`
  );
}

interface Figures {
  start: number;
  roundTrip: number;
  frames: string;
}

async function measure(count: number): Promise<Figures> {
  storeProfiles(count);
  const reloads: Reload[] = [];
  const roundTrips: number[] = [];
  for (let run = 0; run < runs; run += 1) {
    reloads.push(await reloadUntilListed(count));
    roundTrips.push(await listingRoundTrip());
  }
  return {
    start: median(reloads.map((reload) => reload.listed)),
    roundTrip: median(roundTrips),
    frames: frames(reloads),
  };
}

test('profile list in the real window', async () => {
  const empty = await measure(0);
  const baseline = await measure(20);
  const rows = [
    `| profiles | list_profiles round trip | reload to full list, less an empty folder's | longest frame, median (min–max) |`,
  ];
  rows.push('|---:|---:|---:|---:|');
  rows.push(
    `| 20 | ${baseline.roundTrip.toFixed(0)} ms | ${(baseline.start - empty.start).toFixed(0)} ms | ${baseline.frames} |`,
  );
  for (const count of sizes) {
    const { start, roundTrip, frames } = await measure(count);
    rows.push(
      `| ${count} | ${roundTrip.toFixed(0)} ms | ${(start - empty.start).toFixed(0)} ms | ${frames} |`,
    );
  }
  console.log(
    `\nmedian of ${runs} runs; an empty folder's start: ${empty.start.toFixed(0)} ms\n${rows.join('\n')}\n`,
  );
}, 1_800_000);
