import { useRef } from 'preact/hooks';

/**
 * A ref that always holds the value of the latest render: for a callback that a long-lived effect or
 * a window function calls, so that it acts on the current state without restarting the effect.
 */
export function useLatest<T>(value: T): { readonly current: T } {
  const latest = useRef(value);
  latest.current = value;
  return latest;
}
