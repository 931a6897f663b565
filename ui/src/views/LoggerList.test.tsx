// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import axe from 'axe-core';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { loggerName } from '../app/loggerNames';
import type { LoggerState } from '../app/loggerState';
import { logger } from '../testing/fakeBridge';
import { LoggerList, type LoggerRow } from './LoggerList';

afterEach(cleanup);

const writtenAt = '2026-12-16T19:42:07Z';

function row(index: number, state: LoggerState, change: Partial<LoggerRow> = {}): LoggerRow {
  const drive = logger({ path: `/media/u/R-735${index}`, serial: `S${index}` });
  return {
    key: `k${index}`,
    drive,
    name: loggerName({ ...drive, mountPoint: drive.path }),
    tag: null,
    taggable: true,
    state,
    holds: false,
    busy: null,
    ...change,
  };
}

function renderList(rows: LoggerRow[], selectedKey: string | null = null) {
  const onSelect = vi.fn();
  const onAction = vi.fn();
  const onEjectAll = vi.fn();
  const onTag = vi.fn(async () => true);
  const onCopyRecordings = vi.fn();
  const list = (shown: LoggerRow[]) => (
    <LoggerList
      rows={shown}
      selectedKey={selectedKey}
      rowActions={shown.length > 1}
      allowed={{ write: true, other: true, ejectAll: true }}
      written={shown.filter((entry) => entry.holds).length}
      time={(iso) => `at ${iso}`}
      onSelect={onSelect}
      onAction={onAction}
      onEjectAll={onEjectAll}
      onCopyRecordings={onCopyRecordings}
      onTag={onTag}
    />
  );
  const view = render(list(rows));
  const { container } = view;
  const items = [...container.querySelectorAll<HTMLLIElement>('li.logger-row')];
  const rerender = (shown: LoggerRow[]) => view.rerender(list(shown));
  return { container, items, rerender, onSelect, onAction, onEjectAll, onTag, onCopyRecordings };
}

