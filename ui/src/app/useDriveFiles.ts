import { useMemo } from 'preact/hooks';
import {
  differingSettings,
  knownSettings,
  settingsOfText,
  type ConfigModel,
  type DeviceModule,
  type DriveVerdict,
  type SettingDifference,
} from '../model';
import type { DriveRecord } from '../records';
import type { UiTexts } from '../texts/uiTexts';
import { applyVerdict, type DriveContentsResult } from './applyVerdict';
import { copyText } from './copyText';
import type { LoggerRead, LoggerReads } from './useLoggerReads';
import { useLatest } from './useLatest';
import { useTransientText } from './useTransientText';
import { useTranslator } from '../views/translatorContext';
import { newestReceiptOf } from './writtenLoggers';

/** How long the Copy button says that it copied. */
export const copiedMs = 2000;

export interface DriveFilesInput {
  module: DeviceModule;
  /** The logger the section is about: the one chosen in the loggers list, mounted; null with none. */
  logger: DriveRecord | null;
  /** The reads of every mounted logger. */
  reads: LoggerReads;
  /** The CONFIG.TXT text of the form now. */
  formText: string;
  /** Whether the form's settings may be dropped: the unsaved-changes question where needed. */
  settleUnsaved: () => Promise<boolean>;
  /** Puts settings in the form as unsaved edits of the selected profile. */
  takeAsEdits: (model: ConfigModel) => void;
  /** Shows a failure or warnings to the user; a list shows one line per entry. */
  show: (message: string | readonly string[]) => void;
  texts: UiTexts;
}

export interface DriveFiles {
  /** The logger shown: the section is shown while there is one. */
  logger: DriveRecord | null;
  /** Null until the first read of this logger answers. */
  result: DriveContentsResult | null;
  /** The settings the waiting CONFIG.TXT gives another value than the form; null with none waiting. */
  differences: SettingDifference[] | null;
  /** The settings INFO.TXT reports with another value than the newest receipt's text. */
  reportDifferences: SettingDifference[];
  verdict: DriveVerdict | null;
  /** The Copy button's short confirmation; empty while there is none. */
  copied: string;
  /** What the waiting CONFIG.TXT would lose to `text`: null with none waiting, [] when the same. */
  waitingChanges: (text: string) => SettingDifference[] | null;
  refresh: () => void;
  loadIntoForm: () => Promise<void>;
  copyReport: () => Promise<void>;
}

/** What the section shows of a logger's read: its files, and the newest receipt that stood. */
function contentsOf(drive: DriveRecord, read: LoggerRead | null): DriveContentsResult | null {
  if (read === null) return null;
  if (read.kind === 'failed') return read;
  return { kind: 'read', files: read.files, receipt: newestReceiptOf(drive, read.receipts) };
}

/**
 * What the section says of the files on the logger shown and its newest receipt. The reads are the
 * loggers list's: made when the logger appears, after each write to it and on Refresh.
 */
export function useDriveFiles(input: DriveFilesInput): DriveFiles {
  const { module, logger, reads, formText, settleUnsaved, takeAsEdits, show } = input;
  const tr = useTranslator();
  const result = logger ? contentsOf(logger, reads.readOf(logger)) : null;
  const [copied, showCopied] = useTransientText(copiedMs);
  const latestLogger = useLatest(logger);
  const latestResult = useLatest(result);

  const files = result?.kind === 'read' ? result.files : null;
  const receipt = result?.kind === 'read' ? result.receipt : null;
  const differences = useMemo(
    () =>
      files?.config
        ? differingSettings(settingsOfText(files.config.text), settingsOfText(formText), tr)
        : null,
    [files, formText, tr],
  );
  const reportDifferences = useMemo(
    () =>
      files?.info && receipt
        ? differingSettings(knownSettings(files.info.text), settingsOfText(receipt.text), tr)
        : [],
    [files, receipt, tr],
  );

  const refresh = () => {
    if (latestLogger.current) reads.reread(latestLogger.current);
  };

  const loadIntoForm = async () => {
    const waiting = latestResult.current;
    const config = waiting?.kind === 'read' ? waiting.files.config : null;
    if (!config) return;
    if (!(await settleUnsaved())) return;
    const parsed = module.parse(config.text, tr);
    takeAsEdits(parsed.model);
    if (parsed.warnings.length > 0) show(parsed.warnings);
  };

  const copyReport = async () => {
    const shown = latestResult.current;
    const info = shown?.kind === 'read' ? shown.files.info : null;
    if (info && (await copyText(info.text))) showCopied(input.texts.copied);
  };

  const waitingChanges = (text: string) => {
    const shown = latestResult.current;
    const config = latestLogger.current && shown?.kind === 'read' ? shown.files.config : null;
    return config ? differingSettings(settingsOfText(config.text), settingsOfText(text), tr) : null;
  };

  return {
    logger,
    result,
    differences,
    reportDifferences,
    verdict: files ? applyVerdict(files, receipt) : null,
    copied,
    waitingChanges,
    refresh,
    loadIntoForm,
    copyReport,
  };
}
