import { useState } from 'preact/hooks';
import { useTexts } from './textsContext';
import { useTranslator } from './translatorContext';
import type { LoggerName } from '../app/loggerNames';
import type { LoggerState } from '../app/loggerState';
import type { LoggerAction } from '../app/useLoggerActions';
import type { DriveRecord } from '../records';
import { TagField } from './TagField';
import {
  copyPickedRecordings,
  fleetCount,
  loggerActionLabel,
  loggerListTexts,
  loggerStateText,
  type UiTexts,
} from '../texts/uiTexts';

/** One logger of the list, as the window knows it now. */
export interface LoggerRow {
  key: string;
  drive: DriveRecord;
  name: LoggerName;
  /** The tag the user gave it on this computer; null with none. */
  tag: string | null;
  /** It tells something a tag can find it by again. */
  taggable: boolean;
  state: LoggerState;
  /** It holds the text the form would write now. */
  holds: boolean;
  /** Its own action under way, if any. */
  busy: LoggerAction | null;
}

interface LoggerListProps {
  rows: readonly LoggerRow[];
  /** The row whose files the section below shows. */
  selectedKey: string | null;
  /** The rows' own actions: offered with several loggers; one logger has the bar's. */
  rowActions: boolean;
  /** The rows' actions can run now (nothing else holds the loggers, the form is valid for Write). */
  allowed: { write: boolean; other: boolean; ejectAll: boolean };
  /** How many of the rows hold the form's configuration. */
  written: number;
  /** Writes a receipt's time for the reader. */
  time: (iso: string) => string;
  onSelect: (row: LoggerRow) => void;
  onAction: (action: LoggerAction, drive: DriveRecord) => void;
  onEjectAll: () => void;
  /**
   * Copies the recordings of these loggers: all mounted ones or the picked ones from the head, one from
   * its row.
   */
  onCopyRecordings: (drives: readonly DriveRecord[]) => void;
  /** Keeps a logger's tag; resolves whether it was kept. */
  onTag: (drive: DriveRecord, tag: string) => Promise<boolean>;
}

const busyText = (texts: UiTexts, action: LoggerAction): string | null =>
  action === 'eject' ? texts.ejecting : action === 'mount' ? texts.mounting : null;

/**
 * Every logger plugged in, one row each: what it is, the tag it was given, its state, and what can be
 * done to it. One logger gets its row without actions, since the bar below has them; with several each
 * row has its own and a box that picks it, and the list's head those for all and the picked.
 */
