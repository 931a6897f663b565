// The Help page: its headings and the keys it lists.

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

/** The keys of the window and what each does, in the order of the menus, naming `device`. */
export const helpKeys = (
  device: DeviceNames,
): readonly (readonly [keys: string, action: string])[] => [
  ['Ctrl+S', 'Save the profile'],
  ['Ctrl+Shift+S', 'Save As…'],
  ['Ctrl+O', 'Load… a CONFIG.TXT file'],
  ['F2', 'Rename the selected profile (in the profile list)'],
  ['Ctrl+Enter', baseTexts(device).write],
  ['Ctrl+E', baseTexts(device).eject],
  ['Ctrl+Z', 'Undo an edit of the form'],
  ['Ctrl+Shift+Z or Ctrl+Y', 'Redo'],
  ['F1', 'This help'],
  ['Escape', 'Close a dialog or this help; in History, go back to the settings'],
];
