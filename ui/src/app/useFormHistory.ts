import { useEffect, useRef, useState } from 'preact/hooks';
import { settingKeys, type ConfigModel, type SettingKey } from '../model';
import type { OpenDialogs } from '../views/openDialogs';
import { useLatest } from './useLatest';
import { commandOfPress } from '../menuKeys';

/** Undo and redo of the form's edits since the profile was opened or saved, and Revert to saved. */
export interface FormHistory {
  undo: () => void;
  redo: () => void;
  /** Back to the settings last opened or saved; itself a step that Undo takes back. */
  revert: () => void;
  canUndo: boolean;
  canRedo: boolean;
  /** The form holds settings other than the saved ones. */
  canRevert: boolean;
}

/** What the settings hook tells the history. */
export interface FormHistoryRecorder extends FormHistory {
  /**
   * One change of the form from `before`. A change typed into the same box as the one before adds
   * to that step; a choice, another field or a settled box starts a new one.
   */
  record: (before: ConfigModel, key: SettingKey | null, typed: boolean) => void;
  /** The box being typed into lost the focus: the next change is a step of its own. */
  settle: () => void;
  /** The form now holds the stored settings `saved`: no step before or after them. */
  reset: (saved: ConfigModel) => void;
}

export function sameSettings(a: ConfigModel, b: ConfigModel): boolean {
  return settingKeys.every((key) => a[key] === b[key]);
}

interface Steps {
  past: ConfigModel[];
  future: ConfigModel[];
  /** The field whose typing the newest step collects, while it does. */
  typing: SettingKey | null;
  saved: ConfigModel;
}

/**
 * The history of the form's settings. `latest` gives the settings on screen, `show` puts settings
 * there with whether they differ from the saved ones.
 */
export function useFormHistory(
  initial: ConfigModel,
  latest: () => ConfigModel,
  show: (model: ConfigModel, dirty: boolean) => void,
): FormHistoryRecorder {
  // Held in a ref so that quick steps build on each other between a change and its redraw.
  const steps = useRef<Steps>({ past: [], future: [], typing: null, saved: initial });
  const [, redraw] = useState(0);
  const changed = () => redraw((count) => count + 1);

  const move = (from: ConfigModel[], to: ConfigModel[]) => {
    const target = from.pop();
    if (target === undefined) return;
    to.push(latest());
    steps.current.typing = null;
    show(target, !sameSettings(target, steps.current.saved));
    changed();
  };
  const { past, future, saved } = steps.current;
  const current = latest();

  return {
    canUndo: past.length > 0,
    canRedo: future.length > 0,
    canRevert: !sameSettings(current, saved),
    undo: () => move(steps.current.past, steps.current.future),
    redo: () => move(steps.current.future, steps.current.past),
    revert: () => {
      const now = steps.current;
      if (sameSettings(latest(), now.saved)) return;
      now.past.push(latest());
      now.future = [];
      now.typing = null;
      show(now.saved, false);
      changed();
    },
    record: (before, key, typed) => {
      const now = steps.current;
      if (sameSettings(before, latest())) return;
      const joins = typed && key !== null && now.typing === key && now.past.length > 0;
      if (!joins) now.past.push(before);
      now.future = [];
      now.typing = typed ? key : null;
      changed();
    },
    settle: () => {
      steps.current.typing = null;
    },
    reset: (next) => {
      steps.current = { past: [], future: [], typing: null, saved: next };
      changed();
    },
  };
}

const historyCommands = ['undo', 'redo'] as const;

/** Whether a key press is an undo or a redo: Ctrl+Z, Ctrl+Shift+Z or Ctrl+Y (Cmd on a Mac). */
export function historyKey(event: KeyboardEvent): 'undo' | 'redo' | null {
  return commandOfPress(event, historyCommands, 'controlOrCommand');
}

/** A text box outside the form keeps its own undo (a profile name, a filter). */
function isOtherTextBox(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.closest('.config-form')) return false;
  return target instanceof HTMLTextAreaElement || target instanceof HTMLInputElement;
}

/**
 * Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y in the page undo and redo the form's edits, in place of a text
 * box's own undo, which would take back letters without the form knowing. While a dialog is open they
 * are the dialog's; a text box outside the form keeps its own.
 */
export function useFormHistoryKeys(history: FormHistory, dialogs: OpenDialogs): void {
  const latestHistory = useRef(history);
  latestHistory.current = history;
  const latestDialogs = useLatest(dialogs);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented) return;
      const action = historyKey(event);
      if (action === null) return;
      if (latestDialogs.current.anyOpen.value || isOtherTextBox(event.target)) return;
      event.preventDefault();
      if (action === 'undo') latestHistory.current.undo();
      else latestHistory.current.redo();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, []);
}
