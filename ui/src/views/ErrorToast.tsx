import type { UiTexts } from '../texts/uiTexts';

interface ErrorToastProps {
  /** The message to show; null shows nothing. */
  message: string | null;
  texts: UiTexts;
  onClose: () => void;
}

/**
 * One message at a time; it stays until closed or replaced. The live region around it is always
 * there, so a screen reader says each new message as it arrives.
 */
export function ErrorToast({ message, texts, onClose }: ErrorToastProps) {
  return (
    <div class="toast-region" role="status">
      {message !== null && (
        <div class="toast-error">
          {message}
          <button type="button" class="secondary" style={{ marginLeft: '8px' }} onClick={onClose}>
            {texts.close}
          </button>
        </div>
      )}
    </div>
  );
}
