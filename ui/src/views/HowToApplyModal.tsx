import type { UiTexts } from '../texts/uiTexts';
import { StepsDialog } from './StepsDialog';

interface HowToApplyModalProps {
  open: boolean;
  copy: UiTexts;
  onClose: () => void;
}

/** How settings get from this tool into the logger. */
export function HowToApplyModal({ open, copy, onClose }: HowToApplyModalProps) {
  if (!open) return null;
  return (
    <StepsDialog
      title={copy.howToApply}
      steps={copy.aboutApply}
      closeText={copy.close}
      onClose={onClose}
    />
  );
}
