import { StepsDialog } from './StepsDialog';
import { useTexts } from './textsContext';

interface HowToApplyModalProps {
  open: boolean;
  onClose: () => void;
}

/** How settings get from this tool into the logger. */
export function HowToApplyModal({ open, onClose }: HowToApplyModalProps) {
  const texts = useTexts();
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
