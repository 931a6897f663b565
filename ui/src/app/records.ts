// The plain records and small rules the application state is built from.

import type { ProfileInfo, VolumeInfo } from '../bridge';

/** The id of the built-in entry that stands for the device's default settings. */
export const defaultProfileId = 'default';

/** The list entry of the built-in profile; it is never stored on disk. */
export function builtInProfile(displayName: string): ProfileInfo {
  return { id: defaultProfileId, displayName, path: '', builtIn: true, updatedAt: null };
}

/** A volume answer that means no drive is there. */
export function emptyVolumeInfo(): VolumeInfo {
  return { present: false, path: null, label: null, matchCount: 0, ambiguous: false };
}

/**
 * Whether two volume answers say the same. The drive is polled every 1500 ms and nearly every answer
 * repeats the last one; keeping the old record then spares the window a redraw.
 */
export function sameVolumeInfo(a: VolumeInfo, b: VolumeInfo): boolean {
  return (
    a.present === b.present &&
    a.path === b.path &&
    a.label === b.label &&
    a.matchCount === b.matchCount &&
    a.ambiguous === b.ambiguous
  );
}

/** The name of a profile imported from a file: the file name without a final ".txt". */
export function profileNameFromPath(path: string): string {
  const fileName = path.split(/[/\\]/).pop() ?? '';
  const name = fileName.replace(/\.txt$/i, '');
  return name === '' ? 'Imported' : name;
}
