import { useEffect, useRef } from 'preact/hooks';
import { WithProductName } from './WithProductName';
import { useTexts } from './textsContext';

interface ErrorToastProps {
  /** The message to show, a list one line per entry (the warnings of a file); null shows nothing. */
  message: string | readonly string[] | null;
  /** An informing toast closes by itself; an error stays until closed. */
  kind?: 'error' | 'info';
  onClose: () => void;
  /** Whether the user is reading the toast: the pointer is over it or the focus is in it. */
  onHold?: (held: boolean) => void;
}

interface ToastBoxProps {
  message: string | readonly string[];
  kind: 'error' | 'info';
  closeText: string;
  onClose: () => void;
  onHold: (held: boolean) => void;
}

function ToastBox({ message, kind, closeText, onClose, onHold }: ToastBoxProps) {
  const hovered = useRef(false);
  const focused = useRef(false);
  const report = useRef(onHold);
  report.current = onHold;
  const tell = () => report.current(hovered.current || focused.current);
  // A box taken away under the pointer or with the focus in it says no more when it goes.
  useEffect(() => () => report.current(false), []);
  return (
    <div
      // The design's box for every toast; the second class marks one that closes by itself.
      class={kind === 'info' ? 'toast-error toast-info' : 'toast-error'}
      onMouseEnter={() => {
        hovered.current = true;
        tell();
      }}
      onMouseLeave={() => {
        hovered.current = false;
        tell();
      }}
      onFocusIn={() => {
        focused.current = true;
        tell();
      }}
      onFocusOut={(event) => {
        const next = event.relatedTarget;
        focused.current = next instanceof Node && event.currentTarget.contains(next);
        tell();
      }}
    >
      {typeof message === 'string' ? (
        <span class="toast-message">
          <WithProductName text={message} />
        </span>
      ) : (
        <ul class="toast-lines">
          {message.map((line, index) => (
            <li key={index}>
              <WithProductName text={line} />
            </li>
          ))}
        </ul>
      )}
      <button type="button" class="secondary" style={{ marginLeft: '8px' }} onClick={onClose}>
        {closeText}
      </button>
    </div>
  );
}

/**
 * One message at a time; an error stays until closed or replaced, a note that only informs goes by
 * itself. The live region around it is always there, so a screen reader says each new message as it
 * arrives.
 */
export function ErrorToast({ message, kind = 'error', onClose, onHold }: ErrorToastProps) {
  const texts = useTexts();
  return (
    <div class="toast-region" role="status">
      {message !== null && (
        <ToastBox
          message={message}
          kind={kind}
          closeText={texts.close}
          onClose={onClose}
          onHold={onHold ?? (() => {})}
        />
      )}
    </div>
  );
}
