import { useCallback } from 'preact/hooks';
import { useExpiringValue } from './useTransientText';

/** How long a toast that only informs stays while nobody reads it. */
export const infoToastMs = 6000;

/** A failure stays until the user closes it; a note that only informs goes by itself. */
export type ToastKind = 'error' | 'info';

/** One sentence, or a list read one line per entry (the warnings of a file). */
type Message = string | readonly string[];

export interface Toast {
  /** The message shown, a list one line per entry; null while there is none. */
  message: Message | null;
  kind: ToastKind;
  /** Shows a failure or a warning: it stays until closed or replaced. */
  show: (message: Message) => void;
  /** Shows a note that closes by itself after `infoToastMs`. */
  inform: (message: Message) => void;
  close: () => void;
  /**
   * Closes the toast if it shows `message`: a warning about a state takes itself away when the state
   * ends, and leaves alone whatever was shown since.
   */
  dismiss: (message: Message) => void;
  /** The user is reading the toast: an informing one waits until let go, then gets its whole time. */
  hold: (held: boolean) => void;
}

interface Shown {
  message: Message;
  kind: ToastKind;
}

/** The window's one toast: the latest message replaces the one before. */
export function useToast(): Toast {
  const { value, set, hold, clear, clearIf } = useExpiringValue<Shown | null>(null, infoToastMs);
  const show = useCallback((message: Message) => set({ message, kind: 'error' }, false), [set]);
  const inform = useCallback((message: Message) => set({ message, kind: 'info' }, true), [set]);
  const dismiss = useCallback(
    (message: Message) => clearIf((shown) => shown !== null && shown.message === message),
    [clearIf],
  );
  return {
    message: value?.message ?? null,
    kind: value?.kind ?? 'error',
    show,
    inform,
    close: clear,
    dismiss,
    hold,
  };
}
