import { composeSpeedMask, splitSpeedMask } from '../model';

interface SpeedMaskControlProps {
  value: string;
  onChange: (value: string) => void;
}

/** Mode, amount and unit of the speed mask; every change writes one whole value. */
export function SpeedMaskControl({ value, onChange }: SpeedMaskControlProps) {
  const { mode, amount, unit } = splitSpeedMask(value);
  const off = mode === 'OFF';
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
        value={amount}
        disabled={off}
        onInput={(event) => {
          const entered = Number(event.currentTarget.value);
          onChange(composeSpeedMask(Number.isFinite(entered) ? entered : 1, unit));
        }}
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
