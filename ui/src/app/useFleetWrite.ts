import { useSignal } from '@preact/signals';
import { useRef } from 'preact/hooks';
import { ejectDeviceDrive, writeConfigToDrive } from '../bridge';
import { sentenceOf } from '../commandError';
import type { DriveRecord, ReceiptProfile } from '../records';
import { fleetEjectNotice, fleetWriteNotice, type NoticeFailure } from '../texts/noticeTexts';
import type { UiTexts } from '../texts/uiTexts';
import type { FleetPhase, FleetRowState } from '../views/FleetWriteDialog';
import type { Clock } from './clock';
import { loggerName } from './loggerNames';
import { useTranslator } from '../views/translatorContext';
import { notifyWhenAway, type AwayNotice } from './notifyWhenAway';
import {
  countWritten,
  mountedLoggers,
  recordWritten,
  type WaitingText,
  type WrittenLoggers,
} from './writtenLoggers';

/** One logger of the run: it keeps the record it had when the user pressed the offer. */
export interface FleetRow {
  drive: DriveRecord;
  /** The mount point the write and the eject go to. */
  path: string;
  state: FleetRowState;
  /** The write succeeded; it stays so while the row goes on to its eject. */
  written: boolean;
  /** The native side's sentence of a failed write or eject. */
  sentence: string | null;
}

/** The fleet dialog while it is open. */
export interface FleetDialog {
  phase: FleetPhase;
  rows: readonly FleetRow[];
  /** The name of the configuration being written: its profile's, or the default settings'. */
  configName: string;
  /** The form holds edits not saved in that profile. */
  edited: boolean;
  /** The button that opened the run: the focus goes back there. */
  opener: HTMLElement | null;
}

export interface FleetWriteInput {
  deviceId: string;
  /** Times the run, for the notification at the end of a long one while the window is away. */
  clock: Clock;
  /** Every logger plugged in, as the last query listed them. */
  drives: readonly DriveRecord[];
  refreshDrives: () => void;
  texts: UiTexts;
  valid: boolean;
  configText: () => string;
  /** The display name of the selected profile, and whether the form has unsaved edits. */
  configName: string;
  edited: boolean;
  /** The profile the form's configuration comes from, as each write's receipt names it. */
  profile: () => ReceiptProfile;
  /** Takes each logger's successful write, its text and its reply, which carries the receipt. */
  onWritten?: (drive: DriveRecord, text: string, reply: unknown) => void;
  /** Takes each logger's failed write with the sentence its row shows. */
  onFailed?: (drive: DriveRecord, sentence: string) => void;
  /** The CONFIG.TXT waiting on each logger as last read: one that holds the form's text is written. */
  waitingText?: WaitingText;
  /** A single drive action (Write, Eject, Reveal, Mount) is under way. */
  driveBusy: () => boolean;
  show: (message: string) => void;
}

export interface FleetWrite {
  dialog: FleetDialog | null;
  /** Which loggers received which text in this session. */
  written: WrittenLoggers;
  /** A fleet write or its ejects are under way: the single drive actions wait. */
  busy: boolean;
  /** The same, also between a press and the redraw it causes. */
  underWay: () => boolean;
  /** The run's writes are under way (not its ejects), also before the redraw. */
  writeUnderWay: () => boolean;
  /** Records a successful write of `text` to `drive` (the single Write's too). */
  recordWritten: (drive: DriveRecord, text: string) => void;
  /**
   * An offer in the bar: validation, then the dialog asking. `notYetWritten` leaves out the loggers
   * that hold the form's configuration already.
   */
  start: (which?: 'all' | 'notYetWritten') => void;
  confirm: () => Promise<void>;
  /** Cancel while asking, Close once finished; nothing while anything runs. */
  close: () => void;
  ejectAll: () => Promise<void>;
}

/**
 * One configuration to every mounted logger: asked once, written to all of them at once, each with
 * its own result, then ejected all at once on request. The rows are the loggers mounted when
 * the user pressed the offer; one plugged in meanwhile waits for the next run.
 */
