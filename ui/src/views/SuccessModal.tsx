import type { UiTexts } from '../texts/uiTexts';
import { nextStepsList } from '../texts/uiTexts';
import { StepsDialog } from './StepsDialog';

interface SuccessModalProps {
  open: boolean;
  copy: UiTexts;
  onClose: () => void;
}

/** Shown after a write: what the user must do next for the logger to take the settings. */
export function SuccessModal({ open, copy, onClose }: SuccessModalProps) {
  if (!open) return null;
  return (
    <StepsDialog
      title={copy.successTitle}
      lead={copy.nextSteps}
      steps={nextStepsList}
      closeText={copy.close}
      onClose={onClose}
    />
  );
}
