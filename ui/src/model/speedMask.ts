// The shape of a SpeedMask value, taking one apart for the form's three controls and putting it
// together again.

import { speedMaskAmountRange, speedMaskUnits } from './catalogue';
import { lower, trimText, upper } from './textConventions';
import type { SpeedMaskParts, SpeedMaskUnit } from './types';

/**
 * The units as a pattern that takes each of them in any ASCII letter case ("[Kk][Mm]|[Mm][Ii]").
 * Spelled out letter by letter because a case-insensitive flag would also let some non-ASCII
 * letters through.
 */
export const speedMaskUnitPattern = speedMaskUnits
  .map((unit) => [...unit].map((letter) => `[${letter}${lower(letter)}]`).join(''))
  .join('|');

/** One to three ASCII digits directly followed by a unit and nothing else. */
export const speedAmountPattern = new RegExp(`^([0-9]{1,3})(${speedMaskUnitPattern})$`);

function clampAmount(amount: number): number {
  return Math.min(speedMaskAmountRange.max, Math.max(speedMaskAmountRange.min, amount));
}

const fallbackParts: SpeedMaskParts = { mode: 'ON', amount: speedMaskAmountRange.min, unit: 'KM' };

/**
 * Reads a SpeedMask value leniently: anything that is not "OFF" or a plain amount with a unit shows
 * as mode ON, amount 1, unit KM.
 */
export function splitSpeedMask(value: string): SpeedMaskParts {
  const text = upper(trimText(value));
  if (text === 'OFF') return { ...fallbackParts, mode: 'OFF' };
  const match = speedAmountPattern.exec(text);
  if (match) {
    return {
      mode: 'ON',
      amount: clampAmount(Number.parseInt(match[1], 10)),
      unit: match[2] as SpeedMaskUnit,
    };
  }
  return { ...fallbackParts };
}

/**
 * Builds a SpeedMask value from any number the amount box may give. The amount is rounded half
 * upwards (Math.round does exactly that, also for negative halves), 0 and NaN count as 1, and the
 * result is kept within 1 to 200. The unit is appended as passed.
 */
export function composeSpeedMask(amount: number, unit: string): string {
  let whole = Math.round(amount);
  if (whole === 0 || Number.isNaN(whole)) whole = 1;
  return `${clampAmount(whole)}${unit}`;
}
