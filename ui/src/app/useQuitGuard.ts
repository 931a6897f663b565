import { quitWhileCopying, type UiTexts } from '../texts/uiTexts';
import { useCloseGuard } from './useCloseGuard';
import type { Ask } from './useQuestion';
import { useTranslator } from '../views/translatorContext';

export interface QuitGuardInput {
  /** A write to a logger is under way. */
  writeUnderWay: () => boolean;
  /** A copy of recordings is under way: quitting stops it. */
  copyUnderWay?: () => boolean;
  /** Whether the form's settings may be dropped: the unsaved-changes question where needed. */
  settleUnsaved: () => Promise<boolean>;
  ask: Ask;
  texts: UiTexts;
}

/**
 * What the window asks before it closes. Quitting during a copy of recordings stops it; quitting during
 * a write would cut it off before its receipt is kept, or leave the loggers after this one unwritten;
 * then come the form's unsaved changes.
 */
export function useQuitGuard({
  writeUnderWay,
  copyUnderWay,
  settleUnsaved,
  ask,
  texts,
}: QuitGuardInput): void {
  const tr = useTranslator();
  // Quit anyway, or wait for what is under way: waiting is the default, and what Escape answers.
  const quitAnyway = async (message: string) =>
    (await ask({
      message,
      answers: [
        { answer: 'quit', text: texts.quitAnyway, kind: 'danger' },
        { answer: 'wait', text: texts.wait, kind: 'primary' },
      ],
      cancel: 'wait',
      focus: 'wait',
    })) === 'quit';
  useCloseGuard(async () => {
    if (copyUnderWay?.() && !(await quitAnyway(tr.known(quitWhileCopying)))) return false;
    if (writeUnderWay() && !(await quitAnyway(texts.quitWhileWriting))) return false;
    return settleUnsaved();
  });
}
