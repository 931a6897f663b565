// @vitest-environment happy-dom
import { cleanup, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { getDefaultModel, type ConfigModel } from '../model';
import { ScheduleBar } from './ScheduleBar';

afterEach(cleanup);

const at = (hours: number, minutes = 0) => hours * 60 + minutes;

const offSentence =
  'Scheduled power-on is Off: the logger keeps no daily schedule and records whenever it is switched on.';
const unsetSentence = 'Set a valid wake time and duration to see when the logger is awake.';

function renderBar(changes: Partial<ConfigModel>) {
  const { container } = render(<ScheduleBar model={{ ...getDefaultModel(), ...changes }} />);
  const picture = screen.getByRole('img');
  // Where each filled span starts and ends, read back from its place in the bar as minutes of the day.
  const minutes = (share: string) => Math.round(parseFloat(share) * 14.4);
  const spans = [...container.querySelectorAll<HTMLElement>('.schedule-bar-span')].map((span) => {
    const start = minutes(span.style.left);
    return [start, start + minutes(span.style.width)];
  });
  return { container, picture, spans };
}

describe('ScheduleBar', () => {
  it.each<[Partial<ConfigModel>, string, number[][]]>([
    [
      { Schedule: 'ON', Wake: '06:30', Duration: '02:15' },
      'Awake from 06:30 to 08:45, 2 h 15 min a day.',
      [[at(6, 30), at(8, 45)]],
    ],
    [
      { Schedule: 'ON', Wake: '23:00', Duration: '02:00' },
      'Awake from 23:00 to 01:00 the next day, 2 h a day.',
      [
        [0, at(1)],
        [at(23), at(24)],
      ],
    ],
    [
      { Schedule: 'ON', Wake: '18:00', Duration: '6:00' },
      'Awake from 18:00 to midnight, 6 h a day.',
      [[at(18), at(24)]],
    ],
    [
      { Schedule: 'ON', Wake: '9:05', Duration: '00:45' },
      'Awake from 09:05 to 09:50, 45 min a day.',
      [[at(9, 5), at(9, 50)]],
    ],
    [
      { Schedule: 'ON', Wake: '00:00', Duration: '00:00' },
      'Wakes at 00:00 with a duration of 00:00, so the logger is awake at no time of the day.',
      [],
    ],
    [
      { Schedule: 'ON', Wake: '06:30', Duration: '23:59' },
      'Awake from 06:30 to 06:29 the next day, 23 h 59 min a day.',
      [
        [0, at(6, 29)],
        [at(6, 30), at(24)],
      ],
    ],
    [{ Schedule: 'OFF', Wake: '06:30', Duration: '02:15' }, offSentence, []],
    [{ Schedule: 'ON', Wake: '24:00', Duration: '01:00' }, unsetSentence, []],
    [{ Schedule: 'ON', Wake: '08:00', Duration: '' }, unsetSentence, []],
    [{ Schedule: 'SOMETIMES' }, unsetSentence, []],
  ])('%j: %s', (changes, sentence, spans) => {
    const bar = renderBar(changes);
    expect(bar.picture.getAttribute('aria-label')).toBe(sentence);
    expect(bar.spans).toEqual(spans);
  });

  it('shows its sentence to the eye once and to screen readers once, as the picture’s name', () => {
    const { container, picture } = renderBar({ Schedule: 'OFF' });
    const caption = container.querySelector('.schedule-bar-caption')!;
    expect(caption.textContent).toBe(offSentence);
    expect(caption.getAttribute('aria-hidden')).toBe('true');
    expect(picture.contains(caption)).toBe(false);
  });

  it('marks midnight, 06:00, noon, 18:00 and the next midnight under the day', () => {
    const { container } = renderBar({ Schedule: 'ON' });
    const labels = [...container.querySelectorAll<HTMLElement>('.schedule-bar-labels span')];
    expect(labels.map((label) => [label.textContent, label.style.left])).toEqual([
      ['00:00', '0%'],
      ['06:00', '25%'],
      ['12:00', '50%'],
      ['18:00', '75%'],
      ['24:00', '100%'],
    ]);
    expect(container.querySelectorAll('.schedule-bar-tick')).toHaveLength(5);
  });

  it('draws an idle day while the schedule is off or not set, and a live one while it is on', () => {
    const classOf = (changes: Partial<ConfigModel>) => {
      const { container } = renderBar(changes);
      const classes = container.querySelector('.schedule-bar')!.className;
      cleanup();
      return classes;
    };
    expect(classOf({ Schedule: 'OFF' })).toBe('schedule-bar schedule-bar-idle');
    expect(classOf({ Schedule: 'ON', Wake: '1:69' })).toBe('schedule-bar schedule-bar-idle');
    expect(classOf({ Schedule: 'ON' })).toBe('schedule-bar');
  });
});
