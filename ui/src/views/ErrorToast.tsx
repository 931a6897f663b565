import type { UiTexts } from '../texts/uiTexts';

interface ErrorToastProps {
  /** The message to show, a list one line per entry (the warnings of a file); null shows nothing. */
  message: string | readonly string[] | null;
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
          {typeof message === 'string' ? (
            message
          ) : (
            <ul class="toast-lines">
              {message.map((line, index) => (
                <li key={index}>{line}</li>
              ))}
            </ul>
          )}
          <button type="button" class="secondary" style={{ marginLeft: '8px' }} onClick={onClose}>
            {texts.close}
          </button>
        </div>
      )}
    </div>
  );
}
