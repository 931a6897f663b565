// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';
import axe from 'axe-core';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ErrorToast } from './ErrorToast';
import { HowToApplyModal } from './HowToApplyModal';
import { QuestionDialog, type Question } from './QuestionDialog';
import { SaveAsModal } from './SaveAsModal';
import { SuccessModal } from './SuccessModal';

afterEach(cleanup);

describe.each([
  {
    name: 'SuccessModal',
    Dialog: SuccessModal,
    heading: 'Configuration written',
    lead: 'Next steps (required order):',
    steps: [
      'Unplug USB — do not power on while the drive is still connected to the computer.',
      'Long-press the power button on the device.',
      'Blue LED blinks 3× = success; red = rejected.',
      'On success the device deletes CONFIG.TXT and creates INFO.TXT.',
    ],
  },
  {
    name: 'HowToApplyModal',
    Dialog: HowToApplyModal,
    heading: 'How to apply',
    lead: null,
    steps: [
      'Plug in R-7350 so it mounts as a drive with volume label R-7350.',
      'Edit settings and click Write CONFIG.TXT to R-7350.',
      'Unplug USB (required).',
      'Long-press power. Blue LED ×3 = success; red = rejected.',
    ],
  },
])('$name', ({ Dialog, heading, lead, steps }) => {
  it('renders nothing while closed', () => {
    const { container } = render(<Dialog open={false} onClose={() => {}} />);
    expect(container.innerHTML).toBe('');
  });

  it('shows its texts and closes through its Close button or Escape, not the backdrop', () => {
    const onClose = vi.fn();
    const { container } = render(<Dialog open onClose={onClose} />);
    const dialog = screen.getByRole('dialog', { name: heading });
    expect(dialog.className).toBe('modal');
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(dialog.querySelector('h2')!.textContent).toBe(heading);
    expect(dialog.querySelector('.modal-lead')?.textContent ?? null).toBe(lead);
    expect([...dialog.querySelectorAll('ol > li')].map((li) => li.textContent)).toEqual(steps);
    const backdrop = container.querySelector('.modal-backdrop')!;
    // A press on the backdrop keeps the focus in the dialog, where Escape still reaches it.
    expect(fireEvent.mouseDown(backdrop)).toBe(false);
    expect(fireEvent.mouseDown(dialog)).toBe(true);
    fireEvent.click(backdrop);
    fireEvent.keyDown(dialog, { key: 'Enter' });
    expect(onClose).not.toHaveBeenCalled();
    const close = dialog.querySelector('.modal-actions button.primary')!;
    expect(close.textContent).toBe('Close');
    expect(document.activeElement).toBe(close);
    fireEvent.click(close);
    fireEvent.keyDown(close, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

const writeQuestion: Question<'cancel' | 'write'> = {
  title: 'Write configuration to device?',
  message: 'This will write CONFIG.TXT to the root of R-7350, replacing any existing CONFIG.TXT.',
  answers: [
    { answer: 'cancel', text: 'Cancel', kind: 'secondary' },
    { answer: 'write', text: 'Write', kind: 'primary' },
  ],
  cancel: 'cancel',
  focus: 'write',
};

const unsavedQuestion: Question<'discard' | 'cancel' | 'save'> = {
  message: 'You have unsaved changes. Save, discard, or cancel?',
  answers: [
    { answer: 'discard', text: 'Discard', kind: 'danger' },
    { answer: 'cancel', text: 'Cancel', kind: 'secondary' },
    { answer: 'save', text: 'Save', kind: 'primary' },
  ],
  cancel: 'cancel',
  focus: 'save',
};

describe('QuestionDialog', () => {
  it.each([
    {
      name: 'a question with a heading',
      question: writeQuestion,
      accessibleName: 'Write configuration to device?',
      description: writeQuestion.message,
      buttons: ['secondary:Cancel', 'primary:Write'],
      focused: 'Write',
    },
    {
      name: 'a question named by its message',
      question: unsavedQuestion,
      accessibleName: unsavedQuestion.message,
      description: null,
      buttons: ['danger:Discard', 'secondary:Cancel', 'primary:Save'],
      focused: 'Save',
    },
  ])('shows $name with its answers and the chosen one focused', (row) => {
    render(<QuestionDialog question={row.question} onAnswer={() => {}} />);
    const dialog = screen.getByRole('alertdialog', { name: row.accessibleName });
    const describedBy = dialog.getAttribute('aria-describedby');
    expect(describedBy && document.getElementById(describedBy)!.textContent).toBe(row.description);
    const buttons = [...dialog.querySelectorAll('.modal-actions button')];
    expect(buttons.map((b) => `${b.className}:${b.textContent}`)).toEqual(row.buttons);
    expect(document.activeElement!.textContent).toBe(row.focused);
  });

  it('answers by the button pressed, Escape as Cancel, and Enter only through a button', () => {
    const onAnswer = vi.fn();
    render(<QuestionDialog question={unsavedQuestion} onAnswer={onAnswer} />);
    const dialog = screen.getByRole('alertdialog');
    fireEvent.keyDown(dialog, { key: 'Enter' });
    fireEvent.keyDown(screen.getByRole('button', { name: 'Discard' }), { key: 'Enter' });
    expect(onAnswer).not.toHaveBeenCalled();
    for (const text of ['Discard', 'Cancel', 'Save']) {
      fireEvent.click(screen.getByRole('button', { name: text }));
    }
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(onAnswer.mock.calls).toEqual([['discard'], ['cancel'], ['save'], ['cancel']]);
  });
});

/** A page with a button that opens `dialog`; the dialog closes by calling `close`. */
function Opener({ dialog }: { dialog: (close: () => void) => ComponentChildren }) {
  const [open, setOpen] = useState(false);
  return (
    <div>
      <button type="button" onClick={() => setOpen(true)}>
        Open
      </button>
      <button type="button">Behind</button>
      {open && dialog(() => setOpen(false))}
    </div>
  );
}

// Every dialog the page draws keeps the keyboard with it while open and gives it back when closed.
describe.each([
  {
    name: 'How to apply',
    dialog: (close: () => void) => <HowToApplyModal open onClose={close} />,
    controls: ['Close'],
  },
  {
    name: 'the name prompt',
    dialog: (close: () => void) => <SaveAsModal open onCancel={close} onConfirm={() => {}} />,
    controls: ['My profile', 'Cancel', 'Save'],
  },
  {
    name: 'the write question',
    dialog: (close: () => void) => <QuestionDialog question={writeQuestion} onAnswer={close} />,
    controls: ['Cancel', 'Write'],
  },
  {
    name: 'the unsaved-changes question',
    dialog: (close: () => void) => <QuestionDialog question={unsavedQuestion} onAnswer={close} />,
    controls: ['Discard', 'Cancel', 'Save'],
  },
])('focus in $name', ({ dialog, controls }) => {
  const focusedName = () => {
    const active = document.activeElement as HTMLElement;
    return active instanceof HTMLInputElement ? active.value : active.textContent;
  };

  async function openDialog() {
    render(<Opener dialog={dialog} />);
    const opener = screen.getByRole('button', { name: 'Open' });
    opener.focus();
    await act(async () => {
      fireEvent.click(opener);
    });
    return opener;
  }

  it('keeps Tab and Shift+Tab inside, going round', async () => {
    await openDialog();
    const seen: string[] = [];
    // From the first control forwards all the way round, then backwards past the first one.
    document.querySelector<HTMLElement>('.modal button, .modal input')!.focus();
    for (let step = 0; step < controls.length; step++) {
      seen.push(focusedName()!);
      const active = document.activeElement!;
      fireEvent.keyDown(active, { key: 'Tab' });
      // The browser moves the focus itself between inner controls; the dialog only wraps round.
      if (document.activeElement === active) {
        const inner = [...active.closest('.modal')!.querySelectorAll<HTMLElement>('button, input')];
        inner[inner.indexOf(active as HTMLElement) + 1]?.focus();
      }
    }
    seen.push(focusedName()!);
    expect(seen).toEqual([...controls, controls[0]]);
    fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey: true });
    expect(focusedName()).toBe(controls[controls.length - 1]);
  });

  // Shift+Tab that the dialog did not catch lands on the page before it: back to the last control.
  it('pulls the focus that leaves backwards back to its last control', async () => {
    await openDialog();
    screen.getByRole('button', { name: 'Behind', hidden: true }).focus();
    expect(focusedName()).toBe(controls[controls.length - 1]);
  });

  it('gives the focus back to its opener on Escape', async () => {
    const opener = await openDialog();
    expect(document.activeElement!.closest('.modal')).not.toBeNull();
    await act(async () => {
      fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    });
    expect(document.querySelector('.modal')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });
});

describe('SuccessModal with Eject', () => {
  it('says to eject before the steps that begin with unplugging, and keeps the steps', () => {
    const onEject = vi.fn();
    render(<SuccessModal open onClose={() => {}} onEject={onEject} />);
    const dialog = screen.getByRole('dialog', { name: 'Configuration written' });
    const note = dialog.querySelector('.modal-note')!;
    expect(note.textContent).toBe('Eject R-7350 first, then unplug it.');
    const steps = dialog.querySelector('ol')!;
    // Read before the steps, after the lead.
    expect(note.compareDocumentPosition(steps) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    expect(dialog.querySelector('.modal-lead')!.nextElementSibling).toBe(note);
    expect(steps.querySelector('li')!.textContent).toBe(
      'Unplug USB — do not power on while the drive is still connected to the computer.',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Eject R-7350' }));
    expect(onEject).toHaveBeenCalledTimes(1);
  });

  it('has no accessibility finding with the eject-first line', async () => {
    const { container } = render(<SuccessModal open onClose={() => {}} onEject={() => {}} />);
    // Colours need a layout, which the page tests' DOM does not make; the real window checks them.
    const result = await axe.run(container, { rules: { 'color-contrast': { enabled: false } } });
    expect(result.violations.map((violation) => violation.id)).toEqual([]);
  });

  it('says nothing of ejecting where it offers no Eject', () => {
    render(<SuccessModal open onClose={() => {}} />);
    expect(document.querySelector('.modal-note')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Eject R-7350' })).toBeNull();
  });
});

describe('SuccessModal focus', () => {
  it('gives the focus to the button it is told, not to what had it at the opening', async () => {
    const { rerender } = render(
      <div>
        <button type="button">Write</button>
        <SuccessModal open={false} onClose={() => {}} />
      </div>,
    );
    const write = screen.getByRole('button', { name: 'Write' });
    const show = (open: boolean) =>
      rerender(
        <div>
          <button type="button">Write</button>
          <SuccessModal open={open} onClose={() => {}} returnFocusTo={write} />
        </div>,
      );
    (document.activeElement as HTMLElement | null)?.blur();
    show(true);
    expect(document.activeElement!.textContent).toBe('Close');
    show(false);
    await act(async () => {});
    expect(document.activeElement).toBe(write);
  });
});

describe('two dialogs at once', () => {
  it('leave the focus with the one that took it last, without pulling it to and fro', () => {
    render(
      <div>
        <HowToApplyModal open onClose={() => {}} />
        <SuccessModal open onClose={() => {}} />
      </div>,
    );
    const closes = screen.getAllByRole('button', { name: 'Close' });
    expect(closes).toHaveLength(2);
    for (const close of closes) {
      close.focus();
      expect(document.activeElement).toBe(close);
    }
  });
});

describe('ErrorToast', () => {
  it('shows the message with a Close button inside a live region that stays', () => {
    const onClose = vi.fn();
    const { rerender } = render(
      <ErrorToast message="Permission denied (os error 13)" onClose={onClose} />,
    );
    const region = screen.getByRole('status');
    const toast = region.firstElementChild!;
    expect(toast.className).toBe('toast-error');
    expect(toast.firstChild!.textContent).toBe('Permission denied (os error 13)');
    const close = screen.getByRole('button', { name: 'Close' });
    expect(close.className).toBe('secondary');
    expect(close.style.marginLeft).toBe('8px');
    fireEvent.click(close);
    expect(onClose).toHaveBeenCalledTimes(1);
    rerender(<ErrorToast message={null} onClose={onClose} />);
    expect(screen.getByRole('status')).toBe(region);
    expect(region.childElementCount).toBe(0);
  });
});
