import { useEffect, useRef, useState } from 'preact/hooks';
import { listRecordings, readRecording } from '../bridge';
import { sentenceOf } from '../commandError';
import type { DriveRecord } from '../records';
import type { RecordingLook } from './trackLook';

type TrackLookChunk = typeof import('./trackLook');

export type TrackLookState =
  | { kind: 'closed' }
  | { kind: 'open'; chunk: TrackLookChunk; look: RecordingLook | null }
  | { kind: 'failed'; sentence: string };

export interface TrackLook {
  state: TrackLookState;
  show: () => void;
}

/**
 * The look at the recordings of the logger shown, opened on request: only then is its chunk loaded and
 * the logger's recordings listed and read. Another logger shown closes it.
 */
export function useTrackLook(deviceId: string, logger: DriveRecord | null): TrackLook {
  const [state, setState] = useState<TrackLookState>({ kind: 'closed' });
  const opening = useRef(0);
  const path = logger?.path ?? null;

  useEffect(() => {
    opening.current += 1;
    setState({ kind: 'closed' });
    // A look under way stops once its logger is no longer the one shown, or the page goes.
    return () => {
      opening.current += 1;
    };
  }, [path]);

  const show = () => {
    if (path === null) return;
    const number = ++opening.current;
    const current = () => opening.current === number;
    void (async () => {
      try {
        const chunk = await import('./trackLook');
        if (!current()) return;
        setState({ kind: 'open', chunk, look: null });
        await chunk.lookAtRecordings(
          {
            list: () => listRecordings(deviceId, path),
            read: (file, offset, length) => readRecording(deviceId, path, file, offset, length),
          },
          (look) => {
            if (current()) setState({ kind: 'open', chunk, look });
          },
          () => !current(),
        );
      } catch (error) {
        if (current()) setState({ kind: 'failed', sentence: sentenceOf(error) });
      }
    })();
  };

  return { state, show };
}
