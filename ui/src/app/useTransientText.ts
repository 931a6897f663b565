import { useCallback, useEffect, useRef, useState } from 'preact/hooks';

/**
 * A text that clears itself `durationMs` after it was last set: for short confirmations that need
 * no Close button. Setting it again restarts the time; nothing stays scheduled once the page is gone.
 */
export function useTransientText(durationMs: number): [string, (text: string) => void] {
  const [text, setText] = useState('');
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const show = useCallback(
    (next: string) => {
      clearTimeout(timer.current);
      setText(next);
      timer.current = setTimeout(() => setText(''), durationMs);
    },
    [durationMs],
  );
  return [text, show];
}
