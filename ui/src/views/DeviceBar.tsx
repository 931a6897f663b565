import { useId } from 'preact/hooks';
import type { DriveRecord, VolumeInfo } from '../records';
import type { FieldText, SettingKey } from '../model';
import {
  fixSettingsToWrite,
  loggersConnected,
  writeNotYetWritten,
  writeToAllLoggers,
  type UiTexts,
} from '../texts/uiTexts';
import { WithProductName } from './WithProductName';
import { useDevice, useFieldTexts } from './deviceContext';
import { useTexts } from './textsContext';
import { useTranslator } from './translatorContext';
import { english, type Translator } from '../i18n/translator';

/** What decides which of the bar's actions can run now. */
export interface DriveActionState {
  volume: VolumeInfo;
  /** Every logger plugged in. */
  drives: readonly DriveRecord[];
  /** The one logger plugged in, when it is not mounted. */
  unmounted: DriveRecord | null;
  /** The one logger a single Write goes to is read-only; false when absent. */
  readOnly?: boolean;
  /** The settings with an error, in form order; Write needs none. */
  errorFields: readonly SettingKey[];
  writing: boolean;
  ejecting: boolean;
  revealing: boolean;
  mounting: boolean;
  /** A write to every logger, or its ejects, is under way: the single actions wait. */
  fleetBusy: boolean;
}

export interface AllowedDriveActions {
  write: boolean;
  writeAll: boolean;
  eject: boolean;
  reveal: boolean;
  mount: boolean;
}

/** The number of loggers mounted with a mount point: what "Write to all" writes to. */
function mountedCountOf(drives: readonly DriveRecord[]): number {
  return drives.filter((drive) => drive.mounted && drive.path).length;
}

/**
 * Which of the bar's actions can run now: the buttons are enabled by it, and the window's menu
 * offers the same commands by it, so that a key never does what its button would refuse.
 */
export function allowedDriveActions(state: DriveActionState): AllowedDriveActions {
  const { volume, drives, unmounted, readOnly, errorFields } = state;
  const { writing, ejecting, revealing, mounting, fleetBusy } = state;
  const ready = volume.present && !volume.ambiguous;
  const driveActionBusy = writing || ejecting || revealing || mounting;
  return {
    write:
      ready && readOnly !== true && errorFields.length === 0 && !writing && !ejecting && !fleetBusy,
    writeAll:
      volume.ambiguous &&
      mountedCountOf(drives) > 1 &&
      errorFields.length === 0 &&
      !driveActionBusy &&
      !fleetBusy,
    eject: ready && !writing && !ejecting && !fleetBusy,
    reveal: ready && !revealing && !fleetBusy,
    mount:
      unmounted !== null &&
      !volume.ambiguous &&
      !mounting &&
      !fleetBusy &&
      unmounted.canMount &&
      unmounted.device !== null,
  };
}

/** What the bar shows: the state its actions go by, and what only its status and offers need. */
export interface DeviceBarState extends DriveActionState {
  /** The device's volume label, which the status names while the drive is not answering. */
  deviceLabel: string;
  /** The last drive query has gone unanswered for a while. */
  notAnswering: boolean;
  /** How many mounted loggers do not hold the form's configuration. */
  notYetWritten: number;
}

/** What the bar's buttons do. */
export interface DeviceBarActions {
  write: () => void;
  /** Offers the write to every mounted logger. */
  writeAll: () => void;
  /** Offers the write to the mounted loggers that do not hold the form's configuration. */
  writeNotYetWritten: () => void;
  reveal: () => void;
  eject: () => void;
  mount: () => void;
  /** Takes the user to the first setting in error. */
  showError: () => void;
}

export type WriteReason = { kind: 'settings' | 'drive'; text: string } | null;

/** What of the logger, beyond the find, keeps Write from going to it. */
export interface WriteTarget {
  /** The one logger plugged in is not mounted. */
  unmounted: boolean;
  /** The one logger is read-only. */
  readOnly: boolean;
  /** Several loggers are mounted, and "Write to all" is offered for them. */
  fleet?: boolean;
}

/**
 * Why Write is disabled, or null when it is not (or when the button says it already: "Writing…").
 * Settings come first: they are what the user can fix from here, and the drive's state is shown
 * beside the status dot anyway.
 */
export function writeReason<Key extends string>(
  volume: VolumeInfo,
  errorFields: readonly Key[],
  writing: boolean,
  texts: UiTexts,
  fieldTexts: Readonly<Record<Key, FieldText>>,
  target: WriteTarget = { unmounted: false, readOnly: false },
  tr: Translator = english,
): WriteReason {
  if (writing) return null;
  const first = errorFields[0];
  if (first) {
    return {
      kind: 'settings',
      text: fixSettingsToWrite(errorFields.length, fieldTexts[first].label, tr),
    };
  }
  if (volume.ambiguous) {
    return { kind: 'drive', text: target.fleet ? texts.severalToWrite : texts.unplugExtrasToWrite };
  }
  if (!volume.present)
    return { kind: 'drive', text: target.unmounted ? texts.mountToWrite : texts.plugInToWrite };
  if (target.readOnly) return { kind: 'drive', text: texts.readOnlyToWrite };
  return null;
}

