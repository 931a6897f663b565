// @vitest-environment happy-dom
// How long the page takes from the profile list's reply to the first drawing of the sidebar that
// shows it, for long lists. Run with `npm run bench`; the figures are printed, never checked.
import { cleanup, render } from '@testing-library/preact';
import { afterAll, it } from 'vitest';
import { AppShell } from '../src/app/AppShell';
import { nextTask } from '../src/testing/async';
import { installFakeBridge, removeFakeBridge, storedProfile } from '../src/testing/fakeBridge';
import type { ProfileInfo } from '../src/records';

const sizes = (process.env.VELTRANA_BENCH_SIZES ?? '1000,10000,50000')
  .split(',')
  .map((size) => Number(size.trim()))
  .filter((size) => Number.isSafeInteger(size) && size > 0);
const runs = Number(process.env.VELTRANA_BENCH_RUNS ?? '3');

/** A list as the native side sends it: sorted by name, every entry its own file. */
function profileReply(count: number): ProfileInfo[] {
  const width = String(count).length;
  return Array.from({ length: count }, (_, i) => {
    const n = String(i).padStart(width, '0');
    return storedProfile(`trip-${n}`, `Trip ${n}`);
  });
}

/** Milliseconds from the list reply to the first render that shows the listed profiles. */
async function timeOneListing(count: number): Promise<number> {
  let answer!: (reply: ProfileInfo[]) => void;
  const reply = new Promise<ProfileInfo[]>((resolve) => (answer = resolve));
  installFakeBridge({
    get_host_os: () => 'other',
    // Part by part, as the native side answers a named listing.
    list_profiles: async ({ from, count }) =>
      (await reply).slice(from as number, (from as number) + (count as number)),
    count_unlisted_profiles: () => ({ count: 0, folder: '/home/u/profiles/r7350' }),
  });
  const { container } = render(<AppShell />);
  await nextTask();
  const profiles = profileReply(count);
  const firstName = profiles[0]!.displayName;
  // The first stored profile is the second row (after Default) however many rows are drawn; looking
  // it up directly keeps a search of the whole list out of the time.
  const shown = () =>
    container.querySelector('.profile-list')?.children[1]?.querySelector('span')?.textContent ===
    firstName;
  const start = performance.now();
  answer(profiles);
  while (!shown()) await nextTask();
  const elapsed = performance.now() - start;
  cleanup();
  removeFakeBridge();
  return elapsed;
}

const rows: string[] = [];

afterAll(() => {
  console.log(
    [
      '',
      'profiles | runs | fastest ms | median ms',
      '-------: | ---: | ---------: | --------:',
      ...rows,
    ].join('\n'),
  );
});

it.each(sizes)('list reply to first sidebar render, %i profiles', async (count) => {
  const times: number[] = [];
  for (let run = 0; run < runs; run++) times.push(await timeOneListing(count));
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)]!;
  rows.push(
    `${String(count).padStart(8)} | ${String(runs).padStart(4)} | ${times[0]!.toFixed(0).padStart(10)} | ${median.toFixed(0).padStart(9)}`,
  );
});
