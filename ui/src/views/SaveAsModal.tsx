import { useId, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { trimText } from '../model';
import { nameExists } from '../texts/profileTexts';
import { ModalFrame } from './ModalFrame';
import { useTexts } from './textsContext';
import { useTranslator } from './translatorContext';

interface SaveAsModalProps {
  open: boolean;
  initialName?: string;
  /** The heading; Save As… when absent. */
  title?: string;
  /** The confirmation's text; Save when absent. */
  confirmText?: string;
  /** The name of the listed profile that `name` clashes with, if any. */
  existing?: (name: string) => string | undefined;
  /**
   * Saves over the profile of a clashing name. Without it a clashing name cannot be confirmed;
   * with it the confirmation becomes Replace and Keep both.
   */
  onReplace?: (name: string) => void;
  /** Whether the profile `name` clashes with may be saved over; every one when absent. */
  replaceable?: (name: string) => boolean;
  onCancel: () => void;
  /**
   * Called with the trimmed name, never with an empty one; for a clashing name only through
   * Keep both.
   */
  onConfirm: (name: string) => void;
}

/** Asks for the display name of a profile: a new one (Save As…), or a new name for one (Rename). */
export function SaveAsModal({
  open,
  initialName: givenName,
  title,
  confirmText,
  existing,
  onReplace,
  replaceable = () => true,
  onCancel,
  onConfirm,
}: SaveAsModalProps) {
  const texts = useTexts();
  const tr = useTranslator();
  const initialName = givenName ?? tr.t('My profile');
  const heading = title ?? texts.saveAs;
  const confirmLabel = confirmText ?? texts.save;
  const [name, setName] = useState(initialName);
  const input = useRef<HTMLInputElement>(null);
  const id = useId();
  const headingId = `${id}-title`;
  const promptId = `${id}-prompt`;
  const clashId = `${id}-clash`;

  // Every opening starts again from the initial name, not from what was typed last time, with the
  // name selected so that typing replaces it. The box gets the name at once: a value set at the
  // redraw would drop the selection.
  useLayoutEffect(() => {
    if (!open) return;
    setName(initialName);
    const box = input.current;
    if (!box) return;
    box.value = initialName;
    box.focus();
    box.select();
  }, [open]);

  if (!open) return null;
  const trimmed = trimText(name);
  const clash = trimmed === '' ? undefined : existing?.(trimmed);
  // Keep both needs a Replace to stand beside; a clash with what cannot be replaced stops the name.
  const canReplace = clash !== undefined && onReplace !== undefined && replaceable(trimmed);
  const canConfirm = trimmed !== '' && (clash === undefined || canReplace);
  const confirm = () => {
    if (trimmed !== '' && clash === undefined) onConfirm(trimmed);
  };

  return (
    <ModalFrame labelledBy={headingId} onEscape={onCancel}>
      <h2 id={headingId}>{heading}</h2>
      <p id={promptId} class="modal-lead">
        {texts.saveNamePrompt}
      </p>
      <input
        ref={input}
        class="modal-input"
        type="text"
        aria-labelledby={promptId}
        aria-describedby={clashId}
        data-autofocus
        value={name}
        onInput={(event) => setName(event.currentTarget.value)}
        onKeyDown={(event) => {
          // A clashing name waits for Replace or Keep both: Enter alone must not pick one.
          if (event.key === 'Enter') confirm();
        }}
      />
      {/* Always there, so that the warning is announced when it appears. */}
      <p id={clashId} class="name-clash" aria-live="polite">
        {clash === undefined ? '' : nameExists(clash, tr)}
      </p>
      <div class="modal-actions">
        <button type="button" class="secondary" onClick={onCancel}>
          {texts.cancel}
        </button>
        {canReplace ? (
          <>
            <button type="button" class="secondary" onClick={() => onConfirm(trimmed)}>
              {texts.keepBoth}
            </button>
            <button type="button" class="primary" onClick={() => onReplace(trimmed)}>
              {texts.replace}
            </button>
          </>
        ) : (
          <button type="button" class="primary" disabled={!canConfirm} onClick={confirm}>
            {confirmLabel}
          </button>
        )}
      </div>
    </ModalFrame>
  );
}
