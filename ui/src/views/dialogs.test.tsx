// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { uiTextsFor } from '../texts/uiTexts';
import { ErrorToast } from './ErrorToast';
import { HowToApplyModal } from './HowToApplyModal';
import { SuccessModal } from './SuccessModal';

afterEach(cleanup);

const texts = uiTextsFor('macos');

describe.each([
  {
    name: 'SuccessModal',
    Dialog: SuccessModal,
    heading: 'Configuration written',
    lead: 'Next steps (required order):',
    steps: [
      'Unplug USB — do not power on while the drive is still connected to the computer.',
      'Long-press the power button on the device.',
      'Blue LED blinks 3× = success; red = rejected.',
      'On success the device deletes CONFIG.TXT and creates INFO.TXT.',
    ],
  },
  {
    name: 'HowToApplyModal',
    Dialog: HowToApplyModal,
    heading: 'How to apply',
    lead: null,
    steps: [
      'Plug in R-7350 so it mounts as a drive with volume label R-7350.',
      'Edit settings and click Write CONFIG.TXT to R-7350.',
      'Unplug USB (required).',
      'Long-press power. Blue LED ×3 = success; red = rejected.',
    ],
  },
])('$name', ({ Dialog, heading, lead, steps }) => {
  it('renders nothing while closed', () => {
    const { container } = render(<Dialog open={false} texts={texts} onClose={() => {}} />);
    expect(container.innerHTML).toBe('');
  });

  it('shows its texts and closes only through its Close button', () => {
    const onClose = vi.fn();
    const { container } = render(<Dialog open texts={texts} onClose={onClose} />);
    const dialog = screen.getByRole('dialog');
    expect(dialog.className).toBe('modal');
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(dialog.querySelector('h2')!.textContent).toBe(heading);
    expect(dialog.querySelector('.modal-lead')?.textContent ?? null).toBe(lead);
    expect([...dialog.querySelectorAll('ol > li')].map((li) => li.textContent)).toEqual(steps);
    fireEvent.click(container.querySelector('.modal-backdrop')!);
    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(onClose).not.toHaveBeenCalled();
    const close = dialog.querySelector('.modal-actions button.primary')!;
    expect(close.textContent).toBe('Close');
    fireEvent.click(close);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe('ErrorToast', () => {
  it('shows the message with a Close button', () => {
    const onClose = vi.fn();
    render(
      <ErrorToast message="Permission denied (os error 13)" texts={texts} onClose={onClose} />,
    );
    const toast = screen.getByRole('status');
    expect(toast.className).toBe('toast-error');
    expect(toast.firstChild!.textContent).toBe('Permission denied (os error 13)');
    const close = screen.getByRole('button', { name: 'Close' });
    expect(close.className).toBe('secondary');
    expect(close.style.marginLeft).toBe('8px');
    fireEvent.click(close);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
