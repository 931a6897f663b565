import { useId, useState } from 'preact/hooks';
import {
  choicesIn,
  composeSpeedMask,
  speedMaskAmountRange,
  speedMaskModeOptions,
  speedMaskUnits,
  splitSpeedMask,
} from '../model';
import { amountClampedNote } from '../texts/formTexts';
import type { Translator } from '../i18n/translator';
import type { FieldControlProps } from './FieldFrame';
import { useTranslator } from './translatorContext';

/**
 * The note for an amount typed outside 1 to 200, which the value takes clamped; none for a number in
 * the range or a box being emptied to type another.
 */
function clampNote(text: string, tr: Translator): string | null {
  const entered = Math.round(Number(text));
  if (text.trim() === '' || !Number.isFinite(entered)) return null;
  if (entered > speedMaskAmountRange.max)
    return amountClampedNote(speedMaskAmountRange.max, 'highest', tr);
  if (entered < speedMaskAmountRange.min)
    return amountClampedNote(speedMaskAmountRange.min, 'lowest', tr);
  return null;
}

interface SpeedMaskControlProps {
  value: string;
  /** The field's id and descriptions: the id goes to the first part, the descriptions to every part. */
  control?: FieldControlProps;
  /** Whether the field rules let the user edit the speed mask at all. */
  enabled?: boolean;
  /** `typed` for an amount typed into its box. */
  onChange: (value: string, typed: boolean) => void;
}

/** Mode, amount and unit of the speed mask; every change writes one whole value. */
export function SpeedMaskControl({
  value,
  control,
  enabled = true,
  onChange,
}: SpeedMaskControlProps) {
  const tr = useTranslator();
  // Says so when a typed amount was clamped, until the next edit of the speed mask.
  // The note holds the value it was about: an undo or another profile puts a value it does not fit.
  const [clamped, setClamped] = useState<{ note: string; value: string } | null>(null);
  const note = clamped !== null && clamped.value === value ? clamped.note : null;
  const noteId = useId();
  const described = {
    'aria-describedby':
      [note !== null && noteId, control?.['aria-describedby']].filter(Boolean).join(' ') ||
      undefined,
    'aria-invalid': control?.['aria-invalid'],
  };
  const edit = (next: string, typed = false, clampedNote: string | null = null) => {
    setClamped(clampedNote === null ? null : { note: clampedNote, value: next });
    onChange(next, typed);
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
    <>
      <div class="speed-mask-row">
        <select
          id={control?.id}
          {...described}
          aria-label={tr.t('Speed mask mode')}
          value={mode}
          disabled={!enabled}
          onChange={(event) =>
            edit(event.currentTarget.value === 'OFF' ? 'OFF' : composeSpeedMask(amount, unit))
          }
        >
          {choicesIn(speedMaskModeOptions, tr).map((option) => (
            <option key={option.value} value={option.value}>
              {option.label}
            </option>
          ))}
        </select>
        <input
          {...described}
          type="number"
          aria-label={tr.t('Speed mask value')}
          min={speedMaskAmountRange.min}
          max={speedMaskAmountRange.max}
          step={1}
          value={typed ?? amount}
          disabled={!enabled || off}
          onInput={(event) => {
            const text = event.currentTarget.value;
            setTyped(text);
            edit(amountFrom(text), true, clampNote(text, tr));
          }}
          onBlur={() => setTyped(null)}
        />
        <select
          {...described}
          aria-label={tr.t('Speed mask unit')}
          value={unit}
          disabled={!enabled || off}
          onChange={(event) => edit(composeSpeedMask(amount, event.currentTarget.value))}
        >
          {speedMaskUnits.map((choice) => (
            <option key={choice} value={choice}>
              {choice}
            </option>
          ))}
        </select>
      </div>
      {/* Always there, so that a screen reader hears the note when it appears. */}
      <div class="speed-mask-note" aria-live="polite">
        {note !== null && <p id={noteId}>{note}</p>}
      </div>
    </>
  );
}
