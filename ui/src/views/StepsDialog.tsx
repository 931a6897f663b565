import { useId } from 'preact/hooks';
import { ModalFrame } from './ModalFrame';
import { WithProductName } from './WithProductName';

interface StepsDialogProps {
  title: string;
  lead?: string;
  /** A line between the lead and the steps. */
  note?: string;
  steps: readonly string[];
  closeText: string;
  onClose: () => void;
  /** Where the focus goes when the dialog closes; see ModalFrame. */
  returnFocusTo?: HTMLElement | null;
  /** A second action beside Close, shown busy (and disabled) while it runs. */
  action?: { text: string; busyText: string; busy: boolean; onAction: () => void };
}

/** A dialog that tells the user numbered steps and closes through its one button or Escape. */
export function StepsDialog({
  title,
  lead,
  note,
  steps,
  closeText,
  onClose,
  returnFocusTo,
  action,
}: StepsDialogProps) {
  const headingId = useId();
  return (
    <ModalFrame labelledBy={headingId} onEscape={onClose} returnFocusTo={returnFocusTo}>
      <h2 id={headingId}>
        <WithProductName text={title} />
      </h2>
      {lead !== undefined && (
        <p class="modal-lead">
          <WithProductName text={lead} />
        </p>
      )}
      {note !== undefined && (
        <p class="modal-note">
          <WithProductName text={note} />
        </p>
      )}
      <ol>
        {steps.map((step) => (
          <li key={step}>
            <WithProductName text={step} />
          </li>
        ))}
      </ol>
      <div class="modal-actions">
        {/* Close comes first: it keeps the focus that the dialog gives its first control. */}
        <button type="button" class="primary" onClick={onClose}>
          {closeText}
        </button>
        {action && (
          <button
            type="button"
            class="secondary"
            disabled={action.busy}
            aria-busy={action.busy}
            onClick={action.onAction}
          >
            {action.busy ? action.busyText : action.text}
          </button>
        )}
      </div>
    </ModalFrame>
  );
}
