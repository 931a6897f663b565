// The small rules the application state builds its records with, and the readers that take the
// native side's replies as records (types in ../records.ts).

import type { ProfileInfo, UnlistedProfiles, VolumeInfo } from '../records';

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

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isStringOrNull(value: unknown): value is string | null {
  return typeof value === 'string' || value === null;
}

function isProfileInfo(value: unknown): value is ProfileInfo {
  return (
    isObject(value) &&
    typeof value.id === 'string' &&
    typeof value.displayName === 'string' &&
    typeof value.path === 'string' &&
    typeof value.builtIn === 'boolean' &&
    (value.updatedAt === undefined || isStringOrNull(value.updatedAt))
  );
}

/**
 * The reply of `list_profiles` as profile records. The reply crosses the bridge as JSON, so the page
 * takes nothing on trust: a reply of any other shape throws, and the caller treats it as the command
 * having failed.
 */
export function profileListFrom(reply: unknown): ProfileInfo[] {
  if (!Array.isArray(reply) || !reply.every(isProfileInfo)) {
    throw new Error('The profile list from the native side is malformed.');
  }
  return reply.map((profile) => ({ ...profile, updatedAt: profile.updatedAt ?? null }));
}

/** The reply of `find_device_volume` as a volume record; one of any other shape throws, as above. */
export function volumeInfoFrom(reply: unknown): VolumeInfo {
  if (
    !isObject(reply) ||
    typeof reply.present !== 'boolean' ||
    !isStringOrNull(reply.path) ||
    !isStringOrNull(reply.label) ||
    typeof reply.matchCount !== 'number' ||
    !Number.isSafeInteger(reply.matchCount) ||
    reply.matchCount < 0 ||
    typeof reply.ambiguous !== 'boolean'
  ) {
    throw new Error('The volume record from the native side is malformed.');
  }
  const { present, path, label, matchCount, ambiguous } = reply;
  return { present, path, label, matchCount, ambiguous };
}

/**
 * The reply of `count_unlisted_profiles`: null when nothing was left out, and for a reply of any other
 * shape a throw, which the caller treats as the command having failed.
 */
export function unlistedFrom(reply: unknown): UnlistedProfiles | null {
  if (
    !isObject(reply) ||
    typeof reply.count !== 'number' ||
    !Number.isSafeInteger(reply.count) ||
    reply.count < 0 ||
    typeof reply.folder !== 'string'
  ) {
    throw new Error('The count of unlisted profiles from the native side is malformed.');
  }
  return reply.count > 0 ? { count: reply.count, folder: reply.folder } : null;
}
