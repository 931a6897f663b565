import { useRef, useState } from 'preact/hooks';
import { ejectDeviceVolume, mountDeviceDrive, revealPath, writeConfigToDevice } from '../bridge';
import type { DriveRecord, VolumeInfo } from '../records';
import type { UiTexts } from '../texts/uiTexts';
import type { Ask } from './useQuestion';

type DriveAction = 'write' | 'eject' | 'reveal' | 'mount';

export interface DriveActionsInput {
  deviceId: string;
  /** The drive the poll found. */
  volume: VolumeInfo;
  /** The one logger plugged in, when it is not mounted. */
  unmounted: DriveRecord | null;
  /** Asks for the loggers again at once. */
  refreshDrives: () => void;
  texts: UiTexts;
  /** The settings have no error. */
  valid: boolean;
  /** The CONFIG.TXT text of the latest settings. */
  configText: () => string;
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

/** Write, Eject, Reveal and Mount on the logger's drive, each busy until its own reply. */
export function useDriveActions(input: DriveActionsInput): DriveActions {
  const { deviceId, volume, unmounted, refreshDrives, texts, valid, configText, ask, show } = input;
  const [busy, setBusy] = useState(idle);
  // The drive actions under way, also between a press and the redraw it causes: each waits for its
  // own reply, which may be long behind a slow drive, and a second press meanwhile does nothing.
  const underWay = useRef({ ...idle });
  const [written, setWritten] = useState(false);
  const writeOpener = useRef<HTMLElement | null>(null);

  const run = async (action: DriveAction, work: () => Promise<void>) => {
    underWay.current[action] = true;
    setBusy((shown) => ({ ...shown, [action]: true }));
    try {
      await work();
    } catch (error) {
      show(String(error));
    } finally {
      underWay.current[action] = false;
      setBusy((shown) => ({ ...shown, [action]: false }));
    }
  };
  // A write must not race an eject of the same drive.
  const writeOrEjectUnderWay = () => underWay.current.write || underWay.current.eject;

  const write = async () => {
    const opener = document.activeElement;
    if (volume.ambiguous) return show(texts.multipleDrives);
    if (!volume.present) return show(texts.notFound);
    if (!valid) return show(texts.validationFailed);
    if (writeOrEjectUnderWay()) return;
    const answer = await ask({
      title: texts.confirmWriteTitle,
      message: texts.confirmWriteBody,
      answers: [
        { answer: 'cancel', text: texts.cancel, kind: 'secondary' },
        { answer: 'write', text: texts.confirm, kind: 'primary' },
      ],
      cancel: 'cancel',
      focus: 'write',
    });
    if (answer !== 'write' || writeOrEjectUnderWay()) return;
    writeOpener.current = opener instanceof HTMLElement ? opener : null;
    await run('write', async () => {
      await writeConfigToDevice(deviceId, configText());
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
    if (!path || volume.ambiguous || underWay.current.reveal) return;
    await run('reveal', () => revealPath(path));
  };

  const mount = async () => {
    const device = unmounted?.canMount ? unmounted.device : null;
    if (!device || underWay.current.mount) return;
    await run('mount', async () => {
      await mountDeviceDrive(deviceId, device);
      // The bar follows the answer of the next query; without asking now it would say "not mounted"
      // until the next poll, seconds away while a watcher runs.
      refreshDrives();
    });
  };

  return {
    writing: busy.write,
    ejecting: busy.eject,
    revealing: busy.reveal,
    mounting: busy.mount,
    written,
    writeOpener: writeOpener.current,
    closeWritten: () => setWritten(false),
    write,
    eject,
    reveal,
    mount,
  };
}
