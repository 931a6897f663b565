import type { UiTexts } from '../texts/uiTexts';
import { StepsDialog } from './StepsDialog';

interface HowToApplyModalProps {
  open: boolean;
  texts: UiTexts;
  onClose: () => void;
}

/** How settings get from this tool into the logger. */
export function HowToApplyModal({ open, texts, onClose }: HowToApplyModalProps) {
  if (!open) return null;
  return (
    <StepsDialog
      title={texts.howToApply}
      steps={texts.aboutApply}
      closeText={texts.close}
      onClose={onClose}
    />
  );
}
