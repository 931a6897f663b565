// @vitest-environment happy-dom
import { cleanup, fireEvent, render } from '@testing-library/preact';
import axe from 'axe-core';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { nextTask } from '../testing/async';
import { logger } from '../testing/fakeBridge';
import { FleetWriteDialog, type FleetDialogRow, type FleetPhase } from './FleetWriteDialog';

afterEach(cleanup);

const row = (n: number, change: Partial<FleetDialogRow> = {}): FleetDialogRow => ({
  drive: logger({ path: `/media/u/R-7350${n}`, serial: `S${n}` }),
  state: 'waiting',
  written: false,
  sentence: null,
  ...change,
});

const rowsOf: Record<FleetPhase, FleetDialogRow[]> = {
  asking: [row(1), row(2)],
  running: [row(1, { state: 'written', written: true }), row(2, { state: 'writing' })],
  finished: [
    row(1, { state: 'written', written: true }),
    row(2, { state: 'failed', sentence: 'Disk full.' }),
  ],
  ejecting: [row(1, { state: 'ejected', written: true }), row(2, { state: 'ejecting' })],
};

/** The dialog opened from a button of the page, as the bar's offer opens it. */
function renderDialog(phase: FleetPhase) {
  const handlers = { onConfirm: vi.fn(), onClose: vi.fn(), onEjectAll: vi.fn() };
  const page = render(
    <div>
      <button type="button" class="opener">
        Write to all 2 loggers
      </button>
    </div>,
  );
  const opener = page.container.querySelector<HTMLButtonElement>('.opener')!;
  opener.focus();
  const draw = (shown: FleetPhase, open = true) =>
    page.rerender(
      <div>
        <button type="button" class="opener">
          Write to all 2 loggers
        </button>
        {open && (
          <FleetWriteDialog
            phase={shown}
            rows={rowsOf[shown]}
            configName="Field trip"
            edited={true}
            {...handlers}
          />
        )}
      </div>,
    );
  draw(phase);
  const box = page.container.querySelector<HTMLElement>('.modal')!;
  return { ...page, ...handlers, opener, box, draw };
}

const pressTab = (shift = false) =>
  fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey: shift });
const pressEscape = () => fireEvent.keyDown(document.activeElement!, { key: 'Escape' });

describe('FleetWriteDialog', () => {
  it('names what goes where while asking', () => {
    const dialog = renderDialog('asking');
    expect(dialog.box.querySelector('h2')!.textContent).toBe('Write to all 2 loggers?');
    expect(dialog.box.querySelector('.modal-lead')!.textContent).toBe(
      'CONFIG.TXT with “Field trip” (edited) goes to the root of each logger below, replacing any CONFIG.TXT there.',
    );
  });

  it.each([
    {
      phase: 'running' as const,
      heading: 'Writing to 2 loggers…',
      states: ['Written', 'Writing…'],
    },
    {
      phase: 'finished' as const,
      heading: 'Written to 1 of 2 loggers',
      states: ['Written', 'Failed: Disk full.'],
    },
    {
      phase: 'ejecting' as const,
      heading: 'Written to 1 of 2 loggers',
      states: ['Ejected', 'Ejecting…'],
    },
  ])('$phase: heading and row texts', ({ phase, heading, states }) => {
    const dialog = renderDialog(phase);
    expect(dialog.box.querySelector('h2')!.textContent).toBe(heading);
    expect(
      [...dialog.box.querySelectorAll('.fleet-state')].map((state) => state.textContent),
    ).toEqual(states);
  });

  describe('keyboard', () => {
    it('asking: focus on Write to all, Tab stays inside, Escape cancels, focus returns', async () => {
      const dialog = renderDialog('asking');
      expect(document.activeElement!.textContent).toBe('Write to all');
      pressTab();
      expect(document.activeElement!.textContent).toBe('Cancel');
      pressTab(true);
      expect(document.activeElement!.textContent).toBe('Write to all');
      pressEscape();
      expect(dialog.onClose).toHaveBeenCalledTimes(1);
      expect(dialog.onConfirm).not.toHaveBeenCalled();
      dialog.draw('asking', false);
      await nextTask();
      expect(document.activeElement).toBe(dialog.opener);
    });

    it('running and ejecting: the focus rests on the dialog, Tab keeps it there, Escape does nothing', () => {
      const dialog = renderDialog('asking');
      for (const phase of ['running', 'ejecting'] as const) {
        dialog.draw(phase);
        expect(document.activeElement).toBe(dialog.box);
        pressTab();
        expect(document.activeElement).toBe(dialog.box);
        pressEscape();
        expect(dialog.onClose).not.toHaveBeenCalled();
      }
    });

    it('finished: Close takes the focus, Escape closes, focus returns to the opener', async () => {
      const dialog = renderDialog('asking');
      dialog.draw('running');
      dialog.draw('finished');
      expect(document.activeElement!.textContent).toBe('Close');
      // The dialog wraps round at its ends; between them the browser moves the focus itself.
      pressTab(true);
      expect(document.activeElement!.textContent).toBe('Eject all');
      pressTab();
      expect(document.activeElement!.textContent).toBe('Close');
      fireEvent.click(document.activeElement!.nextElementSibling!);
      expect(dialog.onEjectAll).toHaveBeenCalledTimes(1);
      pressEscape();
      expect(dialog.onClose).toHaveBeenCalledTimes(1);
      dialog.draw('finished', false);
      await nextTask();
      expect(document.activeElement).toBe(dialog.opener);
    });
  });

  it.each(['asking', 'running', 'finished'] as const)(
    'has no accessibility finding while %s',
    async (phase) => {
      const dialog = renderDialog(phase);
      // Colours need a layout, which the page tests' DOM does not make; the real window checks them.
      const result = await axe.run(dialog.container, {
        rules: { 'color-contrast': { enabled: false } },
      });
      expect(result.violations.map((violation) => violation.id)).toEqual([]);
    },
  );
});
