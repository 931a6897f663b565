// The Help page: its headings and the keys it lists.

import { english, type Translator } from '../i18n/translator';
import { message } from '../i18n/message';
import { commandKeysInWords, type KeyWords } from '../menuKeys';
import type { DeviceNames } from '../model';
import { baseTexts, nextStepsList } from './uiTexts';

export const helpTexts = {
  help: message('Help'),
  helpContents: message('Help contents'),
  workflow: message('From settings to the logger'),
  ledTitle: message('What the LED says'),
  settingsTitle: message('Every setting'),
  profilesTitle: message('Where profiles are kept'),
  profilesLead: message('Each profile is one CONFIG.TXT text file in this folder:'),
  keysTitle: message('Keyboard'),
} as const;

/** The LED's answer after the logger reads CONFIG.TXT, as the success dialog's steps say it (marked). */
export const ledMeanings: readonly string[] = nextStepsList.slice(2);

/**
 * The keys of the window and what each does, in the order of the menus, naming `device`; the menu's
 * keys as the menu bar has them.
 */
export const helpKeys = (
  device: DeviceNames,
  tr: Translator = english,
): readonly (readonly [keys: string, action: string])[] => {
  const words: KeyWords = {
    // Translators: the Control key, as its keyboard labels it.
    control: tr.t('Ctrl'),
    // Translators: the Shift key, as its keyboard labels it.
    shift: tr.t('Shift'),
    // Translators: the Enter key, as its keyboard labels it.
    enter: tr.t('Enter'),
    // Translators: two keys that do the same, such as "Ctrl+Shift+Z or Ctrl+Y".
    either: (one, other) => tr.t('{one} or {other}', { one, other }),
  };
  const keys = (command: Parameters<typeof commandKeysInWords>[0]) =>
    commandKeysInWords(command, words);
  return [
    [keys('save'), tr.t('Save the profile')],
    [keys('saveAs'), tr.t('Save As…')],
    [keys('load'), tr.t('Load… a CONFIG.TXT file')],
    ['F2', tr.t('Rename the selected profile (in the profile list)')],
    [keys('write'), baseTexts(device, tr).write],
    [keys('eject'), baseTexts(device, tr).eject],
    [keys('undo'), tr.t('Undo an edit of the form')],
    [keys('redo'), tr.t('Redo')],
    [keys('help'), tr.t('This help')],
    // Translators: the Escape key, as its keyboard labels it.
    [tr.t('Escape'), tr.t('Close a dialog or this help; in History, go back to the settings')],
  ];
};
