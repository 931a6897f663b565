import { useMemo, useState } from 'preact/hooks';
import type { DriveRecord } from '../records';
import type { LoggerRow } from '../views/LoggerList';
import { useTranslator } from '../views/translatorContext';
import { loggerName } from './loggerNames';
import { loggerState, type SessionAttempt } from './loggerState';
import { loggerKey, type LoggerReads } from './useLoggerReads';
import type { LoggerAction } from './useLoggerActions';
import type { LoggerTags } from './useLoggerTags';
import { holdsText, type WaitingText, type WrittenLoggers } from './writtenLoggers';

export interface LoggersInput {
  drives: readonly DriveRecord[];
  reads: LoggerReads;
  /** Which loggers received which text in this session. */
  written: WrittenLoggers;
  /** The CONFIG.TXT text the form would write now. */
  formText: string;
  /** The tags this computer keeps for loggers. */
  tags: Pick<LoggerTags, 'tagOf' | 'taggable'>;
  /** Whether a write to the logger is under way, from its row, the bar or a write to all. */
  writing: (drive: DriveRecord) => boolean;
  busyWith: (drive: DriveRecord) => LoggerAction | null;
  /** The CONFIG.TXT waiting on each logger as last read. */
  waitingText: WaitingText;
}

export interface Loggers {
  rows: readonly LoggerRow[];
  /** The logger whose files the section shows; null with none chosen. */
  selected: DriveRecord | null;
  selectedKey: string | null;
  /** The row of the logger shown. */
  selectedRow: LoggerRow | null;
  select: (row: LoggerRow) => void;
  /** Keeps this window's newest attempt on `drive`, for the loggers no receipt names. */
  attempted: (drive: DriveRecord, attempt: SessionAttempt) => void;
}

/**
 * The loggers list's rows and the one chosen. With exactly one mounted logger it is the one shown,
 * as the single-drive flow has it; with several the user chooses, and the choice follows the logger,
 * not its place in the list, until it goes.
 */
export function useLoggers(input: LoggersInput): Loggers {
  const { drives, reads, written, formText } = input;
  const tr = useTranslator();
  const [chosen, setChosen] = useState<string | null>(null);
  const [attempts, setAttempts] = useState<ReadonlyMap<string, SessionAttempt>>(new Map());

  const rows = drives.map((drive): LoggerRow => {
    const key = loggerKey(drive);
    const read = reads.readOf(drive);
    return {
      key,
      drive,
      name: loggerName({ ...drive, mountPoint: drive.path }, tr),
      tag: input.tags.tagOf(drive),
      taggable: input.tags.taggable(drive),
      state: loggerState({
        drive,
        receipts: read?.kind === 'read' ? read.receipts : [],
        files: read?.kind === 'read' ? read.files : null,
        formText,
        writing: input.writing(drive),
        session: attempts.get(key) ?? null,
      }),
      holds: holdsText(written, drive, formText, input.waitingText),
      busy: input.busyWith(drive),
    };
  });

  const mounted = drives.filter((drive) => drive.mounted && drive.path);
  const keys = useMemo(
    () => new Set(mounted.map(loggerKey)),
    [JSON.stringify(mounted.map(loggerKey))],
  );
  const selectedKey =
    chosen !== null && keys.has(chosen)
      ? chosen
      : mounted.length === 1
        ? loggerKey(mounted[0])
        : null;
  const selected = mounted.find((drive) => loggerKey(drive) === selectedKey) ?? null;

  return {
    rows,
    selected,
    selectedKey,
    selectedRow: rows.find((row) => row.key === selectedKey) ?? null,
    select: (row) => setChosen(row.key),
    attempted: (drive, attempt) =>
      setAttempts((shown) => new Map(shown).set(loggerKey(drive), attempt)),
  };
}
