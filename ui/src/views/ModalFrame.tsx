import type { ComponentChildren, JSX } from 'preact';
import { useContext, useEffect, useLayoutEffect, useRef } from 'preact/hooks';
import { OpenDialogsContext } from './openDialogs';

interface ModalFrameProps {
  /** The id of the element that names the dialog (its heading, or its message when it has none). */
  labelledBy: string;
  /** The id of the element that says what the dialog is about, beyond its name. */
  describedBy?: string;
  /** `alertdialog` for a question that stops the workflow until it is answered. */
  role?: 'dialog' | 'alertdialog';
  /** What Escape does: the dialog's Cancel, or its only button. */
  onEscape: () => void;
  /**
   * Where the focus goes back when the dialog closes. Without it, the element that had the focus
   * when the dialog opened; a dialog that opens after a workflow ran (the write's next steps) names
   * the button that started it, since the focus may have left it meanwhile.
   */
  returnFocusTo?: HTMLElement | null;
  /** For a dialog that lists more than a few words a line. */
  wide?: boolean;
  children: ComponentChildren;
}

const focusableSelector =
  'button:not([disabled]), input:not([disabled]), select:not([disabled]), [tabindex]:not([tabindex="-1"])';

/** The dialog's controls that Tab can reach, in order. */
function focusableIn(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(focusableSelector)];
}

/**
 * The backdrop over the whole window and the dialog box centred on it. The dialog takes the focus
 * when it opens (its element marked `data-autofocus`, else its first control), keeps Tab and
 * Shift+Tab inside, answers Escape, and gives the focus back when it closes. Clicks on the backdrop
 * do nothing, and take no focus: each dialog closes through its own buttons. While it is drawn it is
 * recorded in the window's open dialogs.
 */
export function ModalFrame({
  labelledBy,
  describedBy,
  role = 'dialog',
  onEscape,
  returnFocusTo,
  wide = false,
  children,
}: ModalFrameProps) {
  const box = useRef<HTMLDivElement>(null);
  const escape = useRef(onEscape);
  escape.current = onEscape;
  const opener = useRef<HTMLElement | null>(null);
  const returnTarget = useRef(returnFocusTo);
  returnTarget.current = returnFocusTo;
  const openDialogs = useContext(OpenDialogsContext);

  // Open for the window's keys and menu from the moment the dialog is in the document until it leaves,
  // before any key can reach the page behind it.
  useLayoutEffect(() => openDialogs?.register(labelledBy), [openDialogs]);

  useLayoutEffect(() => {
    const active = document.activeElement;
    opener.current = active instanceof HTMLElement ? active : null;
    const dialog = box.current;
    if (dialog && !dialog.contains(document.activeElement)) {
      const first =
        dialog.querySelector<HTMLElement>('[data-autofocus]') ?? focusableIn(dialog)[0] ?? dialog;
      first.focus();
    }
    return () => {
      const target = returnTarget.current ?? opener.current;
      const giveBack = () => {
        if (target?.isConnected) target.focus();
      };
      giveBack();
      // Taking the dialog's element out of the document may drop the focus again; once it is gone,
      // give it back unless another dialog has taken it meanwhile.
      queueMicrotask(() => {
        const active = document.activeElement;
        if (active === null || active === document.body) giveBack();
      });
    };
  }, []);

  // A click elsewhere (the toast's Close stays usable) must not leave the keyboard behind the dialog.
  useEffect(() => {
    const keepInside = (event: FocusEvent) => {
      const dialog = box.current;
      const target = event.target;
      if (!dialog || !(target instanceof Node) || dialog.contains(target)) return;
      if (target instanceof Element && target.closest('.toast-error')) return;
      // Focus taken by another dialog is that dialog's to keep: two frames that each pulled the focus
      // back would hand it to and fro without end while one closes and the other opens.
      if (target instanceof Element && target.closest('[aria-modal="true"]')) return;
      // Focus that left backwards (it lands before the dialog) comes back at the end, as Shift+Tab
      // from the first control should have brought it; otherwise at the start.
      const controls = focusableIn(dialog);
      const before = target.compareDocumentPosition(dialog) & Node.DOCUMENT_POSITION_FOLLOWING;
      const back = before ? controls[controls.length - 1] : controls[0];
      (back ?? dialog).focus();
    };
    document.addEventListener('focusin', keepInside);
    return () => document.removeEventListener('focusin', keepInside);
  }, []);

  const onKeyDown = (event: JSX.TargetedKeyboardEvent<HTMLDivElement>) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      escape.current();
      return;
    }
    // Shift+Tab comes as the key "Tab" with Shift held, or on GTK as its own key (ISO_Left_Tab).
    if (event.key !== 'Tab' && event.keyCode !== 9) return;
    const controls = focusableIn(event.currentTarget);
    const first = controls[0];
    const last = controls[controls.length - 1];
    if (!first || !last) {
      event.preventDefault();
      return;
    }
    const active = document.activeElement;
    if (event.shiftKey && (active === first || !event.currentTarget.contains(active))) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && (active === last || !event.currentTarget.contains(active))) {
      event.preventDefault();
      first.focus();
    }
  };

  return (
    // A press on the backdrop itself would take the focus out of the dialog to the page behind it,
    // where Escape and Tab no longer reach the dialog: the press keeps the focus where it is.
    <div
      class="modal-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) event.preventDefault();
      }}
    >
      <div
        ref={box}
        class={wide ? 'modal modal-wide' : 'modal'}
        role={role}
        aria-modal="true"
        aria-labelledby={labelledBy}
        aria-describedby={describedBy}
        tabIndex={-1}
        onKeyDown={onKeyDown}
      >
        {children}
      </div>
    </div>
  );
}
