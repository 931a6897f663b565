// The Help page: its headings and the keys it lists.

import { commandKeysInWords } from '../menuKeys';
import type { DeviceNames } from '../model';
import { baseTexts, nextStepsList } from './uiTexts';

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
 * The keys of the window and what each does, in the order of the menus, naming `device`; the menu's
 * keys as the menu bar has them.
 */
export const helpKeys = (
  device: DeviceNames,
): readonly (readonly [keys: string, action: string])[] => [
  [commandKeysInWords('save'), 'Save the profile'],
  [commandKeysInWords('saveAs'), 'Save As…'],
  [commandKeysInWords('load'), 'Load… a CONFIG.TXT file'],
  ['F2', 'Rename the selected profile (in the profile list)'],
  [commandKeysInWords('write'), baseTexts(device).write],
  [commandKeysInWords('eject'), baseTexts(device).eject],
  [commandKeysInWords('undo'), 'Undo an edit of the form'],
  [commandKeysInWords('redo'), 'Redo'],
  [commandKeysInWords('help'), 'This help'],
  ['Escape', 'Close a dialog or this help; in History, go back to the settings'],
];
