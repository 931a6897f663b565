// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ErrorToast } from '../views/ErrorToast';
import { infoToastMs, useToast, type Toast } from './useToast';

afterEach(cleanup);

describe('the window toast', () => {
  /** The toast as the window draws it, driven by its hook. */
  function ToastHarness({ expose }: { expose: (toast: Toast) => void }) {
    const toast = useToast();
    expose(toast);
    return (
      <div>
        <button type="button">Elsewhere</button>
        <ErrorToast
          message={toast.message}
          kind={toast.kind}
          onClose={toast.close}
          onHold={toast.hold}
        />
      </div>
    );
  }

  function renderToast() {
    let toast: Toast | undefined;
    const view = render(<ToastHarness expose={(shown) => (toast = shown)} />);
    return {
      ...view,
      toast: () => toast!,
      text: () => view.container.querySelector('.toast-error')?.firstChild?.textContent ?? null,
      box: () => view.container.querySelector<HTMLElement>('.toast-error')!,
      pass: (ms: number) =>
        act(() => {
          vi.advanceTimersByTime(ms);
        }),
    };
  }

  afterEach(() => {
    vi.useRealTimers();
  });

  it.each([
    { kind: 'info' as const, after: null, className: 'toast-error toast-info' },
    { kind: 'error' as const, after: 'shown', className: 'toast-error' },
  ])('a toast of kind $kind after its time: $after', ({ kind, after, className }) => {
    vi.useFakeTimers();
    const ui = renderToast();
    act(() => (kind === 'info' ? ui.toast().inform('shown') : ui.toast().show('shown')));
    expect(ui.box().className).toBe(className);
    ui.pass(infoToastMs - 1);
    expect(ui.text()).toBe('shown');
    ui.pass(1);
    expect(ui.text()).toBe(after);
    ui.pass(60_000);
    expect(ui.text()).toBe(after);
  });

  it('gives a note its whole time again when replaced, and an error replacing a note stays', () => {
    vi.useFakeTimers();
    const ui = renderToast();
    act(() => ui.toast().inform('first'));
    ui.pass(infoToastMs - 1000);
    act(() => ui.toast().inform('second'));
    ui.pass(infoToastMs - 1);
    expect(ui.text()).toBe('second');
    act(() => ui.toast().show('failure'));
    ui.pass(infoToastMs * 3);
    expect(ui.text()).toBe('failure');
    // A note after the error goes by itself again.
    act(() => ui.toast().inform('note'));
    ui.pass(infoToastMs);
    expect(ui.text()).toBeNull();
  });

  it.each([
    {
      name: 'the pointer is over it',
      enter: (box: HTMLElement) => fireEvent.mouseEnter(box),
      leave: (box: HTMLElement) => fireEvent.mouseLeave(box),
    },
    {
      name: 'the focus is in it',
      enter: (box: HTMLElement) => box.querySelector('button')!.focus(),
      leave: () => screen.getByRole('button', { name: 'Elsewhere' }).focus(),
    },
  ])('keeps a note while $name, then gives it its whole time', ({ enter, leave }) => {
    vi.useFakeTimers();
    const ui = renderToast();
    act(() => ui.toast().inform('note'));
    ui.pass(infoToastMs - 1000);
    act(() => {
      enter(ui.box());
    });
    ui.pass(infoToastMs * 2);
    expect(ui.text()).toBe('note');
    act(() => {
      leave(ui.box());
    });
    ui.pass(infoToastMs - 1);
    expect(ui.text()).toBe('note');
    ui.pass(1);
    expect(ui.text()).toBeNull();
  });

  it('forgets the hold of a toast closed under the pointer, so the next note still goes', () => {
    vi.useFakeTimers();
    const ui = renderToast();
    act(() => ui.toast().inform('first'));
    act(() => {
      fireEvent.mouseEnter(ui.box());
    });
    act(() => {
      fireEvent.click(ui.box().querySelector('button')!);
    });
    expect(ui.text()).toBeNull();
    act(() => ui.toast().inform('second'));
    ui.pass(infoToastMs);
    expect(ui.text()).toBeNull();
  });
});
