// The texts of the profile list's own work: naming, renaming, copying, exporting and finding profiles.

import { message } from '../i18n/message';
import type { DeviceNames } from '../model';

export const profileTexts = {
  rename: message('Rename…'),
  renameTitle: message('Rename profile'),
  /** The rename prompt's confirmation. */
  renameConfirm: message('Rename'),
  duplicate: message('Duplicate'),
  exportProfile: message('Export…'),
  replace: message('Replace'),
  keepBoth: message('Keep both'),
  importAnyway: message('Import'),
  filterProfiles: message('Filter profiles'),
  /** The accessible name of the row of buttons under the list. */
  profileActions: message('Profile actions'),
  /** The suffix of a duplicate's name; a second duplicate of the same name counts on from 2. */
  copySuffix: message('copy'),
} as const;

/** The warning in the name prompt when the typed name is one a listed profile has. */
export function nameExists(name: string): string {
  return `A profile named “${name}” exists.`;
}

/** The note in place of the list when the filter matches no profile. */
export function noProfileMatches(text: string): string {
  return `No profile matches “${text}”.`;
}

/** The question before a loaded file in which the reader recognised no setting of `device` is stored. */
export function noSettingsIn(fileName: string, device: DeviceNames): string {
  return `“${fileName}” holds no ${device.displayName} settings. Import it anyway?`;
}

/** The note after a profile was exported. */
export function exportedTo(path: string): string {
  return `Exported to ${path}`;
}
