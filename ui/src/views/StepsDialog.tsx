import { ModalFrame } from './ModalFrame';

interface StepsDialogProps {
  title: string;
  lead?: string;
  steps: readonly string[];
  closeText: string;
  onClose: () => void;
  /** A second action beside Close, shown busy (and disabled) while it runs. */
  action?: { text: string; busyText: string; busy: boolean; onAction: () => void };
}

/** A dialog that tells the user numbered steps and closes through its one button. */
export function StepsDialog({ title, lead, steps, closeText, onClose, action }: StepsDialogProps) {
  return (
    <ModalFrame>
      <h2>{title}</h2>
      {lead !== undefined && <p class="modal-lead">{lead}</p>}
      <ol>
        {steps.map((step) => (
          <li key={step}>{step}</li>
        ))}
      </ol>
      <div class="modal-actions">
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
        <button type="button" class="primary" onClick={onClose}>
          {closeText}
        </button>
      </div>
    </ModalFrame>
  );
}
