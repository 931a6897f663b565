import { useEffect, useRef } from 'preact/hooks';
import {
  isMenuCommand,
  menuCommandEvent,
  menuCommands,
  onNativeEvent,
  setMenuEnabled,
  type MenuCommand,
} from '../bridge';
import { commandOfPress } from '../menuKeys';
import type { OpenDialogs } from '../views/openDialogs';
import { useLatest } from './useLatest';

/** One command the page can carry out from the menu bar or its key. */
export interface MenuAction {
  run: () => void;
  /** The same rule that enables its button: a command not allowed now is ignored. */
  allowed: boolean;
}

/** The commands the window carries out now; a command left out is disabled in the menu. */
export type MenuActions = Partial<Record<MenuCommand, MenuAction>>;

// F1, undo and redo are not here: the Help page and the form's history take those keys in the page
// with rules of their own (a text box outside the form keeps its own undo).
const keyedCommands = menuCommands.filter(
  (command) => command !== 'help' && command !== 'undo' && command !== 'redo',
);

/**
 * The keys of the menu bar's accelerators. The shell's menu takes them first; where it does not
 * (a shell without menus, a disabled item) the page sees the key and applies the same rule.
 */
export function commandOfKey(event: KeyboardEvent): MenuCommand | null {
  return commandOfPress(event, keyedCommands, 'control');
}

/** Held keys repeat; only undo and redo go on stepping, the others run once per press. */
const repeating: ReadonlySet<MenuCommand> = new Set(['undo', 'redo']);

/**
 * The window's menu bar and its keys: carries out the commands the shell sends, handles the same keys
 * in the page, and keeps the shell's items enabled exactly while their commands are allowed. While a
 * dialog or question is open (every dialog of the window is drawn by ModalFrame, which records itself
 * in `dialogs`) the menu commands wait, and the keys are the dialog's (Ctrl+Z in a text box undoes its
 * typing).
 */
export function useMenuCommands(dialogs: OpenDialogs, actions: MenuActions): void {
  const latest = useLatest(actions);
  const latestDialogs = useLatest(dialogs);
  const modalOpen = () => latestDialogs.current.anyOpen.value;

  useEffect(() => {
    const carryOut = (command: MenuCommand): boolean => {
      const action = latest.current[command];
      if (!action?.allowed || modalOpen()) return false;
      action.run();
      return true;
    };
    const stopListening = onNativeEvent(menuCommandEvent, (payload) => {
      const command =
        typeof payload === 'object' && payload !== null
          ? (payload as { command?: unknown }).command
          : undefined;
      if (isMenuCommand(command)) carryOut(command);
    });
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.defaultPrevented) return;
      const command = commandOfKey(event);
      if (command === null) return;
      if (event.repeat && !repeating.has(command)) {
        // A held key of a command that runs: its default must not take over.
        if (latest.current[command]?.allowed && !modalOpen()) event.preventDefault();
        return;
      }
      // A key the page does not carry out now keeps its default, such as a text box's own undo.
      if (carryOut(command)) event.preventDefault();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => {
      stopListening();
      window.removeEventListener('keydown', onKeyDown);
    };
  }, []);

  // After every render, since any state may change what is allowed, and whenever a dialog opens or
  // closes. The shell hears only of a change.
  const sent = useRef<string | null>(null);
  const tellShell = useLatest(() => {
    const modal = modalOpen();
    const enabled = Object.fromEntries(
      menuCommands.map((command) => [command, !modal && actions[command]?.allowed === true]),
    ) as Record<MenuCommand, boolean>;
    const key = JSON.stringify(enabled);
    if (sent.current === key) return;
    sent.current = key;
    void setMenuEnabled(enabled);
  });
  useEffect(() => tellShell.current());
  useEffect(() => dialogs.anyOpen.subscribe(() => tellShell.current()), [dialogs]);
}
