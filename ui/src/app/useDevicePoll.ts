import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { findDeviceVolume } from '../bridge';
import type { VolumeInfo } from '../records';
import { emptyVolumeInfo, sameVolumeInfo, volumeInfoFrom } from './records';
import { useLatest } from './useLatest';

/** The drive record while no drive is found. */
export const noVolume: VolumeInfo = Object.freeze(emptyVolumeInfo());

/** How often the page looks for the logger's drive. */
export const pollIntervalMs = 1500;

/** How long a drive query may go unanswered before the device bar says the drive is not answering. */
export const driveSlowMs = 2000;

export interface DevicePoll {
  /** The drive the last answer found; a failed or malformed answer counts as no drive. */
  volume: VolumeInfo;
  /** A drive query has gone unanswered for driveSlowMs; true until an answer comes. */
  notAnswering: boolean;
}

/**
 * Looks for the logger's drive every pollIntervalMs for as long as the page is there.
 * `onSeveralDrives` is called once each time the answers start finding several drives.
 */
export function useDevicePoll(deviceId: string, onSeveralDrives: () => void): DevicePoll {
  const [volume, setVolume] = useState<VolumeInfo>(noVolume);
  const [notAnswering, setNotAnswering] = useState(false);
  // The values on screen, kept beside the state so that a poll that finds the same again neither
  // allocates an update nor asks for a redraw.
  const shownVolume = useRef(volume);
  const shownSlow = useRef(notAnswering);
  // Whether a drive query is unanswered. One query at a time: the native side answers drive commands
  // one after another, so a query sent while the last is unanswered would only queue behind it, and a
  // drive that hangs would collect a backlog that keeps the drive worker busy long after it is back.
  const queryOpen = useRef(false);
  // Whether the previous poll found several drives; it only decides about the warning, so it
  // lives outside the rendered state.
  const ambiguousShown = useRef(false);
  const warn = useLatest(onSeveralDrives);

  // Started right after the first render, not after the first paint, as the other start-up work.
  useLayoutEffect(() => {
    let gone = false;
    let slowTimer: ReturnType<typeof setTimeout> | undefined;
    // The poll runs every 1500 ms for as long as the window is open, so it is one promise chain with
    // callbacks made once, and an unchanged answer changes nothing: in the idle window, each promise,
    // closure and state update of a poll was measurable CPU time in the web process.
    const showVolume = (found: VolumeInfo) => {
      if (sameVolumeInfo(shownVolume.current, found)) return;
      shownVolume.current = found;
      setVolume(found);
    };
    const showSlow = (slow: boolean) => {
      if (shownSlow.current === slow) return;
      shownSlow.current = slow;
      setNotAnswering(slow);
    };
    const answered = () => {
      queryOpen.current = false;
      clearTimeout(slowTimer);
      if (!gone) showSlow(false);
    };
    const showNone = () => {
      answered();
      if (gone) return;
      showVolume(noVolume);
      ambiguousShown.current = false;
    };
    const showFound = (reply: unknown) => {
      answered();
      if (gone) return;
      let found: VolumeInfo;
      try {
        found = volumeInfoFrom(reply);
      } catch {
        showNone();
        return;
      }
      showVolume(found);
      if (found.ambiguous && !ambiguousShown.current) warn.current();
      ambiguousShown.current = found.ambiguous;
    };
    const markSlow = () => {
      if (!gone) showSlow(true);
    };
    const pollDevice = () => {
      if (queryOpen.current) return;
      queryOpen.current = true;
      slowTimer = setTimeout(markSlow, driveSlowMs);
      findDeviceVolume(deviceId).then(showFound, showNone);
    };
    pollDevice();
    const timer = setInterval(pollDevice, pollIntervalMs);
    return () => {
      gone = true;
      clearInterval(timer);
      clearTimeout(slowTimer);
    };
  }, [deviceId, warn]);

  return { volume, notAnswering };
}
