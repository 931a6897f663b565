import type { UiTexts } from '../texts/uiTexts';
import { ModalFrame } from './ModalFrame';

interface HowToApplyModalProps {
  open: boolean;
  copy: UiTexts;
  onClose: () => void;
}

export function HowToApplyModal({ open, copy, onClose }: HowToApplyModalProps) {
  if (!open) return null;
  return (
    <ModalFrame>
      <h2>{copy.howToApply}</h2>
      <ol>
        {copy.aboutApply.map((line) => (
          <li key={line}>{line}</li>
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
