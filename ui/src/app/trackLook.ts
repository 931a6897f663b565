// The look at a logger's recordings, loaded as a chunk of its own only when the user opens it: the track
// readers and the drawing stay out of the page's first script.

import { sentenceOf } from '../commandError';
import type { Recording, RecordingList, RecordingPart } from '../records';
import { readTrackFileInParts, type TrackFile } from '../tracks/readTrackFile';
import { TracksSection } from '../views/TracksSection';

// The section comes with the chunk, so that its drawing is loaded with the readers.
export { TracksSection };

/** What the look asks of the native side, for one logger. */
export interface RecordingClient {
  list: () => Promise<RecordingList>;
  read: (file: string, offset: number, length: number) => Promise<RecordingPart>;
}

export type RecordingRead =
  { kind: 'reading' } | { kind: 'read'; file: TrackFile } | { kind: 'failed'; sentence: string };

export interface RecordingRow {
  recording: Recording;
  read: RecordingRead;
}

export interface RecordingLook {
  rows: RecordingRow[];
  /** One sentence for each entry of the drive that could not be looked at. */
  unreadable: string[];
}

/** The most bytes asked for at once: the native side's bound, so that a part is one reply. */
export const partLength = 1 << 20;

/**
 * Lists the logger's recordings and reads them one after another, in parts, telling `shown` each step.
 * Stops telling once `stopped` says so (the section closed, another logger shown).
 */
export async function lookAtRecordings(
  client: RecordingClient,
  shown: (look: RecordingLook) => void,
  stopped: () => boolean = () => false,
): Promise<void> {
  const list = await client.list();
  let look: RecordingLook = {
    rows: list.recordings.map((recording) => ({ recording, read: { kind: 'reading' } })),
    unreadable: list.unreadable,
  };
  shown(look);
  for (const [index, { recording }] of look.rows.entries()) {
    if (stopped()) return;
    let read: RecordingRead;
    try {
      read = { kind: 'read', file: await readRecording(client, recording) };
    } catch (error) {
      read = { kind: 'failed', sentence: sentenceOf(error) };
    }
    if (stopped()) return;
    look = { ...look, rows: look.rows.map((row, at) => (at === index ? { ...row, read } : row)) };
    shown(look);
  }
}

function readRecording(client: RecordingClient, recording: Recording): Promise<TrackFile> {
  let offset = 0;
  let done = false;
  const nextPart = async () => {
    if (done) return null;
    const part = await client.read(recording.file, offset, partLength);
    // The end of the file, or a file that shrank while it was read: nothing more to ask for.
    if (part.next >= part.size || part.next <= offset) done = true;
    offset = part.next;
    return part.text;
  };
  return readTrackFileInParts(recording.file, nextPart, {
    size: recording.size,
    modified: Number(recording.modifiedAt),
  });
}
