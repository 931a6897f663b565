import type { ComponentChildren } from 'preact';
import { useEffect, useId, useRef } from 'preact/hooks';
import { clearable, type OffloadDialogState, type OffloadRow } from '../app/useOffload';
import {
  loggerActionLabel,
  offloadCleared,
  offloadFailedCount,
  offloadFolderNote,
  offloadLoggerProgressLabel,
  offloadProgressText,
  offloadTimeLeft,
  offloadUnnamedNote,
  offloadVerified,
} from '../texts/uiTexts';
import { ModalFrame } from './ModalFrame';
import { useTexts } from './textsContext';
import { useTranslator } from './translatorContext';

interface OffloadDialogProps {
  state: OffloadDialogState;
  returnFocusTo?: HTMLElement | null;
  onCancel: () => void;
  onClear: (path: string) => void;
  onClose: () => void;
  /** The logger (by its path) whose copy's tracks are open below its report; null with none. */
  tracksOf?: string | null;
  /** Those tracks, as the look shows them. */
  tracks?: ComponentChildren;
  /** Opens the tracks of that logger's copy; without it the report offers none. */
  onShowTracks?: (path: string) => void;
}

interface ReportRowProps {
  row: OffloadRow;
  onClear: (path: string) => void;
  tracks: ComponentChildren | null;
  onShowTracks?: (path: string) => void;
}

function ProgressBar({ label, done, total }: { label: string; done: number; total: number }) {
  const percent = total === 0 ? 100 : Math.floor((done / total) * 100);
  return (
    <div
      class="offload-bar"
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={percent}
    >
      <span style={{ width: `${percent}%` }} />
    </div>
  );
}

function CopyingRow({ row }: { row: OffloadRow }) {
  const tr = useTranslator();
  const at = row.progress;
  return (
    <li data-path={row.path}>
      <span class="offload-logger">{row.name}</span>
      <ProgressBar
        label={offloadLoggerProgressLabel(row.name, tr)}
        done={at?.bytesDone ?? 0}
        total={at?.bytesTotal ?? 1}
      />
      {at && (
        <span class="offload-state">
          {offloadProgressText(at.filesDone, at.filesTotal, at.bytesDone, at.bytesTotal, tr)} ·{' '}
          {offloadTimeLeft(at.secondsLeft, tr)}
        </span>
      )}
      {!row.identified && <p class="offload-note">{offloadUnnamedNote(row.folderName, tr)}</p>}
    </li>
  );
}

function ReportRow({ row, onClear, tracks, onShowTracks }: ReportRowProps) {
  const texts = useTexts();
  const tr = useTranslator();
  const report = row.report;
  if (report === null) return <li data-path={row.path}>{row.name}</li>;
  return (
    <li data-path={row.path} data-complete={report.complete}>
      <span class="offload-logger">{row.name}</span>
      <span class="offload-state">{offloadVerified(report.filesVerified, report.bytes, tr)}</span>
      {report.failure !== null && <p class="offload-failure">{report.failure}</p>}
      {report.failedFiles.length > 0 && (
        <>
          <p class="offload-failure">{offloadFailedCount(report.failedFiles.length, tr)}</p>
          <ul class="offload-failed">
            {report.failedFiles.map((file) => (
              <li key={file.path}>{file.failure}</li>
            ))}
          </ul>
        </>
      )}
      {report.manifestFailure !== null && <p class="offload-failure">{report.manifestFailure}</p>}
      <p class="offload-note">{offloadFolderNote(report.folder, tr)}</p>
      {!row.identified && <p class="offload-note">{offloadUnnamedNote(row.folderName, tr)}</p>}
      {report.filesCleared > 0 && (
        <p class="offload-note">{offloadCleared(report.filesCleared, tr)}</p>
      )}
      {report.clearFailure !== null && <p class="offload-failure">{report.clearFailure}</p>}
      {clearable(report) && (
        <button
          type="button"
          class="secondary"
          disabled={row.clearing}
          aria-busy={row.clearing}
          onClick={() => onClear(row.path)}
        >
          {row.clearing ? texts.offloadClearing : texts.offloadClear}
        </button>
      )}
      {onShowTracks && report.filesVerified > 0 && (
        <div class="offload-tracks">
          {tracks ?? (
            <button
              type="button"
              class="secondary"
              aria-label={loggerActionLabel(texts.showTracks, row.name)}
              onClick={() => onShowTracks(row.path)}
            >
              {texts.showTracks}
            </button>
          )}
        </div>
      )}
    </li>
  );
}

/**
 * The copy of recordings: each logger's progress and a total, with Cancel, while it runs; then each
 * logger's report, the files that failed with their sentences, its folder, and the clearing of a
 * logger whose every file verified. Escape cancels a running copy and closes the report.
 */
export function OffloadDialog({
  state,
  returnFocusTo,
  onCancel,
  onClear,
  onClose,
  tracksOf = null,
  tracks,
  onShowTracks,
}: OffloadDialogProps) {
  const texts = useTexts();
  const tr = useTranslator();
  const headingId = useId();
  const content = useRef<HTMLDivElement>(null);
  const copying = state.phase === 'copying';

  // Cancel goes with the copy: the focus moves to what the report offers first.
  useEffect(() => {
    content.current?.querySelector<HTMLElement>('[data-autofocus]')?.focus();
  }, [state.phase]);

  const total = state.rows.reduce(
    (sum, row) => ({
      files: sum.files + (row.progress?.filesDone ?? 0),
      filesTotal: sum.filesTotal + (row.progress?.filesTotal ?? 0),
      bytes: sum.bytes + (row.progress?.bytesDone ?? 0),
      bytesTotal: sum.bytesTotal + (row.progress?.bytesTotal ?? 0),
    }),
    { files: 0, filesTotal: 0, bytes: 0, bytesTotal: 0 },
  );

  return (
    <ModalFrame
      labelledBy={headingId}
      returnFocusTo={returnFocusTo}
      wide
      onEscape={copying ? onCancel : onClose}
    >
      <div class="offload" ref={content}>
        <h2 id={headingId}>{copying ? texts.offloadRunningTitle : texts.offloadDoneTitle}</h2>
        <ul class="offload-rows" aria-live="polite">
          {state.rows.map((row) =>
            copying ? (
              <CopyingRow key={row.path} row={row} />
            ) : (
              <ReportRow
                key={row.path}
                row={row}
                onClear={onClear}
                tracks={tracksOf === row.path ? tracks : null}
                onShowTracks={onShowTracks}
              />
            ),
          )}
        </ul>
        {copying && (
          <div class="offload-total">
            <span>{texts.offloadTotal}</span>
            <ProgressBar
              label={texts.offloadTotal}
              done={total.bytes}
              total={Math.max(total.bytesTotal, 1)}
            />
            <span>
              {offloadProgressText(
                total.files,
                total.filesTotal,
                total.bytes,
                total.bytesTotal,
                tr,
              )}
            </span>
          </div>
        )}
        {state.storeFailure !== null && <p class="offload-failure">{state.storeFailure}</p>}
        <div class="modal-actions">
          {copying ? (
            <button
              type="button"
              class="secondary"
              data-autofocus
              disabled={state.cancelling}
              onClick={onCancel}
            >
              {texts.cancel}
            </button>
          ) : (
            <button type="button" class="primary" data-autofocus onClick={onClose}>
              {texts.close}
            </button>
          )}
        </div>
      </div>
    </ModalFrame>
  );
}
