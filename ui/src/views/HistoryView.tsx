import { useTexts } from './textsContext';
import { useTranslator } from './translatorContext';
import type { JSX } from 'preact';
import { useEffect, useId, useRef, useState } from 'preact/hooks';
import type { WriteReceipt, WriteReceiptList } from '../records';
import type { ReceiptTaken } from '../app/applyVerdict';
import {
  failedWriteNote,
  receiptTextLabel,
  shownRowsNote,
  skippedLinesNote,
  type UiTexts,
} from '../texts/uiTexts';

/** One write attempt as its row shows it. */
export interface HistoryRow {
  receipt: WriteReceipt;
  /** The local time with its zone. */
  time: string;
  /** The logger's name. */
  logger: string;
  /** Its tag; '' for none. */
  tag: string;
  /** The profile's name. */
  profile: string;
  /** The local day of the time, "2027-01-02". */
  day: string;
  failed: boolean;
}

/** The history's filters: each lets through the rows that show its value in that field. */
export type HistoryFilterKey = 'logger' | 'tag' | 'profile' | 'day';

/** What each filter lets through: null every row, else the rows with that value ('' for no tag). */
export type HistoryFilters = Readonly<Record<HistoryFilterKey, string | null>>;

/** One entry of a filter: the value it lets through (null for all) and its text. */
export interface HistoryFilterEntry {
  value: string | null;
  label: string;
}

export type HistoryFilterEntries = Readonly<
  Record<HistoryFilterKey, readonly HistoryFilterEntry[]>
>;

interface HistoryViewProps {
  /** The receipts listed, newest first; null until they have been read. */
  list: WriteReceiptList | null;
  /** The sentence of a listing that failed. */
  failure: string | null;
  /** The rows of the list that the filters let through, newest first. */
  rows: readonly HistoryRow[];
  filters: HistoryFilters;
  entries: HistoryFilterEntries;
  onFilter: (key: HistoryFilterKey, value: string | null) => void;
  /** What the connected logger's files tell of its newest write; null when nothing is known. */
  taken: ReceiptTaken | null;
  /** One identified logger is plugged in, so the switch can narrow the list to it. */
  canNarrow: boolean;
  narrowed: boolean;
  exporting: boolean;
  /** The note after an export; empty while there is none. */
  notice: string;
  onOnlyConnected: (on: boolean) => void;
  /** The writes shown as a CSV file, one line per write. */
  onExportCsv: () => void;
  /** The writes shown as they are kept, with their exact texts: JSON lines. */
  onExportTexts: () => void;
  /** Back to the settings. */
  onClose: () => void;
}

/**
 * How many rows are drawn at first and added by each Show more: the store keeps up to 10,000 receipts,
 * more rows than a window should lay out at once.
 */
export const historyRowStep = 200;

/** The filters, in their order, with their captions. */
const filterCaption = {
  logger: 'loggerColumn',
  tag: 'tagColumn',
  profile: 'profileColumn',
  day: 'dayFilter',
} as const satisfies Record<HistoryFilterKey, keyof UiTexts>;

function rowKey({ receipt }: HistoryRow, index: number): string {
  return `${index} ${receipt.time} ${receipt.sha256}`;
}

function sameReceipt(a: WriteReceipt, b: WriteReceipt): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

/**
 * The history of writes, in the window's main area in place of the profiles and the form: one row per
 * write attempt with its outcome (a failed one with its sentence), its text on demand, the filters,
 * the switch to the connected logger and the two exports of what the filters show. It takes the focus
 * to its heading when it opens; Escape goes back to the settings.
 */
