import { useState } from 'preact/hooks';
import { composeSpeedMask, splitSpeedMask } from '../model';

interface SpeedMaskControlProps {
  value: string;
  onChange: (value: string) => void;
}

/** Mode, amount and unit of the speed mask; every change writes one whole value. */
export function SpeedMaskControl({ value, onChange }: SpeedMaskControlProps) {
  const { mode, amount, unit } = splitSpeedMask(value);
  const off = mode === 'OFF';
  // The amount box keeps what the user types while it has the focus: an emptied box stands for the
  // amount 1, and writing that "1" back into the box at once would turn a typed "50" into "150".
  const [typed, setTyped] = useState<string | null>(null);
  const amountFrom = (text: string) => {
    const entered = Number(text);
    return composeSpeedMask(Number.isFinite(entered) ? entered : 1, unit);
  };
  return (
    <div class="speed-mask-row">
      <select
        aria-label="Speed mask mode"
        value={mode}
        onChange={(event) =>
          onChange(event.currentTarget.value === 'OFF' ? 'OFF' : composeSpeedMask(amount, unit))
        }
      >
        <option value="OFF">Off (OFF)</option>
        <option value="ON">On — set threshold</option>
      </select>
      <input
        type="number"
        aria-label="Speed mask value"
        min={1}
        max={200}
        step={1}
        value={typed ?? amount}
        disabled={off}
        onInput={(event) => {
          const text = event.currentTarget.value;
          setTyped(text);
          onChange(amountFrom(text));
        }}
        onBlur={() => setTyped(null)}
      />
      <select
        aria-label="Speed mask unit"
        value={unit}
        disabled={off}
        onChange={(event) => onChange(composeSpeedMask(amount, event.currentTarget.value))}
      >
        <option value="KM">KM</option>
        <option value="MI">MI</option>
      </select>
    </div>
  );
}
