import type { DeviceModule } from '../model';
import type { DriveRecord, ReceiptProfile, VolumeInfo } from '../records';
import type { UiTexts } from '../texts/uiTexts';
import type { Clock } from './clock';
import { failedAttempt, useLoggerActions } from './useLoggerActions';
import { loggerKey, useLoggerReads } from './useLoggerReads';
import { useLoggers } from './useLoggers';
import { useLoggerTags } from './useLoggerTags';
import { useDriveActions } from './useDriveActions';
import { useDriveFiles } from './useDriveFiles';
import type { EditedSettings } from './useEditedSettings';
import { useFleetWrite } from './useFleetWrite';
import { useOffload } from './useOffload';
import type { Ask } from './useQuestion';
import { useReceipts } from './useReceipts';
import { countWritten } from './writtenLoggers';
import { useMemo } from 'preact/hooks';

export interface WritesInput {
  module: DeviceModule;
  clock: Clock;
  texts: UiTexts;
  settings: EditedSettings;
  /** The loggers the poll found, and how to ask for them again at once. */
  device: {
    volume: VolumeInfo;
    drives: readonly DriveRecord[];
    unmounted: DriveRecord | null;
    refresh: () => void;
  };
  /** The profile each write's receipt names, as it is when the write starts. */
  receiptProfile: { readonly current: ReceiptProfile };
  /** The display name of the selected profile. */
  configName: string;
  /** The CONFIG.TXT text the form would write now. */
  formText: string;
  settleUnsaved: () => Promise<boolean>;
  ask: Ask;
  show: (message: string | readonly string[]) => void;
}

/**
 * Everything that writes to the loggers and tells what they hold: the single Write of the bar, the write
 * to all, each row's own actions, the rows with their reads, tags and states, and the section of the
 * logger shown. Each write that stood or failed is told to the rows, its receipt handled and its logger
 * read again, whichever of the three made it.
 */
export function useWrites(input: WritesInput) {
  const { module, clock, texts, settings, receiptProfile, ask, show } = input;
  const { volume, drives, unmounted, refresh } = input.device;
  const currentText = input.formText;
  const configText = () => module.serialize(settings.latest());
  const receipts = useReceipts({ deviceId: module.id, texts, show });
  const reads = useLoggerReads(module.id, drives);
  const waitingText = (logger: DriveRecord) => {
    const read = reads.readOf(logger);
    return read?.kind === 'read' ? (read.files.config?.text ?? null) : null;
  };
  // A write that stood: its receipt is handled, the row remembers it, and the logger is read again.
  const wroteTo = (logger: DriveRecord, text: string, reply: unknown) => {
    const receipt = receipts.settle(reply);
    fleet.recordWritten(logger, text);
    loggers.attempted(logger, {
      outcome: 'written',
      profileName: receiptProfile.current.displayName,
      writtenAt: receipt?.time ?? clock().toISOString(),
      text,
    });
    reads.reread(logger);
  };
  const failedOn = (logger: DriveRecord, sentence: string) => {
    loggers.attempted(logger, failedAttempt(sentence, clock()));
    reads.reread(logger);
  };
  const fleet = useFleetWrite({
    deviceId: module.id,
    clock,
    waitingText,
    drives,
    refreshDrives: refresh,
    texts,
    valid: settings.valid,
    configText,
    configName: input.configName,
    edited: settings.dirty,
    profile: () => receiptProfile.current,
    onWritten: (logger, text, reply) => wroteTo(logger, text, reply),
    onFailed: failedOn,
    // Read at a press, long after `drive` below is made.
    driveBusy: () => drive.underWay() || loggerActions.underWay(),
    show,
  });
  const drive = useDriveActions({
    deviceId: module.id,
    volume,
    unmounted,
    drives,
    blocked: () => fleet.underWay() || loggerActions.underWay(),
    profile: () => receiptProfile.current,
    onWritten: (logger, text, reply) => {
      if (logger === null) receipts.settle(reply);
      else wroteTo(logger, text, reply);
    },
    onFailed: (logger, sentence) => {
      if (logger !== null) failedOn(logger, sentence);
    },
    refreshDrives: refresh,
    texts,
    valid: settings.valid,
    configText,
    // Read at a press, long after `driveFiles` below is made.
    waitingChanges: (text) => driveFiles.waitingChanges(text),
    ask,
    show,
  });
  const loggerActions = useLoggerActions({
    deviceId: module.id,
    texts,
    valid: settings.valid,
    configText,
    profile: () => receiptProfile.current,
    readOf: reads.readOf,
    blocked: () => fleet.underWay() || drive.underWay(),
    onWritten: wroteTo,
    onFailed: failedOn,
    refreshDrives: refresh,
    ask,
    show,
  });
  const tags = useLoggerTags(module.id, show);
  const offload = useOffload({ deviceId: module.id, clock, texts, tagOf: tags.tagOf, ask, show });
  const loggers = useLoggers({
    drives,
    reads,
    waitingText,
    written: fleet.written,
    formText: currentText,
    tags,
    writing: (logger) =>
      loggerActions.busyWith(logger) === 'write' ||
      (drive.writing && volume.path === logger.path) ||
      (fleet.dialog?.rows.some(
        (row) => row.state === 'writing' && loggerKey(row.drive) === loggerKey(logger),
      ) ??
        false),
    busyWith: loggerActions.busyWith,
  });
  const driveFiles = useDriveFiles({
    module,
    logger: loggers.selected,
    reads,
    formText: currentText,
    settleUnsaved: input.settleUnsaved,
    takeAsEdits: settings.takeAsEdits,
    show,
    texts,
  });
  const writtenCount = useMemo(
    () => countWritten(fleet.written, drives, currentText, waitingText),
    [drives, fleet.written, currentText, reads],
  );

  return {
    fleet,
    drive,
    loggerActions,
    tags,
    loggers,
    driveFiles,
    offload,
    writtenCount,
    /** A write to a logger is under way, as drawn: the history asks again once it has ended. */
    writing: drive.writing || fleet.busy || loggerActions.writeUnderWay(),
    /** A write to a logger is under way, from any of the three: quitting now would cut it off. */
    writeUnderWay: () =>
      drive.writeUnderWay() || fleet.writeUnderWay() || loggerActions.writeUnderWay(),
  };
}
