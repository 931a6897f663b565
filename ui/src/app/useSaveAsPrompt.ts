import { useRef, useState } from 'preact/hooks';

export interface SaveAsPrompt {
  isOpen: boolean;
  /** Opens the name prompt; resolves to whether a profile was saved through it. */
  request: () => Promise<boolean>;
  /** Takes the prompt off the screen; the workflow waiting for it waits on until `finish`. */
  close: () => void;
  /** Tells the workflow waiting for the prompt how it ended. */
  finish: (saved: boolean) => void;
}

/**
 * The name prompt of Save As, and the workflow waiting for it: the Save of the unsaved-changes question
 * goes on only once the prompt saved. A second request ends the first as not saved.
 */
export function useSaveAsPrompt(): SaveAsPrompt {
  const [isOpen, setOpen] = useState(false);
  const waiting = useRef<((saved: boolean) => void) | null>(null);
  const finish = (saved: boolean) => {
    const done = waiting.current;
    waiting.current = null;
    done?.(saved);
  };
  return {
    isOpen,
    request: () => {
      setOpen(true);
      return new Promise((resolve) => {
        waiting.current?.(false);
        waiting.current = resolve;
      });
    },
    close: () => setOpen(false),
    finish,
  };
}
