// @vitest-environment happy-dom
import { cleanup, fireEvent, render } from '@testing-library/preact';
import axe from 'axe-core';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  filterRows,
  historyFilterEntries,
  historyRow,
  noHistoryFilters,
} from '../app/historyFilters';
import type { WriteReceipt, WriteReceiptList } from '../records';
import type { ZoneOffset } from '../texts/shownTime';
import { writeReceipt } from '../testing/fakeBridge';
import type { ReceiptTaken } from '../app/applyVerdict';
import { historyRowStep, HistoryView, type HistoryFilters } from './HistoryView';

afterEach(cleanup);

// Nepal's +05:45: the rows' times and days never follow the zone the tests run in.
const kathmandu: ZoneOffset = () => 345;
const today = new Date('2026-12-17T04:00:00Z');

const tagged = writeReceipt({
  time: '2026-12-16T19:42:07Z',
  logger: { ...writeReceipt().logger, tag: 'Fox F3' },
  profile: { id: 'default', displayName: 'Default', builtIn: true },
  text: '[SETTINGS]\r\nTimeZone=+00:00\r\n',
});
const failed: WriteReceipt = {
  ...writeReceipt({ time: '2026-12-10T12:00:00Z' }),
  outcome: 'failed',
  failure: 'Read-only file system (os error 30)',
};
const unnamed = writeReceipt({
  time: '2026-12-01T08:05:00Z',
  logger: { fileSystemUuid: null, serial: null, driveName: null, mountPoint: '/media/R-73501' },
  text: '[RECORD]\r\nFormat=CSV\r\n',
  sha256: 'cd'.repeat(32),
});

interface Shown {
  list?: WriteReceiptList | null;
  failure?: string | null;
  filters?: HistoryFilters;
  taken?: ReceiptTaken | null;
  canNarrow?: boolean;
}

function renderView({
  list = { records: [tagged, failed, unnamed], skipped: 0 },
  failure = null,
  filters = noHistoryFilters,
  taken = null,
  canNarrow = false,
}: Shown = {}) {
  const handlers = {
    onFilter: vi.fn(),
    onOnlyConnected: vi.fn(),
    onExportCsv: vi.fn(),
    onExportTexts: vi.fn(),
    onClose: vi.fn(),
  };
  const all = (list?.records ?? []).map((receipt) => historyRow(receipt, kathmandu));
  const view = (shownFilters: HistoryFilters) => (
    <HistoryView
      list={list}
      failure={failure}
      rows={filterRows(all, shownFilters)}
      filters={shownFilters}
      entries={historyFilterEntries(all, shownFilters, { today, zone: kathmandu })}
      taken={taken}
      canNarrow={canNarrow}
      narrowed={false}
      exporting={false}
      notice=""
      {...handlers}
    />
  );
  const rendered = render(view(filters));
  const { container } = rendered;
  return {
    ...handlers,
    container,
    rerender: (next: HistoryFilters) => rendered.rerender(view(next)),
    rows: () =>
      [...container.querySelectorAll('.history-row')].map((row) =>
        [...row.querySelectorAll('.history-entry td')].map((td) => td.textContent),
      ),
    notes: () =>
      [...container.querySelectorAll('.history-skipped, .history-empty, .history-failed')].map(
        (p) => p.textContent,
      ),
    select: (caption: string) => {
      const label = [...container.querySelectorAll('label')].find(
        (l) => l.textContent === caption,
      )!;
      return container.querySelector<HTMLSelectElement>(`[id="${label.htmlFor}"]`)!;
    },
    button: (text: string) =>
      [...container.querySelectorAll<HTMLButtonElement>('button')].find(
        (b) => b.textContent === text,
      )!,
  };
}

