// The texts of the profile list's own work: naming, renaming, copying, exporting and finding profiles.

import { english, type Translator } from '../i18n/translator';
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
export function nameExists(name: string, tr: Translator = english): string {
  return tr.t('A profile named “{name}” exists.', { name });
}

/** The note in place of the list when the filter matches no profile. */
export function noProfileMatches(text: string, tr: Translator = english): string {
  // Translators: {text} is what the user typed into the filter.
  return tr.t('No profile matches “{text}”.', { text });
}

/** The question before a loaded file in which the reader recognised no setting of `device` is stored. */
export function noSettingsIn(
  fileName: string,
  device: DeviceNames,
  tr: Translator = english,
): string {
  return tr.t('“{file}” holds no {name} settings. Import it anyway?', {
    file: fileName,
    name: device.displayName,
  });
}

/** The note after a profile was exported. */
export function exportedTo(path: string, tr: Translator = english): string {
  // Translators: {path} is the exported file's path.
  return tr.t('Exported to {path}', { path });
}
