import type { UiTexts } from '../texts/uiTexts';

interface ErrorToastProps {
  message: string;
  texts: UiTexts;
  onClose: () => void;
}

/** One message at a time; it stays until closed or replaced. */
export function ErrorToast({ message, texts, onClose }: ErrorToastProps) {
  return (
    <div class="toast-error" role="status">
      {message}
      <button type="button" class="secondary" style={{ marginLeft: '8px' }} onClick={onClose}>
        {texts.close}
      </button>
    </div>
  );
}
