import { useEffect, useRef, useState } from 'preact/hooks';
import {
  listCopiedRecordings,
  listRecordings,
  readCopiedRecording,
  readRecording,
} from '../bridge';
import { sentenceOf } from '../commandError';
import type { RecordingClient, RecordingLook } from './trackLook';

type TrackLookChunk = typeof import('./trackLook');

/** Recordings to look at: a logger's drive, or one logger's copy; `key` names which within a scope. */
export interface RecordingSource {
  key: string;
  client: RecordingClient;
}

export type TrackLookState =
  | { kind: 'closed' }
  | { kind: 'open'; key: string; chunk: TrackLookChunk; look: RecordingLook | null }
  | { kind: 'failed'; key: string; sentence: string };

export interface TrackLook {
  state: TrackLookState;
  /** Opens the look at these recordings, in place of any other open. */
  show: (source: RecordingSource) => void;
}

/** The recordings on the drive of the logger mounted at `path`. */
export function loggerRecordings(deviceId: string, path: string): RecordingSource {
  return {
    key: path,
    client: {
      list: () => listRecordings(deviceId, path),
      read: (file, offset, length) => readRecording(deviceId, path, file, offset, length),
    },
  };
}

/**
 * The recordings that the logger at `path` had copied in the batch `batchId`: the native side reads
 * them from the folder it copied them to, which the page never names.
 */
export function copiedRecordings(deviceId: string, batchId: string, path: string): RecordingSource {
  return {
    key: path,
    client: {
      list: () => listCopiedRecordings(deviceId, batchId, path),
      read: (file, offset, length) =>
        readCopiedRecording(deviceId, batchId, path, file, offset, length),
    },
  };
}

/**
 * The look at some recordings, opened on request: only then is its chunk loaded and the recordings
 * listed and read. A change of `scope` (another logger shown, another copy's report) closes it.
 */
export function useTrackLook(scope: string | null): TrackLook {
  const [state, setState] = useState<TrackLookState>({ kind: 'closed' });
  const opening = useRef(0);

  useEffect(() => {
    opening.current += 1;
    setState({ kind: 'closed' });
    // A look under way stops once its scope is gone, or the page goes.
    return () => {
      opening.current += 1;
    };
  }, [scope]);

  const show = ({ key, client }: RecordingSource) => {
    if (scope === null) return;
    const number = ++opening.current;
    const current = () => opening.current === number;
    void (async () => {
      try {
        const chunk = await import('./trackLook');
        if (!current()) return;
        setState({ kind: 'open', key, chunk, look: null });
        await chunk.lookAtRecordings(
          client,
          (look) => {
            if (current()) setState({ kind: 'open', key, chunk, look });
          },
          () => !current(),
        );
      } catch (error) {
        if (current()) setState({ kind: 'failed', key, sentence: sentenceOf(error) });
      }
    })();
  };

  return { state, show };
}
