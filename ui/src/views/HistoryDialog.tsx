import { useId, useState } from 'preact/hooks';
import { receiptOutcome } from '../app/records';
import type { WriteReceipt, WriteReceiptList } from '../records';
import { historyTime } from '../texts/shownTime';
import {
  failedWriteNote,
  receiptLoggerEntry,
  receiptTextLabel,
  skippedLinesNote,
  type UiTexts,
} from '../texts/uiTexts';
import { ModalFrame } from './ModalFrame';

interface HistoryDialogProps {
  texts: UiTexts;
  /** The receipts to show, newest first; null until they have been read. */
  list: WriteReceiptList | null;
  /** The sentence of a listing that failed. */
  failure: string | null;
  /** One identified logger is plugged in, so the switch can narrow the list to it. */
  canNarrow: boolean;
  narrowed: boolean;
  exporting: boolean;
  /** The note after an export; empty while there is none. */
  notice: string;
  onOnlyConnected: (on: boolean) => void;
  /** The list as a CSV file, one line per write. */
  onExportCsv: () => void;
  /** The receipts as they are kept, with their exact texts: JSON lines. */
  onExportTexts: () => void;
  onClose: () => void;
}

function receiptKey(receipt: WriteReceipt, index: number): string {
  return `${index} ${receipt.time} ${receipt.sha256}`;
}

/**
 * The history of writes: one line per write attempt with its outcome (a failed one with its sentence),
 * its text on demand, the switch and the two exports.
 */
export function HistoryDialog({
  texts,
  list,
  failure,
  canNarrow,
  narrowed,
  exporting,
  notice,
  onOnlyConnected,
  onExportCsv,
  onExportTexts,
  onClose,
}: HistoryDialogProps) {
  const headingId = useId();
  const textId = useId();
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());

  const toggle = (key: string) => {
    const next = new Set(expanded);
    if (!next.delete(key)) next.add(key);
    setExpanded(next);
  };

  return (
    <ModalFrame labelledBy={headingId} onEscape={onClose} wide>
      <h2 id={headingId}>{texts.history}</h2>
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
      {failure !== null && <p class="history-failed">{failure}</p>}
      {failure === null && list !== null && list.skipped > 0 && (
        <p class="history-skipped">{skippedLinesNote(list.skipped)}</p>
      )}
      {failure === null && list !== null && list.records.length === 0 && (
        <p class="history-empty">{texts.noWritesYet}</p>
      )}
      {failure === null && list !== null && list.records.length > 0 && (
        <ol class="history-rows">
          {list.records.map((receipt, index) => {
            const key = receiptKey(receipt, index);
            const open = expanded.has(key);
            const time = historyTime(receipt.time);
            const ownId = `${textId}-${index}`;
            const failed = receiptOutcome(receipt) === 'failed';
            return (
              <li key={key}>
                <div class="history-entry">
                  <span class="history-time">{time}</span>
                  <span class="history-logger">{receiptLoggerEntry(receipt.logger)}</span>
                  <span class="history-profile">{receipt.profile.displayName}</span>
                  <span
                    class={failed ? 'history-outcome history-outcome-failed' : 'history-outcome'}
                  >
                    {failed ? texts.failed : texts.written}
                  </span>
                  <button
                    type="button"
                    class="secondary"
                    aria-expanded={open}
                    aria-controls={open ? ownId : undefined}
                    onClick={() => toggle(key)}
                  >
                    {texts.showText}
                  </button>
                </div>
                {failed && <p class="history-failure">{failedWriteNote(receipt.failure ?? '')}</p>}
                {open && (
                  <pre
                    id={ownId}
                    class="history-text"
                    tabIndex={0}
                    aria-label={receiptTextLabel(time)}
                  >
                    {receipt.text}
                  </pre>
                )}
              </li>
            );
          })}
        </ol>
      )}
      <p class="history-notice" role="status">
        {notice}
      </p>
      <div class="modal-actions">
        <button
          type="button"
          class="secondary"
          disabled={exporting || list === null}
          aria-busy={exporting}
          onClick={onExportCsv}
        >
          {texts.exportCsv}
        </button>
        <button
          type="button"
          class="secondary"
          disabled={exporting || list === null}
          aria-busy={exporting}
          onClick={onExportTexts}
        >
          {texts.exportTexts}
        </button>
        <button type="button" class="primary" onClick={onClose}>
          {texts.close}
        </button>
      </div>
    </ModalFrame>
  );
}
