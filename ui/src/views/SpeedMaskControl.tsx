import { useState } from 'preact/hooks';
import {
  composeSpeedMask,
  speedMaskAmountRange,
  speedMaskModeOptions,
  speedMaskUnits,
  splitSpeedMask,
} from '../model';
import type { FieldControlProps } from './FieldFrame';

interface SpeedMaskControlProps {
  value: string;
  /** The field's id and descriptions: the id goes to the first part, the descriptions to every part. */
  control?: FieldControlProps;
  /** Whether the field rules let the user edit the speed mask at all. */
  enabled?: boolean;
  onChange: (value: string) => void;
}

/** Mode, amount and unit of the speed mask; every change writes one whole value. */
export function SpeedMaskControl({
  value,
  control,
  enabled = true,
  onChange,
}: SpeedMaskControlProps) {
  const described = {
    'aria-describedby': control?.['aria-describedby'],
    'aria-invalid': control?.['aria-invalid'],
  };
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
        id={control?.id}
        {...described}
        aria-label="Speed mask mode"
        value={mode}
        disabled={!enabled}
        onChange={(event) =>
          onChange(event.currentTarget.value === 'OFF' ? 'OFF' : composeSpeedMask(amount, unit))
        }
      >
        {speedMaskModeOptions.map((option) => (
          <option key={option.value} value={option.value}>
            {option.label}
          </option>
        ))}
      </select>
      <input
        {...described}
        type="number"
        aria-label="Speed mask value"
        min={speedMaskAmountRange.min}
        max={speedMaskAmountRange.max}
        step={1}
        value={typed ?? amount}
        disabled={!enabled || off}
        onInput={(event) => {
          const text = event.currentTarget.value;
          setTyped(text);
          onChange(amountFrom(text));
        }}
        onBlur={() => setTyped(null)}
      />
      <select
        {...described}
        aria-label="Speed mask unit"
        value={unit}
        disabled={!enabled || off}
        onChange={(event) => onChange(composeSpeedMask(amount, event.currentTarget.value))}
      >
        {speedMaskUnits.map((choice) => (
          <option key={choice} value={choice}>
            {choice}
          </option>
        ))}
      </select>
    </div>
  );
}
