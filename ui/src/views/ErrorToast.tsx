import type { UiTexts } from '../texts/uiTexts';

interface ErrorToastProps {
  message: string;
  copy: UiTexts;
  onClose: () => void;
}

/** One message at a time; it stays until closed or replaced. */
export function ErrorToast({ message, copy, onClose }: ErrorToastProps) {
  return (
    <div class="toast-error" role="status">
      {message}
      <button type="button" class="secondary" style={{ marginLeft: '8px' }} onClick={onClose}>
        {copy.close}
      </button>
    </div>
  );
}
