import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { listWriteReceipts, readDeviceFiles } from '../bridge';
import { sentenceOf } from '../commandError';
import {
  differingSettings,
  knownSettings,
  settingsOfText,
  type ConfigModel,
  type DeviceModule,
  type SettingDifference,
} from '../model';
import type { DriveRecord, WriteReceipt } from '../records';
import type { UiTexts } from '../texts/uiTexts';
import type { DriveContentsResult, DriveVerdict } from '../views/DriveContents';
import { applyVerdict } from './applyVerdict';
import { copyText } from './copyText';
import { deviceFilesFrom, receiptFilterOf, receiptListFrom } from './records';
import { useLatest } from './useLatest';
import { useTransientText } from './useTransientText';
import { newestReceiptOf } from './writtenLoggers';

/** How long the Copy button says that it copied. */
export const copiedMs = 2000;

export interface DriveFilesInput {
  deviceId: string;
  module: DeviceModule;
  /** Every logger plugged in, as the last query listed them. */
  drives: readonly DriveRecord[];
  /** The CONFIG.TXT text of the form now. */
  formText: string;
  /** Whether the form's settings may be dropped: the unsaved-changes question where needed. */
  settleUnsaved: () => Promise<boolean>;
  /** Puts settings in the form as unsaved edits of the selected profile. */
  takeAsEdits: (model: ConfigModel) => void;
  /** Shows a failure or a warning to the user. */
  /** Shows a failure or warnings to the user; a list shows one line per entry. */
  show: (message: string | readonly string[]) => void;
  texts: UiTexts;
}

export interface DriveFiles {
  /** The one logger plugged in and mounted: the section is shown while there is one. */
  logger: DriveRecord | null;
  /** Null until the first read of this logger answers. */
  result: DriveContentsResult | null;
  /** A read is under way. */
  reading: boolean;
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
  /** A write to `drive` succeeded and its receipt was handled: read again if it is the one shown. */
  written: (drive: DriveRecord) => void;
  loadIntoForm: () => Promise<void>;
  copyReport: () => Promise<void>;
}

/** The logger the section is about: exactly one plugged in, and it is mounted. */
function sectionLogger(drives: readonly DriveRecord[]): DriveRecord | null {
  const only = drives.length === 1 ? drives[0] : undefined;
  return only && only.mounted && only.path ? only : null;
}

/**
 * The files on the one connected logger, its newest receipt and what they say: read when the logger
 * appears (a new mount point or identity), after each write to it and on Refresh, never on a poll that
 * finds the same logger.
 */
export function useDriveFiles(input: DriveFilesInput): DriveFiles {
  const { deviceId, module, drives, formText, settleUnsaved, takeAsEdits, show } = input;
  const logger = sectionLogger(drives);
  const identity = logger
    ? JSON.stringify([logger.path, logger.fileSystemUuid, logger.serial])
    : '';
  const [result, setResult] = useState<DriveContentsResult | null>(null);
  const [reading, setReading] = useState(false);
  const [copied, showCopied] = useTransientText(copiedMs);
  // Each read is numbered; only the newest one's answer is shown, so a slow answer about a logger
  // that has gone never lands on the next one.
  const readNumber = useRef(0);
  const latestLogger = useLatest(logger);
  const latestResult = useLatest(result);

  const newestReceipt = async (drive: DriveRecord): Promise<WriteReceipt | null> => {
    const filter = receiptFilterOf(drive);
    if (!filter) return null;
    try {
      const listed = receiptListFrom(await listWriteReceipts(deviceId, filter));
      return newestReceiptOf(drive, listed.records);
    } catch {
      // Without the receipts the section still shows the files; it only says nothing about them.
      return null;
    }
  };

  const read = async (drive: DriveRecord) => {
    const number = ++readNumber.current;
    setReading(true);
    let next: DriveContentsResult;
    try {
      const files = deviceFilesFrom(await readDeviceFiles(deviceId, drive.path!));
      next = { kind: 'read', files, receipt: await newestReceipt(drive) };
    } catch (error) {
      next = { kind: 'failed', sentence: sentenceOf(error) };
    }
    if (number !== readNumber.current) return;
    setResult(next);
    setReading(false);
  };

  useEffect(() => {
    readNumber.current++;
    setResult(null);
    setReading(false);
    if (latestLogger.current) void read(latestLogger.current);
  }, [identity]);

  const files = result?.kind === 'read' ? result.files : null;
  const receipt = result?.kind === 'read' ? result.receipt : null;
  const differences = useMemo(
    () =>
      files?.config
        ? differingSettings(settingsOfText(files.config.text), settingsOfText(formText))
        : null,
    [files, formText],
  );
  const reportDifferences = useMemo(
    () =>
      files?.info && receipt
        ? differingSettings(knownSettings(files.info.text), settingsOfText(receipt.text))
        : [],
    [files, receipt],
  );

  const refresh = () => {
    if (latestLogger.current) void read(latestLogger.current);
  };

  const written = (drive: DriveRecord) => {
    const shown = latestLogger.current;
    if (shown && shown.path === drive.path) void read(shown);
  };

  const loadIntoForm = async () => {
    const waiting = latestResult.current;
    const config = waiting?.kind === 'read' ? waiting.files.config : null;
    if (!config) return;
    if (!(await settleUnsaved())) return;
    const parsed = module.parse(config.text);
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
    return config ? differingSettings(settingsOfText(config.text), settingsOfText(text)) : null;
  };

  return {
    logger,
    result,
    reading,
    differences,
    reportDifferences,
    verdict: files ? applyVerdict(files, receipt) : null,
    copied,
    waitingChanges,
    refresh,
    written,
    loadIntoForm,
    copyReport,
  };
}
