import { useLayoutEffect, useRef } from 'preact/hooks';
import { useTexts } from './textsContext';

/** What the window's main area shows: the profiles and the form, or the history of writes. */
export type MainView = 'settings' | 'history';

interface ViewSwitchProps {
  view: MainView;
  onChoose: (view: MainView) => void;
}

/**
 * The top bar's pair of toggle buttons that chooses the main area's view. When the history goes by a
 * key in it (Escape) its focused control goes with it: the focus then comes back to the History button,
 * where it was before the view opened.
 */
export function ViewSwitch({ view, onChoose }: ViewSwitchProps) {
  const texts = useTexts();
  const historyButton = useRef<HTMLButtonElement>(null);
  const shown = useRef(view);

  useLayoutEffect(() => {
    const before = shown.current;
    shown.current = view;
    const active = document.activeElement;
    const lost = active === null || active === document.body || !active.isConnected;
    if (before === 'history' && view === 'settings' && lost) historyButton.current?.focus();
  }, [view]);

  return (
    <div class="view-switch" role="group" aria-label={texts.viewSwitch}>
      <button
        type="button"
        class="secondary"
        aria-pressed={view === 'settings'}
        onClick={() => onChoose('settings')}
      >
        {texts.settingsView}
      </button>
      <button
        type="button"
        class="secondary"
        ref={historyButton}
        aria-pressed={view === 'history'}
        onClick={() => onChoose('history')}
      >
        {texts.history}
      </button>
    </div>
  );
}
