import type { UiTexts } from '../texts/uiTexts';
import { nextStepsList } from '../texts/uiTexts';
import { StepsDialog } from './StepsDialog';

interface SuccessModalProps {
  open: boolean;
  texts: UiTexts;
  onClose: () => void;
  /** The button that started the write: the focus goes back there, not to whatever it passed through. */
  returnFocusTo?: HTMLElement | null;
}

/** Shown after a write: what the user must do next for the logger to take the settings. */
export function SuccessModal({ open, texts, onClose, returnFocusTo }: SuccessModalProps) {
  if (!open) return null;
  return (
    <StepsDialog
      title={texts.successTitle}
      lead={texts.nextSteps}
      steps={nextStepsList}
      closeText={texts.close}
      onClose={onClose}
      returnFocusTo={returnFocusTo}
    />
  );
}