describe('LoggerList', () => {
  it('shows each logger with its name, tag, state and the mark of the form’s configuration', () => {
    const list = renderList([
      row(0, { kind: 'written', profileName: 'Lake', writtenAt }, { holds: true, tag: 'Fox F3' }),
      row(1, { kind: 'failed', sentence: 'R-7350 is read-only.' }),
      row(
        2,
        { kind: 'notMounted' },
        { drive: logger({ path: null, mounted: false, serial: 'S2' }) },
      ),
    ]);
    expect(
      list.items.map((item) => [
        item.querySelector('.logger-name')!.textContent,
        item.querySelector<HTMLInputElement>('.logger-tag input')!.value,
        item.querySelector('.logger-state')!.textContent,
      ]),
    ).toEqual([
      ['Veltrana R-7350, serial S0', 'Fox F3', `Written: “Lake”, at ${writtenAt} · written`],
      ['Veltrana R-7350, serial S1', '', 'Failed: R-7350 is read-only.'],
      ['Veltrana R-7350, serial S2', '', 'Not mounted'],
    ]);
    expect(screen.getByText('1 of 3 written').getAttribute('aria-live')).toBe('polite');
  });

  it('names its logger in each action, and offers Mount only where it is not mounted', () => {
    const off = logger({ path: null, mounted: false, serial: 'S9', canMount: true });
    const list = renderList([
      row(0, { kind: 'ready' }),
      row(9, { kind: 'notMounted' }, { drive: off }),
    ]);
    const labels = (item: HTMLElement) =>
      [...item.querySelectorAll('button')].map((button) => button.getAttribute('aria-label'));
    expect(labels(list.items[0]!)).toEqual([
      'Write: Veltrana R-7350, serial S0',
      'Eject: Veltrana R-7350, serial S0',
      'Reveal: Veltrana R-7350, serial S0',
      'Copy recordings…: Veltrana R-7350, serial S0',
      'Show files: Veltrana R-7350, serial S0',
    ]);
    expect(labels(list.items[1]!)).toEqual(['Mount: Veltrana R-7350, serial S9']);
    fireEvent.click(screen.getByRole('button', { name: 'Mount: Veltrana R-7350, serial S9' }));
    expect(list.onAction).toHaveBeenCalledWith('mount', off);
  });

  it('shows a row’s files from its button or a click on the row, and marks the one shown', () => {
    const rows = [row(0, { kind: 'ready' }), row(1, { kind: 'ready' })];
    const list = renderList(rows, 'k1');
    fireEvent.click(list.items[0]!.querySelector('.logger-state')!);
    expect(list.onSelect).toHaveBeenLastCalledWith(rows[0]);
    expect(list.items[1]!.getAttribute('aria-current')).toBe('true');
    const shown = screen.getByRole('button', { name: 'Show files: Veltrana R-7350, serial S1' });
    expect(shown.getAttribute('aria-pressed')).toBe('true');
    // A press of one of the row's actions is that action, not a choice of the row.
    fireEvent.click(screen.getByRole('button', { name: 'Eject: Veltrana R-7350, serial S0' }));
    expect(list.onSelect).toHaveBeenCalledTimes(1);
  });

  it('keeps a read-only logger from Write and says why in its state', () => {
    const locked = logger({ path: '/media/u/R-7350', serial: 'S0', readOnly: true });
    renderList([row(0, { kind: 'readOnly' }, { drive: locked }), row(1, { kind: 'ready' })]);
    const write = screen.getByRole('button', { name: 'Write: Veltrana R-7350, serial S0' });
    expect((write as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText('Read-only')).toBeTruthy();
  });

  it('keeps a tag typed in its row on Enter or on leaving it, and gives the kept one back on Escape', async () => {
    const list = renderList([
      row(0, { kind: 'ready' }, { tag: 'Fox F3' }),
      row(1, { kind: 'ready' }),
    ]);
    const field = screen.getByRole('textbox', { name: 'Tag of Veltrana R-7350, serial S1' });
    fireEvent.focus(field);
    fireEvent.input(field, { target: { value: ' Collar 17 ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    fireEvent.blur(field);
    expect(list.onTag).toHaveBeenCalledWith(
      expect.objectContaining({ serial: 'S1' }),
      ' Collar 17 ',
    );
    const tagged = screen.getByRole('textbox', { name: 'Tag of Veltrana R-7350, serial S0' });
    fireEvent.focus(tagged);
    fireEvent.input(tagged, { target: { value: 'typo' } });
    fireEvent.keyDown(tagged, { key: 'Escape' });
    fireEvent.blur(tagged);
    expect((tagged as HTMLInputElement).value).toBe('Fox F3');
    expect(list.onTag).toHaveBeenCalledTimes(1);
  });

  it('offers no tag to a logger that a tag could not find again, and says why', () => {
    const nameless = logger({ path: '/media/R-7350', serial: null, fileSystemUuid: null });
    renderList([
      row(
        0,
        { kind: 'ready' },
        {
          drive: nameless,
          taggable: false,
          name: loggerName({ ...nameless, mountPoint: nameless.path }),
        },
      ),
      row(1, { kind: 'ready' }),
    ]);
    expect(
      screen.queryByRole('textbox', { name: 'Tag of /media/R-7350 (no identity of its own)' }),
    ).toBeNull();
    const none = screen.getByText(/^This logger tells neither its serial nor its file system UUID/);
    expect(none.closest('.tag-field-none')!.getAttribute('title')).toBe(none.textContent);
    expect(screen.getAllByRole('textbox')).toHaveLength(1);
  });

  it('copies the loggers picked in their rows, beside the copy of all and each row’s own', () => {
    const off = logger({ path: null, mounted: false, serial: 'S1' });
    const rows = [
      row(0, { kind: 'ready' }),
      row(1, { kind: 'notMounted' }, { drive: off }),
      row(2, { kind: 'ready' }),
      row(3, { kind: 'ready' }),
    ];
    const list = renderList(rows);
    const head = list.container.querySelector<HTMLElement>('.logger-list-head')!;
    const headButtons = () => [...head.querySelectorAll('button')].map((b) => b.textContent);
    const box = (serial: string) =>
      screen.getByRole<HTMLInputElement>('checkbox', { name: `Veltrana R-7350, serial ${serial}` });
    const press = (text: string) =>
      fireEvent.click([...head.querySelectorAll('button')].find((b) => b.textContent === text)!);

    // Nothing picked: only the copy of all. A logger that is not mounted has nothing to copy.
    expect(headButtons()).toEqual(['Eject all', 'Copy recordings…']);
    expect(box('S1').disabled).toBe(true);
    expect(box('S0').tabIndex).toBeGreaterThanOrEqual(0);

    fireEvent.click(box('S0'));
    expect(headButtons()).toEqual([
      'Eject all',
      'Copy recordings…',
      'Copy recordings of 1 logger…',
    ]);
    fireEvent.click(box('S3'));
    press('Copy recordings of 2 loggers…');
    expect(list.onCopyRecordings).toHaveBeenLastCalledWith([rows[0]!.drive, rows[3]!.drive]);
    fireEvent.click(box('S0'));
    press('Copy recordings of 1 logger…');
    expect(list.onCopyRecordings).toHaveBeenLastCalledWith([rows[3]!.drive]);
    press('Copy recordings…');
    expect(list.onCopyRecordings).toHaveBeenLastCalledWith(rows.map((entry) => entry.drive));
    fireEvent.click(
      screen.getByRole('button', { name: 'Copy recordings…: Veltrana R-7350, serial S2' }),
    );
    expect(list.onCopyRecordings).toHaveBeenLastCalledWith([rows[2]!.drive]);
    // A pick is not a choice of the row whose files the section shows.
    expect(list.onSelect).not.toHaveBeenCalled();

    // A picked logger that is unplugged leaves the count.
    list.rerender([rows[0]!, rows[1]!, rows[2]!]);
    expect(headButtons()).toEqual(['Eject all', 'Copy recordings…']);
  });

  it('has one row without actions or head for a single logger: the bar has them', () => {
    const list = renderList([row(0, { kind: 'ready' })]);
    expect(list.container.querySelectorAll('button')).toHaveLength(0);
    expect(list.container.querySelector('h2')).toBeNull();
  });

  it('has no accessibility finding with twelve loggers in every state', async () => {
    const states: LoggerState[] = [
      { kind: 'ready' },
      { kind: 'readOnly' },
      { kind: 'writing' },
      { kind: 'written', profileName: 'Lake', writtenAt },
      { kind: 'applied', profileName: 'Lake', writtenAt },
      { kind: 'differs' },
      { kind: 'failed', sentence: 'No space left.' },
    ];
    const list = renderList(
      Array.from({ length: 12 }, (_, i) =>
        row(i, states[i % states.length]!, { holds: i % 2 === 0 }),
      ),
      'k3',
    );
    const result = await axe.run(list.container, {
      rules: { 'color-contrast': { enabled: false } },
    });
    expect(result.violations.map((violation) => violation.id)).toEqual([]);
  });
});
