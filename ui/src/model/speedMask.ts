// Taking a SpeedMask value apart for the form's three controls and putting it together again.

import { trimText, upper } from './textConventions';
import type { SpeedMaskParts } from './types';

const minAmount = 1;
const maxAmount = 200;

function clampAmount(amount: number): number {
  return Math.min(maxAmount, Math.max(minAmount, amount));
}

/**
 * Reads a SpeedMask value leniently: anything that is not "OFF" or a plain amount with a unit shows
 * as mode ON, amount 1, unit KM.
 */
export function splitSpeedMask(value: string): SpeedMaskParts {
  const text = upper(trimText(value));
  if (text === 'OFF') return { mode: 'OFF', amount: 1, unit: 'KM' };
  const match = /^([0-9]{1,3})(KM|MI)$/.exec(text);
  if (match) {
    return {
      mode: 'ON',
      amount: clampAmount(Number.parseInt(match[1], 10)),
      unit: match[2] as 'KM' | 'MI',
    };
  }
  return { mode: 'ON', amount: 1, unit: 'KM' };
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
