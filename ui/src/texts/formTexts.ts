// The form's own notes: what the settings catalogue does not say.

/** The note under the speed-mask amount when the box held a number outside the allowed range. */
export function amountClampedNote(amount: number, bound: 'highest' | 'lowest'): string {
  return `Set to ${amount}, the ${bound} allowed.`;
}
