import { useSignal } from '@preact/signals';
import { useRef, useState } from 'preact/hooks';
import { ejectDeviceVolume, mountDeviceDrive, revealPath, writeConfigToDevice } from '../bridge';
import { CommandError, commandErrorFrom, sentenceOf } from '../commandError';
import type { SettingDifference } from '../model';
import type { DriveRecord, ReceiptProfile, VolumeInfo } from '../records';
import { writeChange, writeFailed, type UiTexts } from '../texts/uiTexts';
import { writeTargetReadOnly } from './records';
import { useLatest } from './useLatest';
import type { Ask } from './useQuestion';
import { mountedLoggers } from './writtenLoggers';
import { english, type Translator } from '../i18n/translator';
import { useTranslator } from '../views/translatorContext';

type DriveAction = 'write' | 'eject' | 'reveal' | 'mount';

export interface DriveActionsInput {
  deviceId: string;
  /** The drive the poll found. */
  volume: VolumeInfo;
  /** The one logger plugged in, when it is not mounted. */
  unmounted: DriveRecord | null;
  /** Every logger plugged in: a write is recorded against the one that is mounted. */
  drives: readonly DriveRecord[];
  /** A run over several loggers is under way: the single actions wait until it ends. */
  blocked: () => boolean;
  /** The profile the form's configuration comes from, as a write's receipt names it. */
  profile: () => ReceiptProfile;
  /**
   * Takes a successful write of `text` and its reply; `drive` is the one mounted logger it went to, or
   * null where the list did not show one.
   */
  onWritten: (drive: DriveRecord | null, text: string, reply: unknown) => void;
  /** Takes a failed write with the native side's sentence; `drive` as for onWritten. */
  onFailed?: (drive: DriveRecord | null, sentence: string) => void;
  /** Asks for the loggers again at once. */
  refreshDrives: () => void;
  texts: UiTexts;
  /** The settings have no error. */
  valid: boolean;
  /** The CONFIG.TXT text of the latest settings. */
  configText: () => string;
  /**
   * What the configuration waiting on the drive, as last read, would lose to `text`: null when none
   * is waiting, empty when it is the same.
   */
  waitingChanges?: (text: string) => SettingDifference[] | null;
  ask: Ask;
  /** Shows a failure to the user. */
  show: (message: string) => void;
}

export interface DriveActions {
  writing: boolean;
  ejecting: boolean;
  revealing: boolean;
  mounting: boolean;
  /** The dialog after a successful write is open. */
  written: boolean;
  /** The button that started the last write; the next-steps dialog gives the focus back to it. */
  writeOpener: HTMLElement | null;
  closeWritten: () => void;
  /** Any of the four is under way, also between a press and the redraw it causes. */
  underWay: () => boolean;
  /** A write is under way, from its confirmation to its reply. */
  writeUnderWay: () => boolean;
  write: () => Promise<void>;
  eject: () => Promise<void>;
  reveal: () => Promise<void>;
  mount: () => Promise<void>;
}

const idle: Readonly<Record<DriveAction, boolean>> = {
  write: false,
  eject: false,
  reveal: false,
  mount: false,
};

/** The Write question's message, with what it does to a configuration waiting on the drive. */
function writeQuestionMessage(texts: UiTexts, changes: SettingDifference[] | null): string {
  if (changes === null) return texts.confirmWriteBody;
  const note = changes.length > 0 ? texts.replacesWaiting : texts.sameAsWaiting;
  return `${texts.confirmWriteBody} ${note}`;
}

/**
 * Asks before a write, with each setting of a configuration waiting on the logger that the write
 * would change (`changes`, null with none waiting); resolves whether the user chose to write. The bar's
 * Write and a row's Write ask alike.
 */
export async function confirmWrite(
  ask: Ask,
  texts: UiTexts,
  changes: SettingDifference[] | null,
  tr: Translator = english,
): Promise<boolean> {
  const answer = await ask({
    title: texts.confirmWriteTitle,
    message: writeQuestionMessage(texts, changes),
    ...(changes && changes.length > 0
      ? {
          details: changes.map((change) => writeChange(change.caption, change.from, change.to, tr)),
        }
      : {}),
    answers: [
      { answer: 'cancel', text: texts.cancel, kind: 'secondary' },
      { answer: 'write', text: texts.confirm, kind: 'primary' },
    ],
    cancel: 'cancel',
    focus: 'write',
  });
  return answer === 'write';
}