export function useFleetWrite(input: FleetWriteInput): FleetWrite {
  const { deviceId, drives, refreshDrives, texts, valid, configText, show } = input;
  const tr = useTranslator();
  // Signals: a step of the run reads what the one before it left, before any redraw.
  const current = useSignal<FleetDialog | null>(null);
  const writtenNow = useSignal<WrittenLoggers>([]);
  const running = useRef(false);

  const update = (change: (shown: FleetDialog) => FleetDialog) => {
    if (current.value === null) return;
    current.value = change(current.value);
  };
  const open = (next: FleetDialog | null) => {
    current.value = next;
  };
  const setRow = (index: number, change: Partial<FleetRow>) =>
    update((shown) => ({
      ...shown,
      rows: shown.rows.map((row, i) => (i === index ? { ...row, sentence: null, ...change } : row)),
    }));
  const setPhase = (phase: FleetPhase) => update((shown) => ({ ...shown, phase }));

  const recordWrittenDrive = (drive: DriveRecord, text: string) => {
    writtenNow.value = recordWritten(writtenNow.value, drive, text);
  };

  const busyElsewhere = () => running.current || current.value !== null || input.driveBusy();

  const start = (which: 'all' | 'notYetWritten' = 'all') => {
    const pressed = document.activeElement;
    // The offer of the rest goes once they are written, before the dialog closes: the focus then goes
    // back to the write to all beside it.
    const opener =
      which === 'notYetWritten' && pressed?.previousElementSibling instanceof HTMLButtonElement
        ? pressed.previousElementSibling
        : pressed;
    if (!valid) return show(texts.validationFailed);
    if (busyElsewhere()) return;
    const mounted = mountedLoggers(drives);
    if (mounted.length === 0) return show(texts.notFound);
    const targets =
      which === 'all'
        ? mounted
        : countWritten(writtenNow.value, drives, configText(), input.waitingText).notYetWritten;
    // Every logger already has it: the bar says so, and there is nothing left to write.
    if (targets.length === 0) return;
    open({
      phase: 'asking',
      rows: targets.map((drive) => ({
        drive,
        path: drive.path!,
        state: 'waiting',
        written: false,
        sentence: null,
      })),
      configName: input.configName,
      edited: input.edited,
      opener: opener instanceof HTMLElement ? opener : null,
    });
  };

  /**
   * Takes the rows through one step (a write or an eject) all at once: the loggers are independent
   * devices, and the native side runs each logger's commands beside the others'. Each row shows `busy`
   * while its step runs, then `ok` or `failed` with its own sentence, as its own reply comes, and a
   * failure never stops the other rows. The dialog is finished once every row has its answer, and the
   * loggers are asked for again; a long run that ends while the window is away is told in a desktop
   * notification, made by `notice` from the rows it took, as they ended.
   */
  const runRows = async (
    phase: FleetPhase,
    step: { busy: FleetRowState; ok: FleetRowState; failed: FleetRowState },
    act: (row: FleetRow) => Promise<Partial<FleetRow> | void>,
    notice: (rows: readonly FleetRow[]) => AwayNotice,
    skip: (index: number) => boolean = () => false,
  ) => {
    const shown = current.value;
    if (!shown) return;
    running.current = true;
    setPhase(phase);
    const ended = notifyWhenAway({ clock: input.clock });
    const takenIndices: number[] = [];
    try {
      const taken = [...shown.rows.entries()].filter(([index]) => !skip(index));
      takenIndices.push(...taken.map(([index]) => index));
      for (const [index] of taken) setRow(index, { state: step.busy });
      await Promise.all(
        taken.map(async ([index, row]) => {
          try {
            const change = await act(row);
            setRow(index, { state: step.ok, ...change });
          } catch (error) {
            setRow(index, { state: step.failed, sentence: sentenceOf(error) });
          }
        }),
      );
    } finally {
      running.current = false;
      setPhase('finished');
      refreshDrives();
      const rows = current.value?.rows ?? [];
      ended(() => notice(takenIndices.flatMap((index) => rows[index] ?? [])));
    }
  };

  const failures = (rows: readonly FleetRow[], failed: FleetRowState): NoticeFailure[] =>
    rows
      .filter((row) => row.state === failed)
      .map((row) => ({
        name: loggerName({ ...row.drive, mountPoint: row.drive.path }, tr).text,
        sentence: row.sentence ?? '',
      }));

  const confirm = async () => {
    const shown = current.value;
    if (!shown || shown.phase !== 'asking' || running.current) return;
    if (input.driveBusy()) return;
    // The text at the confirmation: the form cannot change behind the dialog, and this is what the
    // user agreed to.
    const text = configText();
    const profile = input.profile();
    await runRows(
      'running',
      { busy: 'writing', ok: 'written', failed: 'failed' },
      async (row) => {
        let reply: unknown;
        try {
          reply = await writeConfigToDrive(deviceId, row.path, text, profile);
        } catch (error) {
          input.onFailed?.(row.drive, sentenceOf(error));
          throw error;
        }
        recordWrittenDrive(row.drive, text);
        input.onWritten?.(row.drive, text, reply);
        return { written: true };
      },
      (rows) =>
        fleetWriteNotice(
          rows.filter((row) => row.written).length,
          rows.length,
          failures(rows, 'failed'),
          tr,
        ),
    );
  };

  const ejectAll = async () => {
    const shown = current.value;
    if (!shown || shown.phase !== 'finished' || running.current) return;
    // A logger already ejected by an earlier press is gone; the rest go, written or not, since the
    // user unplugs them all.
    const ejected = (index: number) => current.value?.rows[index]?.state === 'ejected';
    await runRows(
      'ejecting',
      { busy: 'ejecting', ok: 'ejected', failed: 'eject-failed' },
      (row) => ejectDeviceDrive(deviceId, row.path),
      (rows) =>
        fleetEjectNotice(
          rows.filter((row) => row.state === 'ejected').length,
          rows.length,
          failures(rows, 'eject-failed'),
          tr,
        ),
      ejected,
    );
  };

  const close = () => {
    const shown = current.value;
    if (!shown || running.current) return;
    if (shown.phase === 'asking' || shown.phase === 'finished') open(null);
  };

  const dialog = current.value;
  return {
    dialog,
    written: writtenNow.value,
    busy: dialog !== null && (dialog.phase === 'running' || dialog.phase === 'ejecting'),
    underWay: () => running.current,
    writeUnderWay: () => running.current && current.value?.phase === 'running',
    recordWritten: recordWrittenDrive,
    start,
    confirm,
    close,
    ejectAll,
  };
}
