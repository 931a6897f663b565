import { useEffect, useId, useRef } from 'preact/hooks';
import { loggerName } from '../app/loggerNames';
import type { DriveRecord } from '../records';
import {
  fleetAskTitle,
  fleetDoneTitle,
  fleetFailed,
  fleetLead,
  fleetRunningTitle,
  nextStepsList,
  type UiTexts,
} from '../texts/uiTexts';
import type { Translator } from '../i18n/translator';
import { ModalFrame } from './ModalFrame';
import { useTexts } from './textsContext';
import { useTranslator } from './translatorContext';

export type FleetRowState =
  'waiting' | 'writing' | 'written' | 'failed' | 'ejecting' | 'ejected' | 'eject-failed';

export type FleetPhase = 'asking' | 'running' | 'finished' | 'ejecting';

/** One logger of the run as the dialog shows it. */
export interface FleetDialogRow {
  drive: DriveRecord;
  state: FleetRowState;
  /** The write succeeded, whatever its eject did since. */
  written: boolean;
  /** The native side's sentence of a failed write or eject. */
  sentence: string | null;
}

interface FleetWriteDialogProps {
  phase: FleetPhase;
  rows: readonly FleetDialogRow[];
  configName: string;
  edited: boolean;
  returnFocusTo?: HTMLElement | null;
  onConfirm: () => void;
  /** Cancel while asking, Close once finished. */
  onClose: () => void;
  onEjectAll: () => void;
}

function stateText(row: FleetDialogRow, texts: UiTexts, tr: Translator): string {
  switch (row.state) {
    case 'waiting':
      // Asked before the write: a read-only logger can only fail, and the user should know which.
      return row.drive.readOnly ? texts.fleetReadOnly : texts.fleetWaiting;
    case 'writing':
      return texts.writing;
    case 'written':
      return texts.fleetWritten;
    case 'failed':
      return fleetFailed(row.sentence ?? '', tr);
    case 'ejecting':
      return texts.ejecting;
    case 'ejected':
      return texts.fleetEjected;
    case 'eject-failed':
      return row.sentence ?? '';
  }
}

function heading(phase: FleetPhase, rows: readonly FleetDialogRow[], tr: Translator): string {
  if (phase === 'asking') return fleetAskTitle(rows.length, tr);
  if (phase === 'running') return fleetRunningTitle(rows.length, tr);
  return fleetDoneTitle(rows.filter((row) => row.written).length, rows.length, tr);
}

/**
 * The write to every mounted logger: what goes where, each logger's result as it comes, then the next
 * steps and the ejects. While anything runs the dialog has no enabled control, so the focus rests on
 * the dialog itself and Escape does nothing: a half-done run cannot be left behind by accident.
 */
export function FleetWriteDialog({
  phase,
  rows,
  configName,
  edited,
  returnFocusTo,
  onConfirm,
  onClose,
  onEjectAll,
}: FleetWriteDialogProps) {
  const texts = useTexts();
  const tr = useTranslator();
  const headingId = useId();
  const content = useRef<HTMLDivElement>(null);
  const busy = phase === 'running' || phase === 'ejecting';

  // The button that had the focus is gone or disabled with each change of phase: the focus goes to
  // what the new phase offers first (Close), or to the dialog while nothing can be pressed.
  useEffect(() => {
    const root = content.current;
    if (phase === 'asking' || !root) return;
    const target = busy
      ? root.closest<HTMLElement>('.modal')
      : root.querySelector<HTMLElement>('[data-autofocus]');
    target?.focus();
  }, [phase]);

  return (
    <ModalFrame
      labelledBy={headingId}
      returnFocusTo={returnFocusTo}
      onEscape={() => {
        if (!busy) onClose();
      }}
    >
      <div class="fleet-write" ref={content}>
        <h2 id={headingId}>{heading(phase, rows, tr)}</h2>
        {phase === 'asking' && <p class="modal-lead">{fleetLead(configName, edited, tr)}</p>}
        <ul class="fleet-rows" aria-live="polite">
          {rows.map((row) => {
            const place = row.drive.path ?? texts.notMounted;
            const entry = loggerName({ ...row.drive, mountPoint: row.drive.path }, tr).text;
            return (
              <li key={place} data-state={row.state} data-path={row.drive.path ?? undefined}>
                <span class="fleet-logger">{entry}</span>
                <span class="fleet-state">{stateText(row, texts, tr)}</span>
              </li>
            );
          })}
        </ul>
        {(phase === 'finished' || phase === 'ejecting') && (
          <>
            <p class="modal-lead">{texts.nextSteps}</p>
            <ol>
              {nextStepsList.map((step) => (
                <li key={step}>{tr.known(step)}</li>
              ))}
            </ol>
          </>
        )}
        {phase === 'asking' && (
          <div class="modal-actions">
            <button type="button" class="secondary" onClick={onClose}>
              {texts.cancel}
            </button>
            <button type="button" class="primary" data-autofocus onClick={onConfirm}>
              {texts.writeToAll}
            </button>
          </div>
        )}
        {(phase === 'finished' || phase === 'ejecting') && (
          <div class="modal-actions">
            <button type="button" class="primary" data-autofocus disabled={busy} onClick={onClose}>
              {texts.close}
            </button>
            <button
              type="button"
              class="secondary"
              disabled={busy || rows.every((row) => row.state === 'ejected')}
              aria-busy={busy}
              onClick={onEjectAll}
            >
              {busy ? texts.ejecting : texts.ejectAll}
            </button>
          </div>
        )}
      </div>
    </ModalFrame>
  );
}