/** What the last poll found, with the actions that need the drive. */
export function DeviceBar({ state, on }: { state: DeviceBarState; on: DeviceBarActions }) {
  const {
    volume,
    drives,
    unmounted,
    readOnly,
    notAnswering,
    writing,
    ejecting,
    revealing,
    mounting,
    errorFields,
    notYetWritten,
  } = state;
  const texts = useTexts();
  const tr = useTranslator();
  const fieldTexts = useFieldTexts(useDevice());
  const reasonId = useId();
  const allowed = allowedDriveActions(state);
  const ready = volume.present && !volume.ambiguous;
  const mountedCount = mountedCountOf(drives);
  // Several loggers that can all be written: a fleet, not a mistake to warn about.
  const fleet = volume.ambiguous && mountedCount > 1;
  let status: string;
  // The last answer may be stale by now; the actions keep following it, since a press of one waits its
  // turn behind the unanswered query anyway.
  if (notAnswering) status = texts.notAnswering;
  else if (fleet) status = loggersConnected(drives.length, tr);
  else if (volume.ambiguous) status = texts.multipleDrives;
  else if (volume.present) status = volume.path ? texts.connectedAt(volume.path) : texts.connected;
  else if (unmounted) status = texts.pluggedInNotMounted;
  else status = texts.waitingDevice;
  const dot = ready ? 'dot online' : volume.ambiguous && !fleet ? 'dot warn' : 'dot';
  const reason = writeReason(
    volume,
    errorFields,
    writing,
    texts,
    fieldTexts,
    {
      unmounted: unmounted !== null,
      readOnly: readOnly === true,
      fleet,
    },
    tr,
  );
  // Beside "Write to all" only while it would write to fewer: some hold the configuration, some not.
  const restOffered = fleet && notYetWritten > 0 && notYetWritten < mountedCount;

  return (
    <footer class="device-bar">
      <div class="device-status">
        <span class={dot} />
        {/* A live region: a screen reader says when the drive comes or goes. */}
        <span role="status" title={status}>
          <WithProductName text={status} />
        </span>
      </div>
      <div class="device-actions">
        {reason?.kind === 'settings' && (
          <button type="button" id={reasonId} class="write-reason" onClick={on.showError}>
            <WithProductName text={reason.text} />
          </button>
        )}
        {reason?.kind === 'drive' && (
          <span id={reasonId} class="write-reason">
            <WithProductName text={reason.text} />
          </span>
        )}
        <button
          type="button"
          class="secondary"
          disabled={!allowed.reveal}
          aria-busy={revealing}
          onClick={on.reveal}
        >
          {texts.reveal}
        </button>
        {/* Offered only while there is one logger and it is not mounted, in the place of Eject. */}
        {unmounted && !volume.ambiguous && (
          <button
            type="button"
            class="secondary mount"
            disabled={!allowed.mount}
            aria-busy={mounting}
            onClick={on.mount}
          >
            <WithProductName text={mounting ? texts.mounting : texts.mount} />
          </button>
        )}
        {/* Offered only while there is one drive to eject: without it the status needs the room. */}
        {ready && (
          <button
            type="button"
            class="secondary eject"
            disabled={!allowed.eject}
            aria-busy={ejecting}
            onClick={on.eject}
          >
            <WithProductName text={ejecting ? texts.ejecting : texts.eject} />
          </button>
        )}
        <button
          type="button"
          class="primary"
          disabled={!allowed.write}
          aria-describedby={reason ? reasonId : undefined}
          onClick={on.write}
        >
          <WithProductName text={writing ? texts.writing : texts.write} />
        </button>
        {/* Several mounted loggers: the single Write stays refused, and this writes to each of them. */}
        {fleet && (
          <button
            type="button"
            class={restOffered ? 'secondary write-all' : 'primary write-all'}
            disabled={!allowed.writeAll}
            aria-describedby={reason?.kind === 'settings' ? reasonId : undefined}
            onClick={on.writeAll}
          >
            {writeToAllLoggers(mountedCount, tr)}
          </button>
        )}
        {/* What a second run is for once some loggers hold the configuration: the rest of them. */}
        {restOffered && (
          <button
            type="button"
            class="primary write-rest"
            disabled={!allowed.writeAll}
            aria-describedby={reason?.kind === 'settings' ? reasonId : undefined}
            onClick={on.writeNotYetWritten}
          >
            {writeNotYetWritten(notYetWritten, tr)}
          </button>
        )}
      </div>
    </footer>
  );
}
