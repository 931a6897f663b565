// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import axe from 'axe-core';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SaveAsModal } from './SaveAsModal';

afterEach(cleanup);

function renderPrompt(open = true) {
  const onCancel = vi.fn();
  const onConfirm = vi.fn<(name: string) => void>();
  const view = render(<SaveAsModal open={open} onCancel={onCancel} onConfirm={onConfirm} />);
  const reopen = (next: boolean) =>
    view.rerender(<SaveAsModal open={next} onCancel={onCancel} onConfirm={onConfirm} />);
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

describe('SaveAsModal with names already taken', () => {
  const taken = ['Alpine patrol', 'Road'];
  const existing = (name: string) =>
    taken.find((known) => known.toLowerCase() === name.toLowerCase());

  function renderNaming(rename: boolean) {
    const onCancel = vi.fn();
    const onConfirm = vi.fn<(name: string) => void>();
    const onReplace = vi.fn<(name: string) => void>();
    const view = render(
      <SaveAsModal
        open
        initialName="Road"
        {...(rename ? { title: 'Rename profile', confirmText: 'Rename' } : { onReplace })}
        existing={existing}
        onCancel={onCancel}
        onConfirm={onConfirm}
      />,
    );
    const actions = () =>
      [...view.container.querySelectorAll<HTMLButtonElement>('.modal-actions button')].map(
        (b) => `${b.textContent}${b.disabled ? ' (disabled)' : ''}`,
      );
    const warning = () => view.container.querySelector('.name-clash')!;
    return { ...view, onConfirm, onReplace, actions, warning };
  }

  it('opens with the suggested name selected, so that typing replaces it', () => {
    renderNaming(true);
    expect(box().value).toBe('Road');
    expect([box().selectionStart, box().selectionEnd]).toEqual([0, 4]);
    expect(document.activeElement).toBe(box());
  });

  it('warns of a taken name in a polite note the box is described by', async () => {
    const { warning, container } = renderNaming(false);
    expect(box().getAttribute('aria-describedby')).toBe(warning().id);
    expect(warning().getAttribute('aria-live')).toBe('polite');
    type('  alpine PATROL ');
    expect(warning().textContent).toBe('A profile named \u201cAlpine patrol\u201d exists.');
    const result = await axe.run(container, { rules: { 'color-contrast': { enabled: false } } });
    expect(result.violations.map((violation) => violation.id)).toEqual([]);
    type('Alpine patrol 2');
    expect(warning().textContent).toBe('');
  });

  it('offers Replace and Keep both for Save As, and Enter picks neither', () => {
    const { onConfirm, onReplace, actions } = renderNaming(false);
    type('Alpine patrol');
    expect(actions()).toEqual(['Cancel', 'Keep both', 'Replace']);
    fireEvent.keyDown(box(), { key: 'Enter' });
    expect(onConfirm).not.toHaveBeenCalled();
    expect(onReplace).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Replace' }));
    fireEvent.click(screen.getByRole('button', { name: 'Keep both' }));
    expect(onReplace.mock.calls).toEqual([['Alpine patrol']]);
    expect(onConfirm.mock.calls).toEqual([['Alpine patrol']]);
    type('Lake');
    expect(actions()).toEqual(['Cancel', 'Save']);
  });

  it('refuses a taken name for a rename', () => {
    const { onConfirm, actions, warning } = renderNaming(true);
    expect(screen.getByRole('dialog').querySelector('h2')!.textContent).toBe('Rename profile');
    type('ROAD');
    expect(warning().textContent).toBe('A profile named \u201cRoad\u201d exists.');
    expect(actions()).toEqual(['Cancel', 'Rename (disabled)']);
    fireEvent.keyDown(box(), { key: 'Enter' });
    expect(onConfirm).not.toHaveBeenCalled();
    type('Lake');
    fireEvent.keyDown(box(), { key: 'Enter' });
    expect(onConfirm.mock.calls).toEqual([['Lake']]);
  });
});
