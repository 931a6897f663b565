import { computed, signal, type ReadonlySignal } from '@preact/signals';
import { createContext } from 'preact';

/** One dialog as ModalFrame records it while it is drawn: by the id of the element that names it. */
export interface OpenDialog {
  readonly labelledBy: string;
}

/**
 * The dialogs open in one window. While any is open, the keys and the menu's commands are the
 * dialog's; the hooks that hold them read `anyOpen` here instead of searching the document.
 */
export interface OpenDialogs {
  /** The dialogs drawn now, in the order they opened. */
  readonly open: ReadonlySignal<readonly OpenDialog[]>;
  readonly anyOpen: ReadonlySignal<boolean>;
  /** Records a dialog as open; the result records it closed again (once, however often called). */
  register: (labelledBy: string) => () => void;
}

/** One window's store: AppShell makes it, and a test makes its own. */
export function createOpenDialogs(): OpenDialogs {
  const open = signal<readonly OpenDialog[]>([]);
  const anyOpen = computed(() => open.value.length > 0);
  const register = (labelledBy: string) => {
    // An entry of its own per dialog, so two dialogs with the same name each close only themselves.
    const entry: OpenDialog = { labelledBy };
    open.value = [...open.value, entry];
    return () => {
      if (open.value.includes(entry)) open.value = open.value.filter((shown) => shown !== entry);
    };
  };
  return { open, anyOpen, register };
}

/**
 * The window's store, for ModalFrame to register into. A frame drawn without one (a view's own test)
 * records nothing.
 */
export const OpenDialogsContext = createContext<OpenDialogs | null>(null);
