import { useSignal } from '@preact/signals';
import { ejectDeviceDrive, mountDeviceDrive, revealPath, writeConfigToDrive } from '../bridge';
import { sentenceOf } from '../commandError';
import { differingSettings, settingsOfText } from '../model';
import type { DriveRecord, ReceiptProfile } from '../records';
import { writeFailed, type UiTexts } from '../texts/uiTexts';
import type { SessionAttempt } from './loggerState';
import { confirmWrite } from './useDriveActions';
import { loggerKey, type LoggerRead } from './useLoggerReads';
import type { Ask } from './useQuestion';
import { useTranslator } from '../views/translatorContext';

/** What a row of the loggers list can do to its own logger. */
export type LoggerAction = 'write' | 'eject' | 'reveal' | 'mount';

export interface LoggerActionsInput {
  deviceId: string;
  texts: UiTexts;
  valid: boolean;
  configText: () => string;
  profile: () => ReceiptProfile;
  /** What the logger's last read found: the Write question says what it replaces. */
  readOf: (drive: DriveRecord) => LoggerRead | null;
  /** A write to every logger, or a single action of the bar, is under way: the rows wait. */
  blocked: () => boolean;
  /** Takes a write that stood: its text and the reply that carries the receipt. */
  onWritten: (drive: DriveRecord, text: string, reply: unknown) => void;
  /** Takes a write that failed, with the sentence the user was told. */
  onFailed: (drive: DriveRecord, sentence: string) => void;
  refreshDrives: () => void;
  ask: Ask;
  show: (message: string) => void;
}

export interface LoggerActions {
  /** The action under way on the logger with this key, if any. */
  busyWith: (drive: DriveRecord) => LoggerAction | null;
  /** Any row's action is under way, also between a press and the redraw it causes. */
  underWay: () => boolean;
  /** A row's write is under way: quitting now would cut it off. */
  writeUnderWay: () => boolean;
  run: (action: LoggerAction, drive: DriveRecord) => Promise<void>;
  /** Ejects every logger of `drives` that is mounted, all at once; a failure stops none. */
  ejectAll: (drives: readonly DriveRecord[]) => Promise<void>;
}

/**
 * Write, Eject, Reveal and Mount on one logger among several, from its own row. Each row is busy
 * until its own reply. A row's write or eject is not started while another row's runs; Eject all sends
 * every eject at once.
 */
export function useLoggerActions(input: LoggerActionsInput): LoggerActions {
  const { deviceId, texts, show } = input;
  const tr = useTranslator();
  // Each row's action under way, also between a press and the redraw it causes.
  const busy = useSignal<ReadonlyMap<string, LoggerAction>>(new Map());

  const mark = (drive: DriveRecord, action: LoggerAction | null) => {
    const next = new Map(busy.value);
    if (action === null) next.delete(loggerKey(drive));
    else next.set(loggerKey(drive), action);
    busy.value = next;
  };
  const writeOrEjectUnderWay = () =>
    input.blocked() ||
    [...busy.value.values()].some((action) => action === 'write' || action === 'eject');

  /** What a write of `text` would change of the configuration waiting on the logger, as last read. */
  const waitingChanges = (drive: DriveRecord, text: string) => {
    const read = input.readOf(drive);
    const waiting = read?.kind === 'read' ? read.files.config : null;
    return waiting
      ? differingSettings(settingsOfText(waiting.text), settingsOfText(text), tr)
      : null;
  };

  const write = async (drive: DriveRecord) => {
    const path = drive.path;
    if (!drive.mounted || !path) return show(texts.mountToWrite);
    if (drive.readOnly) return show(texts.readOnlyToWrite);
    if (!input.valid) return show(texts.validationFailed);
    if (writeOrEjectUnderWay()) return;
    const changes = waitingChanges(drive, input.configText());
    if (!(await confirmWrite(input.ask, texts, changes, tr)) || writeOrEjectUnderWay()) return;
    // The text at the confirmation: what the user agreed to, and what the receipt and row record.
    const text = input.configText();
    mark(drive, 'write');
    try {
      const reply = await writeConfigToDrive(deviceId, path, text, input.profile());
      input.onWritten(drive, text, reply);
    } catch (error) {
      const sentence = sentenceOf(error);
      input.onFailed(drive, sentence);
      show(writeFailed(sentence, tr));
    } finally {
      mark(drive, null);
    }
  };

  const other = async (action: Exclude<LoggerAction, 'write'>, drive: DriveRecord) => {
    if (busy.value.has(loggerKey(drive)) || input.blocked()) return;
    if (action === 'eject' && writeOrEjectUnderWay()) return;
    const path = drive.path;
    const device = drive.device;
    mark(drive, action);
    try {
      if (action === 'eject' && path) await ejectDeviceDrive(deviceId, path);
      if (action === 'reveal' && path) await revealPath(path);
      if (action === 'mount' && device && drive.canMount) await mountDeviceDrive(deviceId, device);
      // The row follows the next query's answer; without asking now it would keep its old state
      // until the next poll, seconds away while a watcher runs.
      if (action !== 'reveal') input.refreshDrives();
    } catch (error) {
      show(sentenceOf(error));
    } finally {
      mark(drive, null);
    }
  };

  const ejectAll = async (drives: readonly DriveRecord[]) => {
    if (writeOrEjectUnderWay()) return;
    // All at once: each logger's commands run on a worker of its own, so one slow logger holds none
    // of the others. The failures are told in the rows' order, whichever answers first.
    const ejects = drives.map(async (drive) => {
      if (!drive.mounted || !drive.path) return null;
      mark(drive, 'eject');
      try {
        await ejectDeviceDrive(deviceId, drive.path);
        return null;
      } catch (error) {
        return sentenceOf(error);
      } finally {
        mark(drive, null);
      }
    });
    const failures = (await Promise.all(ejects)).filter((failure) => failure !== null);
    input.refreshDrives();
    if (failures.length > 0) show(failures.join(' '));
  };

  return {
    ejectAll,
    busyWith: (drive) => busy.value.get(loggerKey(drive)) ?? null,
    underWay: () => busy.value.size > 0,
    writeUnderWay: () => [...busy.value.values()].includes('write'),
    run: (action, drive) => (action === 'write' ? write(drive) : other(action, drive)),
  };
}

/** A failed attempt as this window keeps it for the row, at the page's clock. */
export function failedAttempt(sentence: string, now: Date): SessionAttempt {
  return { outcome: 'failed', sentence, writtenAt: now.toISOString() };
}
