// How long a long profile list takes in the real window: the listing command's round trip as the page
// sees it (the folder read, the reply's text, its way to the page and its parsing), and the time from a
// reload to the list drawn with every entry, less the same for an empty folder (the page's own start).
// It prints a table and never fails on a time.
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

/** Milliseconds from the reload to the first frame whose list tells its full size (Default included). */
async function reloadUntilListed(count: number): Promise<number> {
  await app.driver.navigate().refresh();
  return (await app.driver.executeAsyncScript(
    `
    const done = arguments[arguments.length - 1];
    const size = String(arguments[0]);
    const look = () => {
      const option = document.querySelector('.profile-list [role="option"]');
      if (option && option.getAttribute('aria-setsize') === size) return done(performance.now());
      requestAnimationFrame(look);
    };
    look();
  `,
    count + 1,
  )) as number;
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

async function measure(count: number): Promise<{ start: number; roundTrip: number }> {
  storeProfiles(count);
  const starts: number[] = [];
  const roundTrips: number[] = [];
  for (let run = 0; run < runs; run += 1) {
    starts.push(await reloadUntilListed(count));
    roundTrips.push(await listingRoundTrip());
  }
  return { start: median(starts), roundTrip: median(roundTrips) };
}

test('profile list in the real window', async () => {
  const empty = await measure(0);
  const rows = [
    `| profiles | list_profiles round trip | reload to full list, less an empty folder's |`,
  ];
  rows.push('|---:|---:|---:|');
  for (const count of sizes) {
    const { start, roundTrip } = await measure(count);
    rows.push(`| ${count} | ${roundTrip.toFixed(0)} ms | ${(start - empty.start).toFixed(0)} ms |`);
  }
  console.log(
    `\nmedian of ${runs} runs; an empty folder's start: ${empty.start.toFixed(0)} ms\n${rows.join('\n')}\n`,
  );
}, 1_800_000);
