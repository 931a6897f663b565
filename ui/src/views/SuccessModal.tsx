import { nextStepsList } from '../texts/uiTexts';
import { StepsDialog } from './StepsDialog';
import { useTexts } from './textsContext';
import { useTranslator } from './translatorContext';

interface SuccessModalProps {
  open: boolean;
  onClose: () => void;
  /** The button that started the write: the focus goes back there, not to whatever it passed through. */
  returnFocusTo?: HTMLElement | null;
  /** Ejecting the drive is the safe way to take the first step: unplugging it. */
  ejecting?: boolean;
  onEject?: () => void;
}

/** Shown after a write: what the user must do next for the logger to take the settings. */
export function SuccessModal({
  open,
  onClose,
  returnFocusTo,
  ejecting = false,
  onEject,
}: SuccessModalProps) {
  const texts = useTexts();
  const tr = useTranslator();
  if (!open) return null;
  return (
    <StepsDialog
      title={texts.successTitle}
      lead={texts.nextSteps}
      // The steps begin with unplugging; where the dialog offers Eject, it comes before that.
      note={onEject ? texts.ejectFirst : undefined}
      steps={nextStepsList.map((step) => tr.known(step))}
      closeText={texts.close}
      onClose={onClose}
      returnFocusTo={returnFocusTo}
      action={
        onEject && {
          text: texts.eject,
          busyText: texts.ejecting,
          busy: ejecting,
          onAction: onEject,
        }
      }
    />
  );
}
