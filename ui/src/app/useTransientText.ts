import { useCallback, useEffect, useRef, useState } from 'preact/hooks';

export interface ExpiringValue<T> {
  value: T;
  /**
   * Shows `next`. One that `expires` goes back to the empty value `durationMs` later; setting again
   * restarts the time, and one that does not expire stops it.
   */
  set: (next: T, expires: boolean) => void;
  /**
   * While held (the user is reading it: the pointer is over it or the focus in it) nothing expires;
   * once let go, an expiring value gets its whole time again.
   */
  hold: (held: boolean) => void;
  /** Back to the empty value at once. */
  clear: () => void;
  /** Back to the empty value at once if the value shown passes `test`; else nothing changes. */
  clearIf: (test: (shown: T) => boolean) => void;
}

/** A value that may go back to `empty` by itself; nothing stays scheduled once the page is gone. */
export function useExpiringValue<T>(empty: T, durationMs: number): ExpiringValue<T> {
  const [value, setValue] = useState(empty);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  // The shown value expires, but has not yet.
  const expiring = useRef(false);
  const held = useRef(false);
  // The first empty value stays the empty one, as a constant would.
  const emptyValue = useRef(empty);
  useEffect(() => () => clearTimeout(timer.current), []);

  const schedule = useCallback(() => {
    clearTimeout(timer.current);
    if (!expiring.current || held.current) return;
    timer.current = setTimeout(() => {
      expiring.current = false;
      setValue(emptyValue.current);
    }, durationMs);
  }, [durationMs]);
  const set = useCallback(
    (next: T, expires: boolean) => {
      expiring.current = expires;
      setValue(next);
      schedule();
    },
    [schedule],
  );
  const hold = useCallback(
    (next: boolean) => {
      if (held.current === next) return;
      held.current = next;
      schedule();
    },
    [schedule],
  );
  const clear = useCallback(() => {
    expiring.current = false;
    clearTimeout(timer.current);
    setValue(emptyValue.current);
  }, []);
  const clearIf = useCallback((test: (shown: T) => boolean) => {
    setValue((shown) => (test(shown) ? emptyValue.current : shown));
  }, []);
  return { value, set, hold, clear, clearIf };
}

/**
 * A text that clears itself `durationMs` after it was last set: for short confirmations that need
 * no Close button. Setting it again restarts the time; nothing stays scheduled once the page is gone.
 */
export function useTransientText(durationMs: number): [string, (text: string) => void] {
  const { value, set } = useExpiringValue('', durationMs);
  const show = useCallback((next: string) => set(next, true), [set]);
  return [value, show];
}
