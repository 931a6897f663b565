import { ModalFrame } from './ModalFrame';

interface StepsDialogProps {
  title: string;
  lead?: string;
  steps: readonly string[];
  closeText: string;
  onClose: () => void;
}

/** A dialog that tells the user numbered steps and closes through its one button. */
export function StepsDialog({ title, lead, steps, closeText, onClose }: StepsDialogProps) {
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
        <button type="button" class="primary" onClick={onClose}>
          {closeText}
        </button>
      </div>
    </ModalFrame>
  );
}
