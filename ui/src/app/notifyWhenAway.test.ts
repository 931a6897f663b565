import { describe, expect, it } from 'vitest';
import type { Clock } from './clock';
import { isAway, notifyWhenAway, shouldNotify, type WindowPresence } from './notifyWhenAway';

/** A clock that stands still until the test moves it on. */
function manualClock(start = Date.UTC(2031, 5, 30, 23, 59, 58)) {
  let now = start;
  const clock: Clock = () => new Date(now);
  return { clock, advance: (ms: number) => (now += ms) };
}

const presence = (focused: boolean, visibility: DocumentVisibilityState): WindowPresence => ({
  hasFocus: () => focused,
  visibilityState: visibility,
});

describe('isAway', () => {
  it.each([
    [true, 'visible', false],
    [false, 'visible', true],
    [true, 'hidden', true],
    [false, 'hidden', true],
  ] as const)('focused %s, %s: away %s', (focused, visibility, away) => {
    expect(isAway(presence(focused, visibility))).toBe(away);
  });
});

describe('shouldNotify', () => {
  const start = new Date(Date.UTC(2031, 0, 1));
  const after = (ms: number) => new Date(start.getTime() + ms);
  it.each([
    [4001, true, true],
    [4000, true, false],
    [120_000, false, false],
    [10, true, false],
  ])('after %i ms, away %s: %s', (ms, away, told) => {
    expect(shouldNotify(start, after(ms), away)).toBe(told);
  });

  it('takes its own threshold', () => {
    expect(shouldNotify(start, after(600), true, 500)).toBe(true);
  });
});

describe('notifyWhenAway', () => {
  function run(focused: boolean, visibility: DocumentVisibilityState, lasted: number) {
    const { clock, advance } = manualClock();
    const sent: [string, string][] = [];
    let made = 0;
    const ended = notifyWhenAway({
      clock,
      presence: presence(focused, visibility),
      send: async (title, body) => {
        sent.push([title, body]);
      },
    });
    advance(lasted);
    const told = ended(() => {
      made += 1;
      return { title: 'Written to all 3 loggers', body: 'Eject them.' };
    });
    return { told, sent, made };
  }

  it('times from its start to its end, and reads the window at the end', () => {
    expect(run(false, 'visible', 9000)).toEqual({
      told: true,
      sent: [['Written to all 3 loggers', 'Eject them.']],
      made: 1,
    });
  });

  it('sends nothing, and makes no text, for a short operation or a watched window', () => {
    for (const [focused, visibility, lasted] of [
      [false, 'hidden', 3000],
      [true, 'visible', 60_000],
    ] as const) {
      expect(run(focused, visibility, lasted)).toEqual({ told: false, sent: [], made: 0 });
    }
  });

  it('turns control characters into spaces, keeping the line breaks of the body', () => {
    const { clock, advance } = manualClock();
    const sent: [string, string][] = [];
    const ended = notifyWhenAway({
      clock,
      presence: presence(false, 'hidden'),
      send: async (title, body) => {
        sent.push([title, body]);
      },
    });
    advance(5000);
    ended(() => ({
      title: 'Done\nnow',
      body: 'R-7350\u0007 (S1)\nFailed:\u001b[2J drive\u0085full',
    }));
    expect(sent).toEqual([['Done now', 'R-7350  (S1)\nFailed: [2J drive full']]);
  });
});
