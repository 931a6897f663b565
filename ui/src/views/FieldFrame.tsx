import type { ComponentChildren } from 'preact';
import { useId, useState } from 'preact/hooks';
import { WithProductName } from './WithProductName';
import { useTranslator } from './translatorContext';

/** What the field's control carries so that the caption names it and its boxes describe it. */
export interface FieldControlProps {
  id: string;
  'aria-describedby': string;
  'aria-invalid'?: true;
}

interface FieldFrameProps {
  /** The setting's key, so that the page can find the field again. */
  name?: string;
  label: string;
  l1: string;
  l3: string;
  enabled: boolean;
  disabledReason?: string;
  error?: string;
  info?: string;
  /**
   * Whether the control has several parts (the speed mask): the caption then names their group, and
   * each part keeps its own name.
   */
  grouped?: boolean;
  /**
   * Keep the error box's room while the control has the focus and there is no error: for a control
   * the user types into, so that an error appearing mid-word does not push down the fields below,
   * under the mouse. Without the focus the room would only be an empty gap.
   */
  keepErrorRoom?: boolean;
  /** Draws the control with the props it must carry. */
  children: (control: FieldControlProps) => ComponentChildren;
}

/** One setting: caption, help toggle, control, and the boxes that explain its state. */
export function FieldFrame({
  name,
  label,
  l1,
  l3,
  enabled,
  disabledReason,
  error,
  info,
  grouped = false,
  keepErrorRoom = false,
  children,
}: FieldFrameProps) {
  const tr = useTranslator();
  const [helpOpen, setHelpOpen] = useState(false);
  const [editing, setEditing] = useState(false);
  const controlId = useId();
  const boxId = (box: string) => `${controlId}-${box}`;
  const labelId = boxId('label');
  let classes = 'field';
  if (!enabled) classes += ' field-disabled';
  if (error) classes += ' field-error';

  const showReason = !enabled && !!disabledReason;
  const showInfo = enabled && !!info;
  // The error first: it is what the user must act on.
  const describedBy = [
    error && boxId('err'),
    boxId('l1'),
    helpOpen && boxId('l3'),
    showReason && boxId('l4'),
    showInfo && boxId('info'),
  ]
    .filter(Boolean)
    .join(' ');
  const control: FieldControlProps = { id: controlId, 'aria-describedby': describedBy };
  if (error) control['aria-invalid'] = true;

  return (
    <div class={classes} data-setting={name}>
      <div class="field-label-row">
        <label id={labelId} for={controlId}>
          {label}
        </label>
        <button
          type="button"
          class="help-btn"
          // Translators: {label} is the setting's caption.
          aria-label={tr.t('Help for {label}', { label })}
          aria-expanded={helpOpen}
          aria-controls={helpOpen ? boxId('l3') : undefined}
          onClick={() => setHelpOpen((open) => !open)}
        >
          ?
        </button>
        {/* Beside the caption: the note comes from a choice in another field, and in a box of its
            own below the control it would push that field down just after the choice. */}
        {showInfo && (
          <p class="field-info" id={boxId('info')}>
            <WithProductName text={info ?? ''} />
          </p>
        )}
      </div>
      <div
        class="field-control"
        role={grouped ? 'group' : undefined}
        aria-labelledby={grouped ? labelId : undefined}
        onFocusIn={() => setEditing(true)}
        onFocusOut={(event) => {
          // Moving between the parts of a grouped control keeps the room.
          const next = event.relatedTarget;
          if (!(next instanceof Node && event.currentTarget.contains(next))) setEditing(false);
        }}
      >
        {children(control)}
      </div>
      <p class="field-l1" id={boxId('l1')}>
        <WithProductName text={l1} />
      </p>
      {helpOpen && (
        <p class="field-l3" id={boxId('l3')}>
          <WithProductName text={l3} />
        </p>
      )}
      {showReason && (
        <p class="field-l4" id={boxId('l4')}>
          <WithProductName text={disabledReason ?? ''} />
        </p>
      )}
      {/* An alert, so that a screen reader says a new error as soon as it shows. */}
      {error && (
        <p class="field-err" id={boxId('err')} role="alert">
          <WithProductName text={error ?? ''} />
        </p>
      )}
      {/* An invisible one-line box styled as the error box, so that it is exactly as tall. */}
      {!error && keepErrorRoom && editing && (
        <p class="field-err-room" aria-hidden="true">
          {'\u00a0'}
        </p>
      )}
    </div>
  );
}
