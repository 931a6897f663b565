import { useId, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { trimText } from '../model';
import type { UiTexts } from '../texts/uiTexts';
import { ModalFrame } from './ModalFrame';

interface SaveAsModalProps {
  open: boolean;
  texts: UiTexts;
  initialName?: string;
  onCancel: () => void;
  /** Called with the trimmed name, never with an empty one. */
  onConfirm: (name: string) => void;
}

/** Asks for the display name of a new profile. */
export function SaveAsModal({
  open,
  texts,
  initialName = 'My profile',
  onCancel,
  onConfirm,
}: SaveAsModalProps) {
  const [name, setName] = useState(initialName);
  const input = useRef<HTMLInputElement>(null);
  const id = useId();
  const headingId = `${id}-title`;
  const promptId = `${id}-prompt`;

  // Every opening starts again from the initial name, not from what was typed last time.
  useLayoutEffect(() => {
    if (!open) return;
    setName(initialName);
    input.current?.focus();
  }, [open]);

  if (!open) return null;
  const trimmed = trimText(name);
  const confirm = () => {
    if (trimmed !== '') onConfirm(trimmed);
  };

  return (
    <ModalFrame labelledBy={headingId} onEscape={onCancel}>
      <h2 id={headingId}>{texts.saveAs}</h2>
      <p id={promptId} class="modal-lead">
        {texts.saveNamePrompt}
      </p>
      <input
        ref={input}
        class="modal-input"
        type="text"
        aria-labelledby={promptId}
        data-autofocus
        value={name}
        onInput={(event) => setName(event.currentTarget.value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter') confirm();
        }}
      />
      <div class="modal-actions">
        <button type="button" class="secondary" onClick={onCancel}>
          {texts.cancel}
        </button>
        <button type="button" class="primary" disabled={trimmed === ''} onClick={confirm}>
          {texts.save}
        </button>
      </div>
    </ModalFrame>
  );
}
