import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { isValidSpeedMask } from './fieldRules';
import { composeSpeedMask, splitSpeedMask } from './speedMask';

describe('splitSpeedMask', () => {
  it.each([
    [' off ', 'OFF', 1, 'KM'],
    ['OFF', 'OFF', 1, 'KM'],
    ['0km', 'ON', 1, 'KM'],
    ['250mi', 'ON', 200, 'MI'],
    ['\u00a0 45Mi\ufeff', 'ON', 45, 'MI'],
    ['007KM', 'ON', 7, 'KM'],
    ['1000KM', 'ON', 1, 'KM'],
    ['12 KM', 'ON', 1, 'KM'],
    ['', 'ON', 1, 'KM'],
    ['5KMH', 'ON', 1, 'KM'],
    ['-5KM', 'ON', 1, 'KM'],
  ])('%j gives mode %s, amount %i, unit %s', (value, mode, amount, unit) => {
    expect(splitSpeedMask(value)).toEqual({ mode, amount, unit });
  });
});

describe('composeSpeedMask', () => {
  it.each([
    [0, 'KM', '1KM'],
    [0.4, 'KM', '1KM'],
    [0.5, 'KM', '1KM'],
    [1.5, 'KM', '2KM'],
    [-5, 'MI', '1MI'],
    [-2.5, 'MI', '1MI'],
    [250, 'KM', '200KM'],
    [200.4, 'KM', '200KM'],
    [12.5, 'MI', '13MI'],
    [12.49, 'MI', '12MI'],
    [Number.NaN, 'KM', '1KM'],
    [Number.POSITIVE_INFINITY, 'KM', '200KM'],
    [Number.NEGATIVE_INFINITY, 'MI', '1MI'],
    [-0, 'KM', '1KM'],
    [1e300, 'KM', '200KM'],
    [42, 'km', '42km'],
  ])('amount %d with unit %j gives %j', (amount, unit, expected) => {
    expect(composeSpeedMask(amount, unit)).toBe(expected);
  });

  it('reads back through splitSpeedMask as the same amount and unit, for every whole amount', () => {
    for (const unit of ['KM', 'MI'] as const) {
      for (let amount = 1; amount <= 200; amount++) {
        expect(splitSpeedMask(composeSpeedMask(amount, unit))).toEqual({
          mode: 'ON',
          amount,
          unit,
        });
      }
    }
  });

  it('always gives a value the speed-mask test accepts, for any number', () => {
    fc.assert(
      fc.property(fc.double(), fc.constantFrom('KM', 'MI'), (amount, unit) => {
        expect(isValidSpeedMask(composeSpeedMask(amount, unit))).toBe(true);
      }),
    );
  });
});
