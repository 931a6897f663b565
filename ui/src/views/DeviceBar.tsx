import type { VolumeInfo } from '../bridge';
import type { UiTexts } from '../texts/uiTexts';

interface DeviceBarProps {
  volume: VolumeInfo;
  texts: UiTexts;
  writing: boolean;
  canWrite: boolean;
  onWrite: () => void;
  onReveal: () => void;
}

/** What the last poll found, with the two actions that need the drive. */
export function DeviceBar({ volume, texts, writing, canWrite, onWrite, onReveal }: DeviceBarProps) {
  const ready = volume.present && !volume.ambiguous;
  let status: string;
  if (volume.ambiguous) status = texts.multipleDrives;
  else if (volume.present)
    status = volume.path ? `${texts.connected} (${volume.path})` : texts.connected;
  else status = texts.waitingDevice;
  const dot = ready ? 'dot online' : volume.ambiguous ? 'dot warn' : 'dot';

  return (
    <footer class="device-bar">
      <div class="device-status">
        <span class={dot} />
        {/* A live region: a screen reader says when the drive comes or goes. */}
        <span role="status">{status}</span>
      </div>
      <div class="device-actions">
        <button type="button" class="secondary" disabled={!ready} onClick={onReveal}>
          {texts.reveal}
        </button>
        <button
          type="button"
          class="primary"
          disabled={!ready || !canWrite || writing}
          onClick={onWrite}
        >
          {writing ? texts.writing : texts.write}
        </button>
      </div>
    </footer>
  );
}
