// @vitest-environment happy-dom
import { act, cleanup, render } from '@testing-library/preact';
import { useState } from 'preact/hooks';
import { afterEach, describe, expect, it } from 'vitest';
import { ModalFrame } from './ModalFrame';
import { createOpenDialogs, OpenDialogsContext, type OpenDialogs } from './openDialogs';

afterEach(cleanup);

let toggle: { first: (open: boolean) => void; second: (open: boolean) => void };

/** Two dialogs that open and close on their own, as Save As and a question over it. */
function Window({ dialogs }: { dialogs: OpenDialogs }) {
  const [first, setFirst] = useState(false);
  const [second, setSecond] = useState(false);
  toggle = { first: setFirst, second: setSecond };
  const frame = (id: string) => (
    <ModalFrame labelledBy={id} onEscape={() => {}}>
      <h2 id={id}>{id}</h2>
      <button type="button">OK</button>
    </ModalFrame>
  );
  return (
    <OpenDialogsContext.Provider value={dialogs}>
      {first && frame('save-as')}
      {second && frame('question')}
    </OpenDialogsContext.Provider>
  );
}

const names = (dialogs: OpenDialogs) => dialogs.open.value.map((dialog) => dialog.labelledBy);

describe('the open dialogs', () => {
  it('hold each ModalFrame exactly while it is drawn, one over another', () => {
    const dialogs = createOpenDialogs();
    render(<Window dialogs={dialogs} />);
    expect([names(dialogs), dialogs.anyOpen.value]).toEqual([[], false]);
    act(() => toggle.first(true));
    act(() => toggle.second(true));
    expect([names(dialogs), dialogs.anyOpen.value]).toEqual([['save-as', 'question'], true]);
    act(() => toggle.first(false));
    expect([names(dialogs), dialogs.anyOpen.value]).toEqual([['question'], true]);
    act(() => toggle.second(false));
    expect([names(dialogs), dialogs.anyOpen.value]).toEqual([[], false]);
    act(() => toggle.second(true));
    cleanup();
    expect(dialogs.anyOpen.value).toBe(false);
  });

  it('close each registration alone, and once', () => {
    const dialogs = createOpenDialogs();
    const closeFirst = dialogs.register('question');
    const closeSecond = dialogs.register('question');
    closeFirst();
    closeFirst();
    expect(names(dialogs)).toEqual(['question']);
    closeSecond();
    expect(dialogs.anyOpen.value).toBe(false);
  });
});