/** Write, Eject, Reveal and Mount on the logger's drive, each busy until its own reply. */
export function useDriveActions(input: DriveActionsInput): DriveActions {
  const {
    deviceId,
    volume,
    unmounted,
    drives,
    refreshDrives,
    texts,
    valid,
    configText,
    ask,
    show,
  } = input;
  const tr = useTranslator();
  // The drive actions under way, also between a press and the redraw it causes: each waits for its
  // own reply, which may be long behind a slow drive, and a second press meanwhile does nothing.
  const busy = useSignal(idle);
  const [written, setWritten] = useState(false);
  const latestDrives = useLatest(drives);
  const writeOpener = useRef<HTMLElement | null>(null);

  const run = async (action: DriveAction, work: () => Promise<void>) => {
    busy.value = { ...busy.value, [action]: true };
    try {
      await work();
    } catch (error) {
      show(sentenceOf(error));
    } finally {
      busy.value = { ...busy.value, [action]: false };
    }
  };
  // A write must not race an eject of the same drive, nor either of them a run over every logger.
  const writeOrEjectUnderWay = () => busy.value.write || busy.value.eject || input.blocked();

  const write = async () => {
    const opener = document.activeElement;
    if (volume.ambiguous) {
      // Only a press that came before the redraw gets here: Write is disabled with this reason.
      const fleet = mountedLoggers(latestDrives.current).length > 1;
      return show(fleet ? texts.severalToWrite : texts.multipleDrives);
    }
    if (!volume.present) return show(texts.notFound);
    // Only a click that came before the redraw gets here: the button is disabled with this reason.
    if (writeTargetReadOnly(latestDrives.current)) return show(texts.readOnlyToWrite);
    if (!valid) return show(texts.validationFailed);
    if (writeOrEjectUnderWay()) return;
    const changes = input.waitingChanges?.(configText()) ?? null;
    const confirmed = await confirmWrite(ask, texts, changes, tr);
    if (!confirmed || writeOrEjectUnderWay()) return;
    writeOpener.current = opener instanceof HTMLElement ? opener : null;
    // The logger the write goes to, as listed when the user confirmed; the native side writes to the
    // one mounted logger or refuses.
    const mounted = latestDrives.current.filter((drive) => drive.mounted);
    const target = mounted.length === 1 ? mounted[0] : null;
    await run('write', async () => {
      const text = configText();
      const writing = writeConfigToDevice(deviceId, text, input.profile());
      // Asked now, the loggers' query waits behind the write on the drive's own lane, as the poll's did
      // when it came every 1500 ms: a drive that stops answering mid-write is named in the bar after 2 s
      // even while a watcher has slowed the poll to 10 s.
      refreshDrives();
      let reply: unknown;
      try {
        reply = await writing;
      } catch (error) {
        input.onFailed?.(target, sentenceOf(error));
        // The system's sentence alone ("Read-only file system") does not say that nothing changed.
        const failure = commandErrorFrom(error);
        throw new CommandError(failure.command, writeFailed(failure.sentence, tr));
      }
      input.onWritten(target, text, reply);
      setWritten(true);
    });
  };

  const eject = async () => {
    if (!volume.present || volume.ambiguous || writeOrEjectUnderWay()) return;
    await run('eject', async () => {
      await ejectDeviceVolume(deviceId);
      // The drive leaves the bar at the next poll; the dialog that offered the eject has done its part.
      setWritten(false);
    });
  };

  const reveal = async () => {
    const path = volume.path;
    if (!path || volume.ambiguous || busy.value.reveal || input.blocked()) return;
    await run('reveal', () => revealPath(path));
  };

  const mount = async () => {
    const device = unmounted?.canMount ? unmounted.device : null;
    if (!device || busy.value.mount || input.blocked()) return;
    await run('mount', async () => {
      await mountDeviceDrive(deviceId, device);
      // The bar follows the answer of the next query; without asking now it would say "not mounted"
      // until the next poll, seconds away while a watcher runs.
      refreshDrives();
    });
  };

  return {
    writing: busy.value.write,
    ejecting: busy.value.eject,
    revealing: busy.value.reveal,
    mounting: busy.value.mount,
    written,
    writeOpener: writeOpener.current,
    closeWritten: () => setWritten(false),
    underWay: () => Object.values(busy.value).some((running) => running),
    writeUnderWay: () => busy.value.write,
    write,
    eject,
    reveal,
    mount,
  };
}
