import type { ComponentChildren } from 'preact';

interface ModalFrameProps {
  children: ComponentChildren;
}

/**
 * The backdrop over the whole window and the dialog box centred on it. Clicks on the backdrop do
 * nothing: each dialog closes through its own buttons.
 */
export function ModalFrame({ children }: ModalFrameProps) {
  return (
    <div class="modal-backdrop">
      <div class="modal" role="dialog" aria-modal="true">
        {children}
      </div>
    </div>
  );
}
