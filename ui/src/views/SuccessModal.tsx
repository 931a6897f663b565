import type { UiTexts } from '../texts/uiTexts';
import { nextStepsList } from '../texts/uiTexts';
import { ModalFrame } from './ModalFrame';

interface SuccessModalProps {
  open: boolean;
  copy: UiTexts;
  onClose: () => void;
}

/** Shown after a write: what the user must do next for the logger to take the settings. */
export function SuccessModal({ open, copy, onClose }: SuccessModalProps) {
  if (!open) return null;
  return (
    <ModalFrame>
      <h2>{copy.successTitle}</h2>
      <p class="modal-lead">{copy.nextSteps}</p>
      <ol>
        {nextStepsList.map((step) => (
          <li key={step}>{step}</li>
        ))}
      </ol>
      <div class="modal-actions">
        <button type="button" class="primary" onClick={onClose}>
          {copy.close}
        </button>
      </div>
    </ModalFrame>
  );
}
