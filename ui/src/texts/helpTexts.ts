// The Help page: its headings, the keys it lists, and where the profiles are kept when the native
// side cannot say.

import { commandKeysInWords } from '../menuKeys';
import { nextStepsList } from './uiTexts';

export const helpTexts = {
  help: 'Help',
  helpContents: 'Help contents',
  workflow: 'From settings to the logger',
  ledTitle: 'What the LED says',
  settingsTitle: 'Every setting',
  profilesTitle: 'Where profiles are kept',
  profilesLead: 'Each profile is one CONFIG.TXT text file in this folder:',
  keysTitle: 'Keyboard',
} as const;

/** The LED's answer after the logger reads CONFIG.TXT, as the success dialog's steps say it. */
export const ledMeanings: readonly string[] = nextStepsList.slice(2);

/**
 * The keys of the window and what each does, in the order of the menus; the menu's keys as the menu
 * bar has them.
 */
export const helpKeys: readonly (readonly [keys: string, action: string])[] = [
  [commandKeysInWords('save'), 'Save the profile'],
  [commandKeysInWords('saveAs'), 'Save As…'],
  [commandKeysInWords('load'), 'Load… a CONFIG.TXT file'],
  ['F2', 'Rename the selected profile (in the profile list)'],
  [commandKeysInWords('write'), 'Write CONFIG.TXT to R-7350'],
  [commandKeysInWords('eject'), 'Eject R-7350'],
  [commandKeysInWords('undo'), 'Undo an edit of the form'],
  [commandKeysInWords('redo'), 'Redo'],
  [commandKeysInWords('help'), 'This help'],
  ['Escape', 'Close a dialog or this help; in History, go back to the settings'],
];

/**
 * The profile folder as the store makes it, for when the native side does not answer: under the home
 * folder, on every system, one folder per device model.
 */
export function profilesFolderInWords(deviceId: string): string {
  return `~/Library/Application Support/VeltranaConfig/profiles/${deviceId}`;
}
