import { useEffect } from 'preact/hooks';
import { useLatest } from './useLatest';

declare global {
  interface Window {
    /**
     * Asks the unsaved-changes question when there are unsaved edits, and resolves to whether the
     * window may close: true after Discard or a successful Save, false after Cancel. The shell calls
     * it before it closes the window.
     */
    __VELTRANA_CONFIRM_CLOSE__?: () => Promise<boolean>;
  }
}

/**
 * Answers the shell's question before the window closes with `mayClose` of the latest render, for as
 * long as the page is there.
 */
export function useCloseGuard(mayClose: () => Promise<boolean>): void {
  const latest = useLatest(mayClose);
  useEffect(() => {
    window.__VELTRANA_CONFIRM_CLOSE__ = () => latest.current();
    return () => {
      delete window.__VELTRANA_CONFIRM_CLOSE__;
    };
  }, [latest]);
}
