// The form's own notes: what the settings catalogue does not say.

import { english, type Translator } from '../i18n/translator';

/** The note under the speed-mask amount when the box held a number outside the allowed range. */
export function amountClampedNote(
  amount: number,
  bound: 'highest' | 'lowest',
  tr: Translator = english,
): string {
  if (bound === 'highest') return tr.t('Set to {amount}, the highest allowed.', { amount });
  return tr.t('Set to {amount}, the lowest allowed.', { amount });
}