export function LoggerList(props: LoggerListProps) {
  const texts = useTexts();
  const tr = useTranslator();
  const { rows, selectedKey, rowActions, allowed, time, onSelect, onAction } = props;
  const fleet = rows.length > 1;
  const mountedCount = rows.filter((row) => row.drive.mounted && row.drive.path).length;
  // The rows picked for a copy, by key; a logger unplugged since drops out of the count by itself.
  const [picked, setPicked] = useState<ReadonlySet<string>>(new Set());
  const pickedRows = rows.filter(
    (row) => picked.has(row.key) && row.drive.mounted && row.drive.path !== null,
  );
  const pick = (key: string, on: boolean) =>
    setPicked((before) => {
      const after = new Set(before);
      if (on) after.add(key);
      else after.delete(key);
      return after;
    });

  return (
    <section class="logger-list" aria-label={tr.known(loggerListTexts.heading)}>
      {fleet && (
        <div class="logger-list-head">
          <h2>{tr.known(loggerListTexts.heading)}</h2>
          {/* A polite live region: a screen reader hears the count change as loggers are swapped. */}
          <span class="fleet-count" aria-live="polite">
            {fleetCount(props.written, rows.length, tr)}
          </span>
          <button
            type="button"
            class="secondary eject-all"
            disabled={!allowed.ejectAll || mountedCount === 0}
            onClick={props.onEjectAll}
          >
            {texts.ejectAll}
          </button>
          <button
            type="button"
            class="secondary copy-all"
            disabled={mountedCount === 0}
            onClick={() => props.onCopyRecordings(rows.map((row) => row.drive))}
          >
            {texts.copyRecordings}
          </button>
          {pickedRows.length > 0 && (
            <button
              type="button"
              class="secondary copy-picked"
              onClick={() => props.onCopyRecordings(pickedRows.map((row) => row.drive))}
            >
              {copyPickedRecordings(pickedRows.length, tr)}
            </button>
          )}
        </div>
      )}
      <ul class="logger-rows">
        {rows.map((row) => {
          const selected = row.key === selectedKey;
          const mounted = row.drive.mounted && row.drive.path !== null;
          const stateText = loggerStateText(row.state, time, tr);
          const label = (action: string) => loggerActionLabel(action, row.name.text, tr);
          const busyLabel = row.busy ? busyText(texts, row.busy) : null;
          return (
            <li
              key={row.key}
              class={`logger-row${rowActions ? ' pickable' : ''}${selected ? ' selected' : ''}`}
              data-state={row.state.kind}
              aria-current={selected ? 'true' : undefined}
              // A click anywhere on the row shows its files, as its Show files button does.
              onClick={(event) => {
                if (!(event.target instanceof Element && event.target.closest('button, input'))) {
                  if (mounted) onSelect(row);
                }
              }}
            >
              {rowActions && (
                <input
                  type="checkbox"
                  class="logger-pick"
                  aria-label={row.name.text}
                  checked={mounted && picked.has(row.key)}
                  disabled={!mounted}
                  onChange={(event) => pick(row.key, event.currentTarget.checked)}
                />
              )}
              <span class="logger-name" title={row.name.text}>
                {row.name.text}
              </span>
              <span class="logger-tag">
                <TagField
                  loggerName={row.name.text}
                  tag={row.tag}
                  taggable={row.taggable}
                  onSet={(tag) => props.onTag(row.drive, tag)}
                />
              </span>
              <span class="logger-state" title={stateText}>
                {stateText}
                {row.holds && <span class="logger-holds">{texts.writtenMark}</span>}
              </span>
              {rowActions && (
                <span class="logger-actions">
                  {!mounted && (
                    <button
                      type="button"
                      class="secondary"
                      aria-label={label(tr.known(loggerListTexts.mount))}
                      disabled={!allowed.other || !row.drive.canMount || row.busy !== null}
                      aria-busy={row.busy === 'mount'}
                      onClick={() => onAction('mount', row.drive)}
                    >
                      {row.busy === 'mount' ? busyLabel : tr.known(loggerListTexts.mount)}
                    </button>
                  )}
                  {mounted && (
                    <>
                      <button
                        type="button"
                        class="secondary"
                        aria-label={label(tr.known(loggerListTexts.write))}
                        disabled={!allowed.write || row.drive.readOnly || row.busy !== null}
                        aria-busy={row.busy === 'write'}
                        onClick={() => onAction('write', row.drive)}
                      >
                        {tr.known(loggerListTexts.write)}
                      </button>
                      <button
                        type="button"
                        class="secondary"
                        aria-label={label(tr.known(loggerListTexts.eject))}
                        disabled={!allowed.other || row.busy !== null}
                        aria-busy={row.busy === 'eject'}
                        onClick={() => onAction('eject', row.drive)}
                      >
                        {row.busy === 'eject' ? busyLabel : tr.known(loggerListTexts.eject)}
                      </button>
                      <button
                        type="button"
                        class="secondary"
                        aria-label={label(tr.known(loggerListTexts.reveal))}
                        disabled={row.busy !== null}
                        onClick={() => onAction('reveal', row.drive)}
                      >
                        {tr.known(loggerListTexts.reveal)}
                      </button>
                      <button
                        type="button"
                        class="secondary"
                        aria-label={label(texts.copyRecordings)}
                        onClick={() => props.onCopyRecordings([row.drive])}
                      >
                        {texts.copyRecordings}
                      </button>
                      <button
                        type="button"
                        class="secondary"
                        aria-label={label(tr.known(loggerListTexts.showFiles))}
                        aria-pressed={selected}
                        onClick={() => onSelect(row)}
                      >
                        {tr.known(loggerListTexts.showFiles)}
                      </button>
                    </>
                  )}
                </span>
              )}
            </li>
          );
        })}
      </ul>
    </section>
  );
}
