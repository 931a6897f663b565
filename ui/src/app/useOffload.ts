import { useSignal } from '@preact/signals';
import { useEffect, useRef } from 'preact/hooks';
import {
  cancelOffload,
  chooseFolder,
  clearOffloaded,
  offloadFinishedEvent,
  offloadProgressEvent,
  onNativeEvent,
  startOffload,
} from '../bridge';
import { sentenceOf } from '../commandError';
import { isOffloadLoggerReport } from '../generated/bridgeSchema';
import type { DriveRecord, OffloadLoggerReport } from '../records';
import { offloadNotice } from '../texts/noticeTexts';
import { offloadClearQuestion, type UiTexts } from '../texts/uiTexts';
import type { Clock } from './clock';
import { loggerName } from './loggerNames';
import { notifyWhenAway, type AwayNotice } from './notifyWhenAway';
import { offloadFolder } from './offloadFolder';
import type { Ask } from './useQuestion';
import { useTranslator } from '../views/translatorContext';

/** One logger's copy so far, as the last progress event told it; null before the first. */
export interface OffloadProgress {
  filesDone: number;
  filesTotal: number;
  bytesDone: number;
  bytesTotal: number;
  secondsLeft: number | null;
}

/** One logger of the copy as the dialog shows it. */
export interface OffloadRow {
  drive: DriveRecord;
  path: string;
  /** The user's name for the logger. */
  name: string;
  folderName: string;
  /** False where the folder is named only by the logger's mount and the time. */
  identified: boolean;
  progress: OffloadProgress | null;
  report: OffloadLoggerReport | null;
  /** Its clearing is under way. */
  clearing: boolean;
}

export interface OffloadDialogState {
  batchId: string;
  phase: 'copying' | 'finished';
  rows: readonly OffloadRow[];
  /** Cancel was pressed: the copy stops at its next block. */
  cancelling: boolean;
  /** Why the batch's report could not be kept in the history, where it could not. */
  storeFailure: string | null;
}

export interface OffloadInput {
  deviceId: string;
  clock: Clock;
  texts: UiTexts;
  tagOf: (drive: DriveRecord) => string | null;
  ask: Ask;
  show: (message: string) => void;
}

export interface Offload {
  dialog: OffloadDialogState | null;
  /** Asks for the destination, then copies these loggers (the mounted ones among them). */
  start: (drives: readonly DriveRecord[]) => Promise<void>;
  cancel: () => void;
  /** Asks once with the count and size, then clears that logger; only for a complete copy. */
  clear: (path: string) => Promise<void>;
  /** Closes the finished report. */
  close: () => void;
  /** A copy is under way, also before the redraw: quitting now would stop it. */
  underWay: () => boolean;
}

function number(value: unknown): number | null {
  return typeof value === 'number' && Number.isInteger(value) && value >= 0 ? value : null;
}

/** "2027-01-02 14:05:09", the local moment the folder of a logger without identity is named by. */
function localMoment(date: Date): string {
  const two = (n: number) => String(n).padStart(2, '0');
  return (
    `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())} ` +
    `${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())}`
  );
}

/**
 * The copy of the loggers' recordings: the destination asked once, each logger's files copied and
 * verified by the native side on a thread of its own, its progress and its report told by events, and
 * the clearing of a logger whose every file verified, asked once.
 */
