import type { UiTexts } from '../texts/uiTexts';
import { nextStepsList } from '../texts/uiTexts';
import { StepsDialog } from './StepsDialog';

interface SuccessModalProps {
  open: boolean;
  texts: UiTexts;
  onClose: () => void;
}

/** Shown after a write: what the user must do next for the logger to take the settings. */
export function SuccessModal({ open, texts, onClose }: SuccessModalProps) {
  if (!open) return null;
  return (
    <StepsDialog
      title={texts.successTitle}
      lead={texts.nextSteps}
      steps={nextStepsList}
      closeText={texts.close}
      onClose={onClose}
    />
  );
}
