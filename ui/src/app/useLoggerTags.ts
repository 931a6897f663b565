import { useSignal } from '@preact/signals';
import { useEffect } from 'preact/hooks';
import { listLoggerTags, setLoggerTag } from '../bridge';
import { sentenceOf } from '../commandError';
import type { DriveRecord, LoggerTag } from '../records';
import { loggerTagFrom, loggerTagsFrom } from './records';
import { useLatest } from './useLatest';

export interface LoggerTags {
  /** The tag this computer keeps for the logger; null with none, or for a logger it cannot find again. */
  tagOf: (drive: DriveRecord) => string | null;
  /** Whether the logger tells something a tag can find it by again. */
  taggable: (drive: DriveRecord) => boolean;
  /** Gives the logger `tag` (an empty one takes its tag away); resolves whether it was kept. */
  setTag: (drive: DriveRecord, tag: string) => Promise<boolean>;
}

function known(value: string | null): value is string {
  return value !== null && value !== '';
}

/**
 * The entry that is the logger's, by the native store's own rule: its file system's UUID where it
 * tells one, else its serial.
 */
export function tagEntryOf(tags: readonly LoggerTag[], drive: DriveRecord): LoggerTag | null {
  if (known(drive.fileSystemUuid)) {
    return tags.find((entry) => entry.fileSystemUuid === drive.fileSystemUuid) ?? null;
  }
  if (known(drive.serial)) return tags.find((entry) => entry.serial === drive.serial) ?? null;
  return null;
}

/**
 * The tags users give their loggers (a collar, an animal, a site), kept on this computer by the
 * logger's identity and never written to the logger. Read once when the window opens, and changed
 * only through this window's own sets; a write's receipt takes the tag natively.
 */
export function useLoggerTags(deviceId: string, show: (message: string) => void): LoggerTags {
  // The tags as of the latest set, also for a second set that comes before the redraw.
  const tags = useSignal<readonly LoggerTag[]>([]);
  const latestShow = useLatest(show);
  const keep = (next: readonly LoggerTag[]) => {
    tags.value = next;
  };

  useEffect(() => {
    listLoggerTags(deviceId)
      .then(loggerTagsFrom)
      // Without the list the rows show no tags; a set tells of trouble with the store when it comes.
      .then(keep, () => {});
  }, [deviceId]);

  const setTag = async (drive: DriveRecord, tag: string): Promise<boolean> => {
    try {
      const stored = loggerTagFrom(await setLoggerTag(deviceId, drive, tag));
      const replaced = tagEntryOf(tags.value, drive);
      const others = tags.value.filter((entry) => entry !== replaced);
      keep(stored ? [...others, stored] : others);
      return true;
    } catch (error) {
      latestShow.current(sentenceOf(error));
      return false;
    }
  };

  return {
    tagOf: (drive) => tagEntryOf(tags.value, drive)?.tag ?? null,
    taggable: (drive) => known(drive.fileSystemUuid) || known(drive.serial),
    setTag,
  };
}
