import type { ComponentChildren } from 'preact';
import { useId, useState } from 'preact/hooks';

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
   * Keep the error box's room while there is no error: for a control the user types into, so that
   * an error appearing mid-word does not push down the fields below, under the mouse.
   */
  keepErrorRoom?: boolean;
  children: ComponentChildren;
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
  keepErrorRoom = false,
  children,
}: FieldFrameProps) {
  const [helpOpen, setHelpOpen] = useState(false);
  const controlId = useId();
  const labelId = `${controlId}-label`;
  let classes = 'field';
  if (!enabled) classes += ' field-disabled';
  if (error) classes += ' field-error';

  return (
    <div class={classes} data-setting={name}>
      <div class="field-label-row">
        <label id={labelId} for={controlId}>
          {label}
        </label>
        <button
          type="button"
          class="help-btn"
          aria-label={`Help for ${label}`}
          aria-expanded={helpOpen}
          onClick={() => setHelpOpen((open) => !open)}
        >
          ?
        </button>
      </div>
      {/* A label cannot name the controls inside a wrapper; the group takes the caption instead. */}
      <div class="field-control" id={controlId} role="group" aria-labelledby={labelId}>
        {children}
      </div>
      <p class="field-l1">{l1}</p>
      {helpOpen && <p class="field-l3">{l3}</p>}
      {!enabled && disabledReason && <p class="field-l4">{disabledReason}</p>}
      {enabled && info && <p class="field-info">{info}</p>}
      {error && <p class="field-err">{error}</p>}
      {/* An invisible one-line box styled as the error box, so that it is exactly as tall. */}
      {!error && keepErrorRoom && (
        <p class="field-err-room" aria-hidden="true">
          {'\u00a0'}
        </p>
      )}
    </div>
  );
}
