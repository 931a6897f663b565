// The menu bar's keys as the page takes and shows them. The keys are the menu's own (schema/bridge.json):
// the shell's menu takes them first, and the page sees a key only where the menu did not (a disabled
// item, the form's own undo, a plain browser).

import { menuCommandItems, type MenuCommand, type MenuKey } from './generated/bridgeSchema';

/** Which keys count as the primary modifier: Control alone, or Control or Command (a Mac's keys). */
export type PrimaryKeys = 'control' | 'controlOrCommand';

/** The key a press names, as the menu names it: the keypad's Enter is the Enter of a key press. */
function pressedName(key: MenuKey): string {
  return key.key === 'Return' || key.key === 'KP_Enter' ? 'enter' : key.key.toLowerCase();
}

/** Whether a key press is the menu key: its key, its primary modifier and Shift, and no Alt. */
export function pressIs(event: KeyboardEvent, key: MenuKey, primary: PrimaryKeys): boolean {
  if (event.altKey) return false;
  const held =
    primary === 'control' ? event.ctrlKey && !event.metaKey : event.ctrlKey || event.metaKey;
  const anyHeld = event.ctrlKey || event.metaKey;
  if (key.primary ? !held : anyHeld) return false;
  return event.shiftKey === key.shift && event.key.toLowerCase() === pressedName(key);
}

/** Every key of a command that the page takes: the menu's and its own. */
export function keysOf(command: MenuCommand): readonly MenuKey[] {
  const item = menuCommandItems[command];
  return [...item.keys, ...item.pageKeys];
}

/** The one of `commands` whose key the press is, or null. */
export function commandOfPress<C extends MenuCommand>(
  event: KeyboardEvent,
  commands: readonly C[],
  primary: PrimaryKeys,
): C | null {
  return (
    commands.find((command) => keysOf(command).some((key) => pressIs(event, key, primary))) ?? null
  );
}

/** The words a key is written with, in the user's language: the keyboard's labels, and "or". */
export interface KeyWords {
  control: string;
  shift: string;
  enter: string;
  /** Two ways to press the same command: "Ctrl+Shift+Z or Ctrl+Y". */
  either: (one: string, other: string) => string;
}

export const englishKeyWords: KeyWords = {
  control: 'Ctrl',
  shift: 'Shift',
  enter: 'Enter',
  either: (one, other) => `${one} or ${other}`,
};

/** A key as the Help page shows it: "Ctrl+Shift+S", "Ctrl+Enter", "F1". */
export function keyInWords(key: MenuKey, words: KeyWords = englishKeyWords): string {
  const name =
    key.key === 'Return' ? words.enter : key.key.length === 1 ? key.key.toUpperCase() : key.key;
  return `${key.primary ? `${words.control}+` : ''}${key.shift ? `${words.shift}+` : ''}${name}`;
}

/** The keys of a command as the Help page lists them: the one the menu shows, then the page's own. */
export function commandKeysInWords(
  command: MenuCommand,
  words: KeyWords = englishKeyWords,
): string {
  const item = menuCommandItems[command];
  return [...item.keys.slice(0, 1), ...item.pageKeys]
    .map((key) => keyInWords(key, words))
    .reduce((one, other) => words.either(one, other));
}
