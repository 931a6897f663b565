// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { useState } from 'preact/hooks';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SpeedMaskControl } from './SpeedMaskControl';

afterEach(cleanup);

function renderControl(value: string, enabled?: boolean) {
  const onChange = vi.fn<(value: string, typed: boolean) => void>();
  render(<SpeedMaskControl value={value} enabled={enabled} onChange={onChange} />);
  return {
    onChange,
    mode: screen.getByRole('combobox', { name: 'Speed mask mode' }) as HTMLSelectElement,
    amount: screen.getByRole('spinbutton', { name: 'Speed mask value' }) as HTMLInputElement,
    unit: screen.getByRole('combobox', { name: 'Speed mask unit' }) as HTMLSelectElement,
  };
}

describe('SpeedMaskControl', () => {
  it.each([
    { value: 'OFF', mode: 'OFF', amount: '1', unit: 'KM', disabled: true },
    { value: '25MI', mode: 'ON', amount: '25', unit: 'MI', disabled: false },
    { value: 'garbage', mode: 'ON', amount: '1', unit: 'KM', disabled: false },
  ])('shows $value as its three parts', ({ value, mode, amount, unit, disabled }) => {
    const control = renderControl(value);
    expect(control.mode.value).toBe(mode);
    expect(control.amount.value).toBe(amount);
    expect(control.unit.value).toBe(unit);
    expect(control.amount.disabled).toBe(disabled);
    expect(control.unit.disabled).toBe(disabled);
    expect(control.mode.disabled).toBe(false);
  });

  it.each(['OFF', '25MI'])(
    'disables all three parts of %s while the field is disabled',
    (value) => {
      const control = renderControl(value, false);
      expect([control.mode, control.amount, control.unit].map((part) => part.disabled)).toEqual([
        true,
        true,
        true,
      ]);
    },
  );

  it('offers the mode and unit choices with their texts', () => {
    const control = renderControl('OFF');
    expect([...control.mode.options].map((o) => [o.value, o.textContent])).toEqual([
      ['OFF', 'Off (OFF)'],
      ['ON', 'On — set threshold'],
    ]);
    expect([...control.unit.options].map((o) => o.textContent)).toEqual(['KM', 'MI']);
    expect(control.amount.min).toBe('1');
    expect(control.amount.max).toBe('200');
    expect(control.amount.step).toBe('1');
  });

  it.each([
    { name: 'On after Off', value: 'OFF', act: 'mode', entry: 'ON', writes: '1KM' },
    { name: 'On keeps nothing else', value: '30MI', act: 'mode', entry: 'ON', writes: '30MI' },
    { name: 'Off', value: '30MI', act: 'mode', entry: 'OFF', writes: 'OFF' },
    { name: 'a new number', value: '30MI', act: 'amount', entry: '45', writes: '45MI' },
    { name: 'a cleared number', value: '30MI', act: 'amount', entry: '', writes: '1MI' },
    {
      name: 'a number above the range',
      value: '30KM',
      act: 'amount',
      entry: '999',
      writes: '200KM',
    },
    { name: 'a fraction', value: '30KM', act: 'amount', entry: '12.5', writes: '13KM' },
    { name: 'a new unit', value: '30KM', act: 'unit', entry: 'MI', writes: '30MI' },
  ] as const)('writes one whole value for $name', ({ value, act, entry, writes }) => {
    const control = renderControl(value);
    if (act === 'amount') fireEvent.input(control.amount, { target: { value: entry } });
    else fireEvent.change(control[act], { target: { value: entry } });
    // Only the amount is typed; the history makes a step of each choice.
    expect(control.onChange.mock.calls).toEqual([[writes, act === 'amount']]);
  });

  // The form redraws the control with every stored value, as the settings page does.
  function StoredSpeedMask({ initial, stored }: { initial: string; stored: string[] }) {
    const [value, setValue] = useState(initial);
    return (
      <SpeedMaskControl
        value={value}
        onChange={(next) => {
          stored.push(next);
          setValue(next);
        }}
      />
    );
  }

  it('lets the user clear the amount and type a new one', async () => {
    const stored: string[] = [];
    render(<StoredSpeedMask initial="30KM" stored={stored} />);
    const amount = screen.getByRole('spinbutton', { name: 'Speed mask value' }) as HTMLInputElement;
    amount.focus();
    for (const text of ['', '5', '50']) {
      fireEvent.input(amount, { target: { value: text } });
      await Promise.resolve();
      expect(amount.value).toBe(text);
    }
    expect(stored).toEqual(['1KM', '5KM', '50KM']);
    fireEvent.blur(amount);
    await Promise.resolve();
    expect(amount.value).toBe('50');
  });

  it('shows the stored amount 1 once an emptied box loses the focus', async () => {
    const stored: string[] = [];
    render(<StoredSpeedMask initial="30MI" stored={stored} />);
    const amount = screen.getByRole('spinbutton', { name: 'Speed mask value' }) as HTMLInputElement;
    fireEvent.input(amount, { target: { value: '' } });
    fireEvent.blur(amount);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(stored).toEqual(['1MI']);
    expect(amount.value).toBe('1');
  });

  describe('the note of a clamped amount', () => {
    const amountBox = () =>
      screen.getByRole('spinbutton', { name: 'Speed mask value' }) as HTMLInputElement;
    const note = () => document.querySelector('.speed-mask-note')!.textContent;
    const type = (text: string) =>
      act(() => void fireEvent.input(amountBox(), { target: { value: text } }));

    it.each([
      { entry: '999', shown: 'Set to 200, the highest allowed.' },
      { entry: '200.6', shown: 'Set to 200, the highest allowed.' },
      { entry: '0', shown: 'Set to 1, the lowest allowed.' },
      { entry: '-5', shown: 'Set to 1, the lowest allowed.' },
      { entry: '200', shown: '' },
      { entry: '1', shown: '' },
      { entry: '0.6', shown: '' },
      // An emptied box is the user making room for another number.
      { entry: '', shown: '' },
    ])('says $shown for $entry', ({ entry, shown }) => {
      render(<StoredSpeedMask initial="30KM" stored={[]} />);
      type(entry);
      expect(note()).toBe(shown);
    });

    it('describes the amount box while shown, politely, and goes at the next edit', () => {
      const stored: string[] = [];
      render(<StoredSpeedMask initial="30KM" stored={stored} />);
      const region = document.querySelector('.speed-mask-note')!;
      expect(region.getAttribute('aria-live')).toBe('polite');
      type('250');
      expect(stored).toEqual(['200KM']);
      const described = amountBox().getAttribute('aria-describedby')!.split(' ');
      expect(described.map((id) => document.getElementById(id)?.textContent)).toContain(
        'Set to 200, the highest allowed.',
      );
      act(
        () =>
          void fireEvent.change(screen.getByRole('combobox', { name: 'Speed mask unit' }), {
            target: { value: 'MI' },
          }),
      );
      expect(note()).toBe('');
      expect(amountBox().getAttribute('aria-describedby')).toBeNull();
    });

    it('goes when the value is put from elsewhere (an undo, another profile)', () => {
      const { rerender } = render(<SpeedMaskControl value="30KM" onChange={() => {}} />);
      type('999');
      rerender(<SpeedMaskControl value="200KM" onChange={() => {}} />);
      expect(note()).toBe('Set to 200, the highest allowed.');
      rerender(<SpeedMaskControl value="30KM" onChange={() => {}} />);
      expect(note()).toBe('');
    });
  });
});
