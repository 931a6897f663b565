import { useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import {
  listDeviceDrives,
  nativeEventsAvailable,
  onNativeEvent,
  watchDeviceDrives,
} from '../bridge';
import type { DriveRecord, VolumeInfo } from '../records';
import { events } from '../generated/bridgeSchema';
import {
  driveListFrom,
  emptyVolumeInfo,
  sameDriveList,
  severalToUnplug,
  volumeOfDrives,
} from './records';
import { useLatest } from './useLatest';

/** The drive record while no drive is found. */
export const noVolume: VolumeInfo = Object.freeze(emptyVolumeInfo());

const noDrives: readonly DriveRecord[] = Object.freeze([]);

/** How often the page looks for the device's loggers while nothing announces their changes. */
export const pollIntervalMs = 1500;

/**
 * How often the page looks while the native side announces every change: only a safety net then, for a
 * change the watcher missed.
 */
export const watchedPollIntervalMs = 10_000;

/** How long a drive query may go unanswered before the device bar says the drive is not answering. */
export const driveSlowMs = 2000;

/** The native event that says the device's loggers changed. */
export const drivesChangedEvent = events.deviceDrivesChanged;

export interface DevicePoll {
  /** What the drive actions go by; a failed or malformed answer counts as no drive. */
  volume: VolumeInfo;
  /** Every logger plugged in, mounted or not, as the last answer listed them. */
  drives: readonly DriveRecord[];
  /** A drive query has gone unanswered for driveSlowMs; true until an answer comes. */
  notAnswering: boolean;
  /** Asks for the loggers now, or right after the query under way. */
  refresh: () => void;
}

/** Whether a drives-changed event is about another device than this page's. */
function aboutAnotherDevice(payload: unknown, deviceId: string): boolean {
  if (typeof payload !== 'object' || payload === null) return false;
  const named = (payload as { deviceId?: unknown }).deviceId;
  return typeof named === 'string' && named !== deviceId;
}

/**
 * Looks for the device's loggers for as long as the page is there: at once on a native change event,
 * and on a timer besides (pollIntervalMs, or watchedPollIntervalMs while a native watcher runs).
 * `onSeveralDrives` is called with true once each time the answers start finding several loggers that
 * cannot all be written (`severalToUnplug`), and with false once that ends, so that its warning goes
 * with it.
 */
export function useDevicePoll(
  deviceId: string,
  onSeveralDrives: (warn: boolean) => void,
): DevicePoll {
  const [drives, setDrives] = useState<readonly DriveRecord[]>(noDrives);
  const [notAnswering, setNotAnswering] = useState(false);
  // The values on screen, kept beside the state so that a poll that finds the same again neither
  // allocates an update nor asks for a redraw.
  const shownDrives = useRef(drives);
  const shownSlow = useRef(notAnswering);
  // Whether the previous answer called for the several-drives warning; it only decides about the
  // warning, so it lives outside the rendered state.
  const warningShown = useRef(false);
  const warn = useLatest(onSeveralDrives);
  const refreshNow = useRef<() => void>(() => {});

  // Started right after the first render, not after the first paint, as the other start-up work.
  useLayoutEffect(() => {
    let gone = false;
    let slowTimer: ReturnType<typeof setTimeout> | undefined;
    // One query at a time: the native side answers drive commands one after another, so a query sent
    // while the last is unanswered would only queue behind it, and a drive that hangs would collect a
    // backlog that keeps the drive worker busy long after it is back.
    let queryOpen = false;
    // A change was announced while a query was under way: that answer may predate it, so one more
    // query follows it.
    let askAgain = false;
    // The poll runs for as long as the window is open, so it is one promise chain with callbacks made
    // once, and an unchanged answer changes nothing: in the idle window, each promise, closure and
    // state update of a poll was measurable CPU time in the web process.
    const showDrives = (found: readonly DriveRecord[]) => {
      if (sameDriveList(shownDrives.current, found)) return;
      shownDrives.current = found;
      setDrives(found);
    };
    const showSlow = (slow: boolean) => {
      if (shownSlow.current === slow) return;
      shownSlow.current = slow;
      setNotAnswering(slow);
    };
    const answered = () => {
      queryOpen = false;
      clearTimeout(slowTimer);
      if (!gone) showSlow(false);
    };
    const showWarning = (shown: boolean) => {
      if (warningShown.current === shown) return;
      warningShown.current = shown;
      warn.current(shown);
    };
    const showNone = () => {
      showDrives(noDrives);
      showWarning(false);
    };
    const showFound = (found: readonly DriveRecord[]) => {
      showDrives(found);
      showWarning(severalToUnplug(found));
    };
    const settle = (show: () => void) => {
      answered();
      if (gone) return;
      show();
      if (askAgain) {
        askAgain = false;
        pollDevice();
      }
    };
    const onAnswer = (reply: unknown) =>
      settle(() => {
        let found: DriveRecord[];
        try {
          found = driveListFrom(reply);
        } catch {
          return showNone();
        }
        showFound(found);
      });
    const onFailure = () => settle(showNone);
    const markSlow = () => {
      if (!gone) showSlow(true);
    };
    function pollDevice() {
      if (queryOpen) return;
      queryOpen = true;
      slowTimer = setTimeout(markSlow, driveSlowMs);
      listDeviceDrives(deviceId).then(onAnswer, onFailure);
    }
    const refresh = () => {
      if (gone) return;
      if (queryOpen) askAgain = true;
      else pollDevice();
    };
    refreshNow.current = refresh;

    const stopListening = onNativeEvent(drivesChangedEvent, (payload) => {
      if (!aboutAnotherDevice(payload, deviceId)) refresh();
    });
    pollDevice();
    let timer = setInterval(pollDevice, pollIntervalMs);
    watchDeviceDrives(deviceId).then(
      (watching) => {
        // A watcher helps only where its events reach the page.
        if (gone || watching !== true || !nativeEventsAvailable()) return;
        clearInterval(timer);
        timer = setInterval(pollDevice, watchedPollIntervalMs);
      },
      () => {},
    );
    return () => {
      gone = true;
      refreshNow.current = () => {};
      stopListening();
      clearInterval(timer);
      clearTimeout(slowTimer);
    };
  }, [deviceId, warn]);

  const volume = useMemo(() => (drives.length === 0 ? noVolume : volumeOfDrives(drives)), [drives]);
  const refresh = useMemo(() => () => refreshNow.current(), []);
  return { volume, drives, notAnswering, refresh };
}
