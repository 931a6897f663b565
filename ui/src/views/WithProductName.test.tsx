// @vitest-environment happy-dom
import { cleanup, render } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { motionDisabledReason } from '../model';
import { FieldFrame } from './FieldFrame';
import { WithProductName } from './WithProductName';

afterEach(cleanup);

describe('WithProductName', () => {
  it.each([
    ['Plain text.', 'Plain text.'],
    ['R-7350', '<span class="no-break">R-7350</span>'],
    [
      'Eject R-7350 first, then unplug R-7350.',
      'Eject <span class="no-break">R-7350</span> first, then unplug <span class="no-break">R-7350</span>.',
    ],
    ['R-7350s and R-73', '<span class="no-break">R-7350</span>s and R-73'],
  ])('keeps the name whole in %j, and the text as written', (text, html) => {
    const { container } = render(<WithProductName text={text} />);
    expect(container.innerHTML).toBe(html);
    expect(container.textContent).toBe(text);
  });

  it("keeps it whole in a field's boxes", () => {
    const shown = render(
      <FieldFrame
        label="Motion detection"
        l1="One line."
        l3="Long."
        enabled={false}
        disabledReason={motionDisabledReason('R-7350')}
      >
        {(control) => <select {...control} />}
      </FieldFrame>,
    ).container.querySelector('.field-l4')!;
    expect(shown.textContent).toBe(motionDisabledReason('R-7350'));
    expect(shown.querySelector('.no-break')!.textContent).toBe('R-7350');
  });
});
