// The schedule's picture in the real window, in the light and the dark theme: the time awake drawn in
// its place on the day (also past midnight), inside the form's width, in the theme's accent colour, its
// sentence as the picture's name, and axe clean with the schedule On and Off.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { AppSession } from '../harness';
import { seriousAxeFindings } from './a11y';
import { choose, clearProfiles, restartPage, typeInto } from './ui';

interface BarView {
  name: string | null;
  /** Each filled span as [start, end] in minutes of the day, read from where it is drawn. */
  spans: number[][];
  /** The tick labels, each with whether it lies within the bar's two ends. */
  labels: [string, boolean][];
  /** Whether the whole bar lies within the form's scrolling area, side to side. */
  inForm: boolean;
  spanColour: string | null;
}

async function readBar(app: AppSession): Promise<BarView> {
  return (await app.driver.executeScript(`
    const bar = document.querySelector('.schedule-bar');
    bar.scrollIntoView({ block: 'center' });
    const picture = bar.querySelector('[role="img"]');
    const track = bar.querySelector('.schedule-bar-track').getBoundingClientRect();
    const minute = (x) => Math.round(((x - track.left - 1) / (track.width - 2)) * 1440);
    const spans = [...bar.querySelectorAll('.schedule-bar-span')];
    const form = document.querySelector('.form-scroll').getBoundingClientRect();
    const box = bar.getBoundingClientRect();
    return {
      name: picture.getAttribute('aria-label'),
      spans: spans.map((span) => {
        const r = span.getBoundingClientRect();
        return [minute(r.left), minute(r.right)];
      }),
      labels: [...bar.querySelectorAll('.schedule-bar-labels span')].map((label) => {
        const r = label.getBoundingClientRect();
        return [label.textContent, r.left >= track.left - 0.5 && r.right <= track.right + 0.5];
      }),
      inForm: box.left >= form.left && box.right <= form.right,
      spanColour: spans.length ? getComputedStyle(spans[0]).backgroundColor : null,
    };
  `)) as BarView;
}

const ticks = ['00:00', '06:00', '12:00', '18:00', '24:00'].map((label) => [label, true]);

describe.each([
  { theme: 'light', env: {} as Record<string, string>, accent: 'rgb(27, 58, 92)' },
  { theme: 'dark', env: { GTK_THEME: 'Adwaita:dark' }, accent: 'rgb(138, 180, 232)' },
])('the schedule bar in the $theme theme', ({ theme, env, accent }) => {
  let app: AppSession;

  beforeAll(async () => {
    app = await AppSession.launch({ env });
    clearProfiles(app);
    await restartPage(app);
  });

  afterAll(async () => {
    await app?.close();
  });

  test('with the schedule Off, says what Off means over an empty day', async () => {
    expect(await readBar(app)).toEqual({
      name: 'Scheduled power-on is Off: the logger keeps no daily schedule and records whenever it is switched on.',
      spans: [],
      labels: ticks,
      inForm: true,
      spanColour: null,
    });
    expect(await seriousAxeFindings(app)).toEqual([]);
    await app.screenshot(`schedule-bar-${theme}-off`);
  });

  test('with the schedule On, draws the time awake, wrapping past midnight', async () => {
    await choose(app, 'Scheduled power-on', 'ON');
    await typeInto(app, 'Wake time', '06:30');
    await typeInto(app, 'Duration', '02:15');
    await expect.poll(async () => (await readBar(app)).spans).toEqual([[390, 525]]);

    await typeInto(app, 'Wake time', '23:00');
    await typeInto(app, 'Duration', '02:00');
    expect(await readBar(app)).toEqual({
      name: 'Awake from 23:00 to 01:00 the next day, 2 h a day.',
      spans: [
        [0, 60],
        [1380, 1440],
      ],
      labels: ticks,
      inForm: true,
      spanColour: accent,
    });
    expect(await seriousAxeFindings(app)).toEqual([]);
    await app.screenshot(`schedule-bar-${theme}-on`);
  });
});