describe('HistoryView', () => {
  it('shows one row per write: local time and zone, logger, tag, profile, outcome, taken', () => {
    const ui = renderView();
    expect([...ui.container.querySelectorAll('thead th')].map((th) => th.textContent)).toEqual([
      'Time',
      'Logger',
      'Tag',
      'Profile',
      'Outcome',
      'Taken by the logger',
      'Text',
    ]);
    expect(ui.rows()).toEqual([
      [
        '2026-12-17 01:27 +05:45',
        'Veltrana R-7350, serial R7350-0001',
        'Fox F3',
        'Default',
        'Written',
        '',
        'Show text',
      ],
      [
        '2026-12-10 17:45 +05:45',
        'Veltrana R-7350, serial R7350-0001',
        '',
        'Lake',
        'Failed',
        '',
        'Show text',
      ],
      [
        '2026-12-01 13:50 +05:45',
        '/media/R-73501 (no identity of its own)',
        '',
        'Lake',
        'Written',
        '',
        'Show text',
      ],
    ]);
    expect(
      [...ui.container.querySelectorAll('.history-failure')].map((p) => p.textContent),
    ).toEqual(['The write failed: Read-only file system (os error 30)']);
    expect(ui.notes()).toEqual([]);
    // A view of the window, not a dialog over it.
    expect(ui.container.querySelector('[role="dialog"], [aria-modal]')).toBeNull();
  });

  it.each([
    { name: 'took it', taken: true, cell: 'Yes' },
    { name: 'has it waiting', taken: false, cell: 'Not yet' },
  ])('says for the newest write only that the logger $name', ({ taken, cell }) => {
    // The drive section's receipt is read on its own: equal to the row's, not the same object.
    const ui = renderView({ taken: { receipt: structuredClone(tagged), taken } });
    expect(ui.rows().map((row) => row[5])).toEqual([cell, '', '']);
  });

  it('shows each exact text on demand, below its row', () => {
    const ui = renderView();
    const toggles = [...ui.container.querySelectorAll<HTMLButtonElement>('.history-row button')];
    expect(toggles.map((b) => b.getAttribute('aria-expanded'))).toEqual([
      'false',
      'false',
      'false',
    ]);
    fireEvent.click(toggles[2]!);
    const shown = ui.container.querySelectorAll('pre');
    expect([...shown].map((pre) => pre.textContent)).toEqual([unnamed.text]);
    expect(toggles[2]!.getAttribute('aria-expanded')).toBe('true');
    expect(toggles[2]!.getAttribute('aria-controls')).toBe(shown[0]!.id);
    expect(shown[0]!.tabIndex).toBe(0);
    expect(shown[0]!.getAttribute('aria-label')).toBe('CONFIG.TXT written 2026-12-01 13:50 +05:45');
    fireEvent.click(toggles[2]!);
    expect(ui.container.querySelector('pre')).toBeNull();
  });

  it.each([
    {
      name: 'no writes',
      list: { records: [], skipped: 0 },
      notes: ['No configuration has been written yet.'],
    },
    {
      name: 'lines skipped',
      list: { records: [tagged], skipped: 3 },
      notes: ['3 lines of the history could not be read and were skipped.'],
    },
    {
      name: 'nothing the filters let through',
      list: { records: [tagged], skipped: 0 },
      filters: { ...noHistoryFilters, profile: 'Road' },
      notes: ['No write matches the filters.'],
    },
    {
      name: 'a listing that failed',
      list: null,
      failure: 'The history file could not be read: Permission denied (os error 13)',
      notes: ['The history file could not be read: Permission denied (os error 13)'],
    },
  ])('says so for $name', ({ list, failure, filters, notes }) => {
    const ui = renderView({ list, failure, filters });
    expect(ui.notes()).toEqual(notes);
    const exports = [ui.button('Export CSV…'), ui.button('Export texts…')];
    expect(exports.map((b) => b.disabled)).toEqual(Array(2).fill(failure !== undefined));
  });

  it('offers each filter with All first, and tells what was chosen', () => {
    const ui = renderView();
    const entries = (caption: string) =>
      [...ui.select(caption).options].map((option) => option.textContent);
    expect(entries('Logger')).toEqual([
      'All loggers',
      '/media/R-73501 (no identity of its own)',
      'Veltrana R-7350, serial R7350-0001',
    ]);
    expect(entries('Tag')).toEqual(['All tags', 'Fox F3', 'No tag']);
    expect(entries('Profile')).toEqual(['All profiles', 'Default', 'Lake']);
    expect(entries('Day')).toEqual(['All days', 'Today, 2026-12-17', '2026-12-10', '2026-12-01']);

    const tag = ui.select('Tag');
    tag.value = '2';
    fireEvent.change(tag);
    expect(ui.onFilter).toHaveBeenLastCalledWith('tag', '');
    const day = ui.select('Day');
    day.value = '0';
    fireEvent.change(day);
    expect(ui.onFilter).toHaveBeenLastCalledWith('day', null);

    ui.rerender({ ...noHistoryFilters, tag: '' });
    expect(ui.select('Tag').selectedOptions[0]!.textContent).toBe('No tag');
    expect(ui.rows().map((row) => row[0])).toEqual([
      '2026-12-10 17:45 +05:45',
      '2026-12-01 13:50 +05:45',
    ]);
  });

  it('draws a bounded number of rows and more on demand, the focus on the first added', () => {
    const count = historyRowStep * 2 + 7;
    const records = Array.from({ length: count }, (_, n) =>
      writeReceipt({ time: new Date(Date.UTC(2026, 11, 16) - n * 60_000).toISOString() }),
    );
    const ui = renderView({ list: { records, skipped: 0 } });
    expect(ui.rows()).toHaveLength(historyRowStep);
    expect(ui.container.querySelector('.history-more p')!.textContent).toBe(
      `The first ${historyRowStep} of ${count} writes are shown.`,
    );
    fireEvent.click(ui.button('Show more'));
    expect(ui.rows()).toHaveLength(historyRowStep * 2);
    const toggles = ui.container.querySelectorAll('.history-row button');
    expect(document.activeElement).toBe(toggles[historyRowStep]);
    fireEvent.click(ui.button('Show more'));
    expect(ui.rows()).toHaveLength(count);
    expect(ui.container.querySelector('.history-more')).toBeNull();
    expect(document.activeElement).toBe(
      ui.container.querySelectorAll('.history-row button')[historyRowStep * 2],
    );

    // Another filter is another list: drawn from its start again.
    ui.rerender({ ...noHistoryFilters, profile: 'Lake' });
    expect(ui.rows()).toHaveLength(historyRowStep);
  });

  it('takes the focus to its heading, and goes back on Escape', () => {
    const ui = renderView({ canNarrow: true });
    const heading = ui.container.querySelector('h2')!;
    expect(heading.textContent).toBe('History');
    expect(document.activeElement).toBe(heading);
    fireEvent.keyDown(ui.select('Logger'), { key: 'Escape' });
    expect(ui.onClose).toHaveBeenCalledTimes(1);

    const narrow = ui.container.querySelector<HTMLButtonElement>('[role="switch"]')!;
    expect(narrow.textContent).toBe('Only the connected logger');
    fireEvent.click(narrow);
    expect(ui.onOnlyConnected).toHaveBeenCalledWith(true);
    fireEvent.click(ui.button('Export CSV…'));
    fireEvent.click(ui.button('Export texts…'));
    expect([ui.onExportCsv.mock.calls.length, ui.onExportTexts.mock.calls.length]).toEqual([1, 1]);
  });

  it('has no accessibility finding, with a text shown and a row taken', async () => {
    const ui = renderView({ taken: { receipt: tagged, taken: true }, canNarrow: true });
    fireEvent.click(ui.container.querySelector<HTMLButtonElement>('.history-row button')!);
    // Colours need a layout, which the page tests' DOM does not make; the real window checks them.
    const result = await axe.run(ui.container, { rules: { 'color-contrast': { enabled: false } } });
    expect(result.violations.map((violation) => violation.id)).toEqual([]);
  });
});