export function HistoryView({
  list,
  failure,
  rows,
  filters,
  entries,
  onFilter,
  taken,
  canNarrow,
  narrowed,
  exporting,
  notice,
  onOnlyConnected,
  onExportCsv,
  onExportTexts,
  onClose,
}: HistoryViewProps) {
  const texts = useTexts();
  const tr = useTranslator();
  const id = useId();
  const heading = useRef<HTMLHeadingElement>(null);
  const [expanded, setExpanded] = useState<ReadonlySet<WriteReceipt>>(new Set());
  // The rows drawn belong to the list they were counted for: a new list or filter starts again.
  const [more, setMore] = useState({ of: rows, limit: historyRowStep });
  const limit = more.of === rows ? more.limit : historyRowStep;
  const drawn = rows.slice(0, limit);

  // After Show more the focus goes on to the first row it added, where the reading goes on; the
  // button itself goes once every row is drawn.
  const firstAdded = useRef<number | null>(null);
  const table = useRef<HTMLTableElement>(null);

  useEffect(() => {
    heading.current?.focus();
  }, []);

  useEffect(() => {
    const index = firstAdded.current;
    firstAdded.current = null;
    if (index === null) return;
    table.current?.querySelectorAll<HTMLElement>('.history-row button')[index]?.focus();
  }, [limit]);

  const toggle = (receipt: WriteReceipt) => {
    const next = new Set(expanded);
    if (!next.delete(receipt)) next.add(receipt);
    setExpanded(next);
  };

  const onKeyDown = (event: JSX.TargetedKeyboardEvent<HTMLElement>) => {
    if (event.key !== 'Escape' || event.defaultPrevented) return;
    event.preventDefault();
    onClose();
  };

  const listed = failure === null && list !== null;
  return (
    <section class="history-view" aria-labelledby={`${id}-heading`} onKeyDown={onKeyDown}>
      <div class="history-head">
        <h2 id={`${id}-heading`} ref={heading} tabIndex={-1}>
          {texts.history}
        </h2>
        <button
          type="button"
          role="switch"
          class="switch"
          aria-checked={narrowed}
          disabled={!canNarrow}
          onClick={() => onOnlyConnected(!narrowed)}
        >
          <span class="switch-track" aria-hidden="true" />
          {texts.onlyConnectedLogger}
        </button>
      </div>
      <div class="history-filters">
        {(Object.keys(filterCaption) as HistoryFilterKey[]).map((key) => {
          const options = entries[key];
          const chosen = Math.max(
            0,
            options.findIndex((entry) => entry.value === filters[key]),
          );
          return (
            <div key={key} class="history-filter">
              <label for={`${id}-${key}`}>{texts[filterCaption[key]]}</label>
              <select
                id={`${id}-${key}`}
                value={String(chosen)}
                disabled={!listed}
                onChange={(event) =>
                  onFilter(key, options[Number(event.currentTarget.value)]?.value ?? null)
                }
              >
                {options.map((entry, index) => (
                  <option key={`${index} ${entry.value}`} value={String(index)}>
                    {entry.label}
                  </option>
                ))}
              </select>
            </div>
          );
        })}
      </div>
      {failure !== null && <p class="history-failed">{failure}</p>}
      {listed && list.skipped > 0 && (
        <p class="history-skipped">{skippedLinesNote(list.skipped, tr)}</p>
      )}
      {listed && list.records.length === 0 && <p class="history-empty">{texts.noWritesYet}</p>}
      {listed && list.records.length > 0 && rows.length === 0 && (
        <p class="history-empty">{texts.noMatchingWrites}</p>
      )}
      {listed && drawn.length > 0 && (
        <table class="history-rows" ref={table}>
          <thead>
            <tr>
              <th scope="col">{texts.timeColumn}</th>
              <th scope="col">{texts.loggerColumn}</th>
              <th scope="col">{texts.tagColumn}</th>
              <th scope="col">{texts.profileColumn}</th>
              <th scope="col">{texts.outcomeColumn}</th>
              <th scope="col">{texts.takenColumn}</th>
              <th scope="col">
                <span class="visually-hidden">{texts.textColumn}</span>
              </th>
            </tr>
          </thead>
          {drawn.map((row, index) => {
            const { receipt, time, failed } = row;
            const open = expanded.has(receipt);
            const ownId = `${id}-text-${index}`;
            const tookIt = taken !== null && sameReceipt(taken.receipt, receipt) ? taken : null;
            return (
              <tbody key={rowKey(row, index)} class="history-row">
                <tr class="history-entry">
                  <td class="history-time">{time}</td>
                  <td class="history-logger">{row.logger}</td>
                  <td class="history-tag">{row.tag}</td>
                  <td class="history-profile">{row.profile}</td>
                  <td class={failed ? 'history-outcome history-outcome-failed' : 'history-outcome'}>
                    {failed ? texts.failed : texts.written}
                  </td>
                  <td class="history-taken">
                    {tookIt === null ? '' : tookIt.taken ? texts.taken : texts.notTakenYet}
                  </td>
                  <td>
                    <button
                      type="button"
                      class="secondary"
                      aria-expanded={open}
                      aria-controls={open ? ownId : undefined}
                      onClick={() => toggle(receipt)}
                    >
                      {texts.showText}
                    </button>
                  </td>
                </tr>
                {(failed || open) && (
                  <tr class="history-detail">
                    <td colSpan={7}>
                      {failed && (
                        <p class="history-failure">{failedWriteNote(receipt.failure ?? '', tr)}</p>
                      )}
                      {open && (
                        <pre
                          id={ownId}
                          class="history-text"
                          tabIndex={0}
                          aria-label={receiptTextLabel(time, tr)}
                        >
                          {receipt.text}
                        </pre>
                      )}
                    </td>
                  </tr>
                )}
              </tbody>
            );
          })}
        </table>
      )}
      {listed && drawn.length < rows.length && (
        <div class="history-more">
          <p>{shownRowsNote(drawn.length, rows.length, tr)}</p>
          <button
            type="button"
            class="secondary"
            onClick={() => {
              firstAdded.current = limit;
              setMore({ of: rows, limit: limit + historyRowStep });
            }}
          >
            {texts.showMore}
          </button>
        </div>
      )}
      <p class="history-notice" role="status">
        {notice}
      </p>
      <div class="history-actions">
        <button
          type="button"
          class="secondary"
          disabled={exporting || !listed}
          aria-busy={exporting}
          onClick={onExportCsv}
        >
          {texts.exportCsv}
        </button>
        <button
          type="button"
          class="secondary"
          disabled={exporting || !listed}
          aria-busy={exporting}
          onClick={onExportTexts}
        >
          {texts.exportTexts}
        </button>
      </div>
    </section>
  );
}
