// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { uiTextsFor } from '../texts/uiTexts';
import { SaveAsModal } from './SaveAsModal';

afterEach(cleanup);

const texts = uiTextsFor('macos');

function renderPrompt(open = true) {
  const onCancel = vi.fn();
  const onConfirm = vi.fn<(name: string) => void>();
  const view = render(
    <SaveAsModal open={open} texts={texts} onCancel={onCancel} onConfirm={onConfirm} />,
  );
  const reopen = (next: boolean) =>
    view.rerender(
      <SaveAsModal open={next} texts={texts} onCancel={onCancel} onConfirm={onConfirm} />,
    );
  return { ...view, onCancel, onConfirm, reopen };
}

const box = () => screen.getByRole('textbox') as HTMLInputElement;
const saveButton = () => screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement;
const type = (text: string) => fireEvent.input(box(), { target: { value: text } });

describe('SaveAsModal', () => {
  it('renders nothing while closed', () => {
    const { container } = renderPrompt(false);
    expect(container.innerHTML).toBe('');
  });

  it('shows the name prompt in a modal dialog with the initial name focused', () => {
    const { container } = renderPrompt();
    const dialog = screen.getByRole('dialog');
    expect(dialog.className).toBe('modal');
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(dialog.parentElement!.className).toBe('modal-backdrop');
    expect(container.querySelector('h2')!.textContent).toBe('Save As…');
    expect(container.querySelector('.modal-lead')!.textContent).toBe('Profile display name');
    expect(box().className).toBe('modal-input');
    expect(box().value).toBe('My profile');
    expect(document.activeElement).toBe(box());
    const buttons = [...container.querySelectorAll('.modal-actions button')];
    expect(buttons.map((b) => `${b.className}:${b.textContent}`)).toEqual([
      'secondary:Cancel',
      'primary:Save',
    ]);
  });

  it.each([
    { typed: '  Field trip \u00a0', sent: 'Field trip' },
    { typed: 'Lake', sent: 'Lake' },
  ])('confirms "$typed" trimmed, by button and by Enter', ({ typed, sent }) => {
    const { onConfirm } = renderPrompt();
    type(typed);
    fireEvent.click(saveButton());
    fireEvent.keyDown(box(), { key: 'Enter' });
    expect(onConfirm.mock.calls).toEqual([[sent], [sent]]);
  });

  it.each(['', '   ', '\u3000\t'])('refuses the blank name %j', (typed) => {
    const { onConfirm } = renderPrompt();
    type(typed);
    expect(saveButton().disabled).toBe(true);
    fireEvent.keyDown(box(), { key: 'Enter' });
    fireEvent.click(saveButton());
    expect(onConfirm).not.toHaveBeenCalled();
  });

  it('cancels on Escape and by its button, and handles no other key', () => {
    const { onCancel, onConfirm } = renderPrompt();
    fireEvent.keyDown(box(), { key: 'a' });
    fireEvent.keyDown(box(), { key: 'Tab' });
    expect(onCancel).not.toHaveBeenCalled();
    fireEvent.keyDown(box(), { key: 'Escape' });
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(onCancel).toHaveBeenCalledTimes(2);
    expect(onConfirm).not.toHaveBeenCalled();
  });

  it('starts again from "My profile" on every opening', () => {
    const { reopen } = renderPrompt();
    type('Something else');
    reopen(false);
    reopen(true);
    expect(box().value).toBe('My profile');
    expect(document.activeElement).toBe(box());
  });

  it('ignores clicks on the backdrop', () => {
    const { container, onCancel } = renderPrompt();
    fireEvent.click(container.querySelector('.modal-backdrop')!);
    expect(onCancel).not.toHaveBeenCalled();
    expect(screen.getByRole('dialog')).toBeTruthy();
  });
});
