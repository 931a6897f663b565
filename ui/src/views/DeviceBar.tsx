import { useId } from 'preact/hooks';
import type { DriveRecord, VolumeInfo } from '../records';
import { fieldTexts, type SettingKey } from '../model';
import {
  driveListEntry,
  fixSettingsToWrite,
  fleetCount,
  writeToAllLoggers,
  type UiTexts,
} from '../texts/uiTexts';

interface DeviceBarProps {
  volume: VolumeInfo;
  /** Every logger plugged in; listed while there are several. */
  drives: readonly DriveRecord[];
  /** The one logger plugged in, when it is not mounted: the bar offers to mount it. */
  unmounted: DriveRecord | null;
  texts: UiTexts;
  /** The device's volume label, which the status names while the drive is not answering. */
  deviceLabel: string;
  /** The last drive query has gone unanswered for a while. */
  notAnswering: boolean;
  writing: boolean;
  ejecting: boolean;
  revealing: boolean;
  mounting: boolean;
  /** The settings with an error, in form order; Write needs none. */
  errorFields: readonly SettingKey[];
  /** For each of `drives`, whether it holds the form's configuration (written in this session). */
  holdsConfig: readonly boolean[];
  /** A write to every logger, or its ejects, is under way: the single actions wait. */
  fleetBusy: boolean;
  onWrite: () => void;
  /** Offers the write to every mounted logger. */
  onWriteAll: () => void;
  onReveal: () => void;
  onEject: () => void;
  onMount: () => void;
  /** Takes the user to the first setting in error. */
  onShowError: () => void;
}

export type WriteReason = { kind: 'settings' | 'drive'; text: string } | null;

/**
 * Why Write is disabled, or null when it is not (or when the button says it already: "Writing…").
 * Settings come first: they are what the user can fix from here, and the drive's state is shown
 * beside the status dot anyway.
 */
export function writeReason(
  volume: VolumeInfo,
  errorFields: readonly SettingKey[],
  writing: boolean,
  texts: UiTexts,
  unmounted: boolean = false,
): WriteReason {
  if (writing) return null;
  const first = errorFields[0];
  if (first) {
    return {
      kind: 'settings',
      text: fixSettingsToWrite(errorFields.length, fieldTexts[first].label),
    };
  }
  if (volume.ambiguous) return { kind: 'drive', text: texts.unplugExtrasToWrite };
  if (!volume.present)
    return { kind: 'drive', text: unmounted ? texts.mountToWrite : texts.plugInToWrite };
  return null;
}

/** What the last poll found, with the actions that need the drive. */
export function DeviceBar({
  volume,
  drives,
  unmounted,
  texts,
  deviceLabel,
  notAnswering,
  writing,
  ejecting,
  revealing,
  mounting,
  errorFields,
  holdsConfig,
  fleetBusy,
  onWrite,
  onWriteAll,
  onReveal,
  onEject,
  onMount,
  onShowError,
}: DeviceBarProps) {
  const reasonId = useId();
  const ready = volume.present && !volume.ambiguous;
  let status: string;
  // The last answer may be stale by now; the actions keep following it, since a press of one waits its
  // turn behind the unanswered query anyway.
  if (notAnswering) status = `${deviceLabel}${texts.notAnswering}`;
  else if (volume.ambiguous) status = texts.multipleDrives;
  else if (volume.present)
    status = volume.path ? `${texts.connected} (${volume.path})` : texts.connected;
  else if (unmounted) status = texts.pluggedInNotMounted;
  else status = texts.waitingDevice;
  const dot = ready ? 'dot online' : volume.ambiguous ? 'dot warn' : 'dot';
  const reason = writeReason(volume, errorFields, writing, texts, unmounted !== null);
  const mountedCount = drives.filter((drive) => drive.mounted && drive.path).length;
  const listed = volume.ambiguous && drives.length > 1;
  const holding = drives.filter((_, i) => holdsConfig[i] === true).length;
  const driveActionBusy = writing || ejecting || revealing || mounting;

  return (
    <footer class="device-bar">
      <div class="device-status">
        <span class={dot} />
        {/* A live region: a screen reader says when the drive comes or goes. */}
        <span role="status" title={status}>
          {status}
        </span>
      </div>
      {/* Which loggers are plugged in, so that the user can tell which ones to take away. */}
      {listed && (
        <ul class="device-drives" aria-label={texts.drivesList}>
          {drives.map((drive, i) => {
            const place = drive.mounted && drive.path ? drive.path : texts.notMounted;
            const mark = holdsConfig[i] === true ? texts.writtenMark : '';
            const entry = driveListEntry(place, drive.driveName, drive.serial) + mark;
            return (
              <li key={i} title={entry}>
                {entry}
              </li>
            );
          })}
        </ul>
      )}
      {/* A polite live region: a screen reader hears the count go down as loggers are swapped. */}
      {listed && holding > 0 && (
        <span class="fleet-count" aria-live="polite">
          {fleetCount(drives.length - holding, drives.length)}
        </span>
      )}
      <div class="device-actions">
        {reason?.kind === 'settings' && (
          <button type="button" id={reasonId} class="write-reason" onClick={onShowError}>
            {reason.text}
          </button>
        )}
        {reason?.kind === 'drive' && (
          <span id={reasonId} class="write-reason">
            {reason.text}
          </span>
        )}
        <button
          type="button"
          class="secondary"
          disabled={!ready || revealing || fleetBusy}
          aria-busy={revealing}
          onClick={onReveal}
        >
          {texts.reveal}
        </button>
        {/* Offered only while there is one logger and it is not mounted, in the place of Eject. */}
        {unmounted && !volume.ambiguous && (
          <button
            type="button"
            class="secondary mount"
            disabled={mounting || fleetBusy || !unmounted.canMount || unmounted.device === null}
            aria-busy={mounting}
            onClick={onMount}
          >
            {mounting ? texts.mounting : texts.mount}
          </button>
        )}
        {/* Offered only while there is one drive to eject: without it the status needs the room. */}
        {ready && (
          <button
            type="button"
            class="secondary eject"
            disabled={writing || ejecting || fleetBusy}
            aria-busy={ejecting}
            onClick={onEject}
          >
            {ejecting ? texts.ejecting : texts.eject}
          </button>
        )}
        <button
          type="button"
          class="primary"
          disabled={!ready || errorFields.length > 0 || writing || ejecting || fleetBusy}
          aria-describedby={reason ? reasonId : undefined}
          onClick={onWrite}
        >
          {writing ? texts.writing : texts.write}
        </button>
        {/* Several mounted loggers: the single Write stays refused, and this writes to each of them. */}
        {volume.ambiguous && mountedCount > 1 && (
          <button
            type="button"
            class="primary write-all"
            disabled={errorFields.length > 0 || driveActionBusy || fleetBusy}
            aria-describedby={reason?.kind === 'settings' ? reasonId : undefined}
            onClick={onWriteAll}
          >
            {writeToAllLoggers(mountedCount)}
          </button>
        )}
      </div>
    </footer>
  );
}