export function useOffload({ deviceId, clock, texts, tagOf, ask, show }: OffloadInput): Offload {
  const tr = useTranslator();
  const current = useSignal<OffloadDialogState | null>(null);
  const starting = useRef(false);
  // Events that came before the start's reply named their batch: a short copy may end that soon.
  const early = useRef<{ name: string; payload: Record<string, unknown> }[]>([]);
  // Tells the end of the batch under way in a desktop notification, when it was long and the window is
  // away by then; null once told.
  const ended = useRef<((notice: () => AwayNotice) => boolean) | null>(null);

  const update = (change: (shown: OffloadDialogState) => OffloadDialogState) => {
    if (current.value !== null) current.value = change(current.value);
  };
  const setRow = (index: number, change: Partial<OffloadRow>) =>
    update((shown) => ({
      ...shown,
      rows: shown.rows.map((row, i) => (i === index ? { ...row, ...change } : row)),
    }));

  const progressed = (payload: Record<string, unknown>) => {
    const shown = current.value;
    if (shown === null || payload.batchId !== shown.batchId) return;
    const logger = number(payload.logger);
    const filesDone = number(payload.filesDone);
    const filesTotal = number(payload.filesTotal);
    const bytesDone = number(payload.bytesDone);
    const bytesTotal = number(payload.bytesTotal);
    if (logger === null || filesDone === null || filesTotal === null) return;
    if (bytesDone === null || bytesTotal === null) return;
    setRow(logger, {
      progress: {
        filesDone,
        filesTotal,
        bytesDone,
        bytesTotal,
        secondsLeft: number(payload.secondsLeft),
      },
    });
  };
  const finished = (payload: Record<string, unknown>) => {
    const shown = current.value;
    if (shown === null || payload.batchId !== shown.batchId) return;
    const reports = Array.isArray(payload.loggers) ? payload.loggers : [];
    const rows = shown.rows.map((row, i) => {
      const report: unknown = reports[i];
      return { ...row, report: isOffloadLoggerReport(report) ? report : null };
    });
    current.value = {
      ...shown,
      phase: 'finished',
      storeFailure: typeof payload.storeFailure === 'string' ? payload.storeFailure : null,
      rows,
    };
    const tell = ended.current;
    ended.current = null;
    tell?.(() =>
      offloadNotice(
        rows.map(({ name, report }) => ({
          name,
          complete: report?.complete ?? false,
          filesFailed: report?.filesFailed ?? 0,
          failure: report?.failure ?? null,
        })),
        tr,
      ),
    );
  };
  const handle = (name: string, payload: Record<string, unknown>) => {
    if (current.value === null && starting.current) early.current.push({ name, payload });
    else if (name === offloadFinishedEvent) finished(payload);
    else progressed(payload);
  };

  useEffect(() => {
    const stopProgress = onEvent(offloadProgressEvent, (payload) =>
      handle(offloadProgressEvent, payload),
    );
    const stopFinished = onEvent(offloadFinishedEvent, (payload) =>
      handle(offloadFinishedEvent, payload),
    );
    return () => {
      stopProgress();
      stopFinished();
    };
  }, []);

  const start = async (drives: readonly DriveRecord[]) => {
    if (starting.current || current.value !== null) return;
    const mounted = drives.filter((drive) => drive.mounted && drive.path !== null);
    if (mounted.length === 0) return;
    starting.current = true;
    try {
      const destination = await chooseFolder();
      if (destination === null) return;
      const moment = localMoment(clock());
      const rows: OffloadRow[] = mounted.map((drive) => {
        const facts = { ...drive, mountPoint: drive.path };
        const folder = offloadFolder(facts, tagOf(drive), moment);
        return {
          drive,
          path: drive.path ?? '',
          name: loggerName(facts, tr).text,
          folderName: folder.name,
          identified: folder.identified,
          progress: null,
          report: null,
          clearing: false,
        };
      });
      const sources = rows.map((row) => ({ path: row.path, folderName: row.folderName }));
      const timed = notifyWhenAway({ clock });
      const batchId = await startOffload(deviceId, sources, destination, false);
      ended.current = timed;
      current.value = { batchId, phase: 'copying', rows, cancelling: false, storeFailure: null };
      for (const { name, payload } of early.current) handle(name, payload);
    } catch (error) {
      show(sentenceOf(error));
    } finally {
      starting.current = false;
      early.current = [];
    }
  };

  const cancel = () => {
    const shown = current.value;
    if (shown === null || shown.phase !== 'copying') return;
    update((state) => ({ ...state, cancelling: true }));
    cancelOffload(shown.batchId).catch((error: unknown) => show(sentenceOf(error)));
  };

  const clear = async (path: string) => {
    const shown = current.value;
    if (shown === null || shown.phase !== 'finished') return;
    const index = shown.rows.findIndex((row) => row.path === path);
    const row = shown.rows[index];
    if (!row?.report || !clearable(row.report) || row.clearing) return;
    const answer = await ask({
      message: offloadClearQuestion(row.name, row.report.filesToClear, row.report.bytesToClear, tr),
      answers: [
        { answer: 'cancel', text: texts.cancel, kind: 'secondary' },
        { answer: 'clear', text: texts.offloadClearAnswer, kind: 'danger' },
      ],
      cancel: 'cancel',
      focus: 'cancel',
    });
    if (answer !== 'clear') return;
    setRow(index, { clearing: true });
    try {
      const report = await clearOffloaded(deviceId, shown.batchId, path);
      setRow(index, { clearing: false, report });
    } catch (error) {
      setRow(index, { clearing: false });
      show(sentenceOf(error));
    }
  };

  return {
    dialog: current.value,
    start,
    cancel,
    clear,
    close: () => {
      if (current.value?.phase === 'finished') current.value = null;
    },
    underWay: () => starting.current || current.value?.phase === 'copying',
  };
}

/**
 * Whether the clearing is offered: every file verified, not cleared yet, and something to remove (a
 * logger that held only its own CONFIG.TXT and INFO.TXT has nothing).
 */
export function clearable(report: OffloadLoggerReport): boolean {
  return report.complete && report.filesCleared === 0 && report.filesToClear > 0;
}

/** An event's payload as a record, whatever the native side sent. */
function onEvent(name: string, handler: (payload: Record<string, unknown>) => void): () => void {
  return onNativeEvent(name, (payload) => {
    if (typeof payload === 'object' && payload !== null)
      handler(payload as Record<string, unknown>);
  });
}
