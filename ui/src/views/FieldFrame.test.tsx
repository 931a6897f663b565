// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { FieldFrame } from './FieldFrame';

afterEach(cleanup);

interface Shown {
  enabled?: boolean;
  disabledReason?: string;
  error?: string;
  info?: string;
}

function frame({ enabled = true, disabledReason, error, info }: Shown, label = 'Wake time') {
  return (
    <FieldFrame
      label={label}
      l1="One line."
      l3="Long help."
      enabled={enabled}
      disabledReason={disabledReason}
      error={error}
      info={info}
    >
      {(control) => <input type="text" {...control} />}
    </FieldFrame>
  );
}

function boxes(container: Element) {
  return [...container.querySelectorAll('.field p')].map((p) => `${p.className}: ${p.textContent}`);
}

describe('FieldFrame', () => {
  it.each([
    { name: 'plain', shown: {}, classes: 'field', boxes: ['field-l1: One line.'] },
    {
      name: 'disabled with its reason; info hidden',
      shown: { enabled: false, disabledReason: 'Why not.', info: 'Note.' },
      classes: 'field field-disabled',
      boxes: ['field-l1: One line.', 'field-l4: Why not.'],
    },
    {
      name: 'disabled without a reason',
      shown: { enabled: false },
      classes: 'field field-disabled',
      boxes: ['field-l1: One line.'],
    },
    {
      name: 'enabled with info and error',
      shown: { info: 'Note.', error: 'Bad.' },
      classes: 'field field-error',
      // The note sits beside the caption.
      boxes: ['field-info: Note.', 'field-l1: One line.', 'field-err: Bad.'],
    },
    {
      name: 'disabled with an error keeps the error',
      shown: { enabled: false, disabledReason: 'Why not.', error: 'Bad.' },
      classes: 'field field-disabled field-error',
      boxes: ['field-l1: One line.', 'field-l4: Why not.', 'field-err: Bad.'],
    },
  ])('$name', ({ shown, classes, boxes: expected }) => {
    const { container } = render(frame(shown));
    expect(container.firstElementChild!.className).toBe(classes);
    expect(boxes(container)).toEqual(expected);
  });

  it('puts its parts in order and ties the label and the boxes to the control', () => {
    const { container } = render(frame({ error: 'Bad.' }));
    const field = container.firstElementChild!;
    expect([...field.children].map((child) => child.className)).toEqual([
      'field-label-row',
      'field-control',
      'field-l1',
      'field-err',
    ]);
    const control = screen.getByRole('textbox', { name: 'Wake time' });
    expect(control.parentElement!.className).toBe('field-control');
    expect(control.parentElement!.getAttribute('role')).toBeNull();
    const described = control.getAttribute('aria-describedby')!.split(' ');
    expect(described.map((id) => document.getElementById(id)!.textContent)).toEqual([
      'Bad.',
      'One line.',
    ]);
  });

  it('names a grouped control by its caption on the group', () => {
    render(
      <FieldFrame label="Speed mask" l1="One line." l3="Long help." enabled grouped>
        {(control) => <input type="text" aria-label="Amount" {...control} />}
      </FieldFrame>,
    );
    const group = screen.getByRole('group', { name: 'Speed mask' });
    expect(group.className).toBe('field-control');
    expect(screen.getByRole('textbox', { name: 'Amount' }).parentElement).toBe(group);
  });

  it('gives every field instance its own identifiers', () => {
    const { container } = render(
      <div>
        {frame({ error: 'Bad.' }, 'Wake time')}
        {frame({ error: 'Bad.' }, 'Duration')}
      </div>,
    );
    const ids = [...container.querySelectorAll('[id]')].map((element) => element.id);
    expect(ids).toHaveLength(8);
    expect(new Set(ids).size).toBe(8);
  });

  it('flips its own long help with each press of its help toggle', () => {
    render(
      <div>
        {frame({}, 'Wake time')}
        {frame({}, 'Duration')}
      </div>,
    );
    const toggle = screen.getByRole('button', { name: 'Help for Wake time' });
    expect(toggle.textContent).toBe('?');
    expect(toggle.className).toBe('help-btn');
    expect(screen.queryAllByText('Long help.')).toHaveLength(0);
    fireEvent.click(toggle);
    const shown = screen.getAllByText('Long help.');
    expect(shown).toHaveLength(1);
    expect(shown[0]!.className).toBe('field-l3');
    expect(shown[0]!.closest('.field')!.querySelector('label')!.textContent).toBe('Wake time');
    fireEvent.click(toggle);
    expect(screen.queryAllByText('Long help.')).toHaveLength(0);
  });
});
