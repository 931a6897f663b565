// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import axe from 'axe-core';
import { useState } from 'preact/hooks';
import { afterEach, describe, expect, it } from 'vitest';
import { useHelpPage } from '../app/useHelpPage';
import { getDeviceModule, settingGroups } from '../model';
import { installFakeBridge } from '../testing/fakeBridge';
import { nextTask } from '../testing/async';
import { uiTextsFor } from '../texts/uiTexts';

const { fieldTexts } = getDeviceModule();
import { HelpPage } from './HelpPage';
import { ModalFrame } from './ModalFrame';
import { createOpenDialogs, OpenDialogsContext } from './openDialogs';

afterEach(cleanup);

const texts = uiTextsFor('other', getDeviceModule());

/** The page with its opener, as the window has it: a button before, F1 anywhere. */
function Window({ withQuestion = false }: { withQuestion?: boolean }) {
  const [dialogs] = useState(createOpenDialogs);
  const help = useHelpPage('r7350', dialogs);
  const [question, setQuestion] = useState(withQuestion);
  return (
    <OpenDialogsContext.Provider value={dialogs}>
      <button type="button" onClick={help.open}>
        Open help
      </button>
      <HelpPage open={help.isOpen} profilesFolder={help.profilesFolder} onClose={help.close} />
      {question && (
        <ModalFrame labelledBy="question" role="alertdialog" onEscape={() => setQuestion(false)}>
          <h2 id="question">A question</h2>
          <button type="button" onClick={() => setQuestion(false)}>
            Answer
          </button>
        </ModalFrame>
      )}
    </OpenDialogsContext.Provider>
  );
}

const dialog = () => screen.queryByRole('dialog', { name: 'Help' });
const pressF1 = () => act(() => void fireEvent.keyDown(document.body, { key: 'F1' }));

async function opened() {
  const bridge = installFakeBridge({
    count_unlisted_profiles: () => ({ count: 0, folder: '/home/ana/profiles/r7350' }),
  });
  render(<Window />);
  pressF1();
  await act(nextTask);
  return bridge;
}

describe('HelpPage', () => {
  it('covers the workflow, the LED, every setting by its group, the profile folder and the keys', async () => {
    await opened();
    const page = dialog()!;
    expect([...page.querySelectorAll('h2, h3, h4')].map((h) => h.textContent)).toEqual([
      'Help',
      'From settings to the logger',
      'What the LED says',
      'Every setting',
      'Settings',
      'Record',
      'Schedule',
      'Where profiles are kept',
      'Keyboard',
    ]);
    const text = page.textContent!;
    for (const step of texts.aboutApply) expect(text).toContain(step);
    expect(text).toContain('Blue LED blinks 3× = success; red = rejected.');
    // Each group lists its own settings, each with its long help.
    for (const group of page.querySelectorAll('.help-group')) {
      const heading = group.querySelector('h4')!.textContent;
      const keys = settingGroups.find(({ id }) => texts[id] === heading)!.keys;
      expect([...group.querySelectorAll('dt')].map((dt) => dt.textContent)).toEqual(
        keys.map((key) => fieldTexts[key].label),
      );
      for (const key of keys) expect(group.textContent).toContain(fieldTexts[key].l3);
    }
    expect(page.querySelector('.help-folder')!.textContent).toBe('/home/ana/profiles/r7350');
    const keys = [...page.querySelectorAll('.help-keys th')].map((th) => th.textContent);
    for (const key of ['Ctrl+S', 'Ctrl+Shift+S', 'Ctrl+O', 'Ctrl+Enter', 'Ctrl+E', 'F1', 'F2']) {
      expect(keys).toContain(key);
    }
    expect(keys.some((key) => key!.includes('Ctrl+Shift+Z'))).toBe(true);
  });

  it('says why, in place of the folder, when the native side cannot name it', async () => {
    installFakeBridge({
      count_unlisted_profiles: () => {
        throw 'Cannot resolve home directory.';
      },
    });
    render(<Window />);
    pressF1();
    await act(nextTask);
    // The folder is the store's fact alone: the page never writes a guess of it.
    expect(dialog()!.querySelector('.help-folder')).toBeNull();
    expect(dialog()!.querySelector('.help-folder-failure')!.textContent).toBe(
      'Cannot resolve home directory.',
    );
  });

  it('closes with Escape or Close and gives the focus back to where it was', async () => {
    installFakeBridge();
    render(<Window />);
    const opener = screen.getByRole('button', { name: 'Open help' });
    for (const close of [
      () => fireEvent.keyDown(dialog()!, { key: 'Escape' }),
      () => fireEvent.click(screen.getByRole('button', { name: 'Close' })),
    ]) {
      opener.focus();
      act(() => void fireEvent.click(opener));
      await act(nextTask);
      expect(dialog()).not.toBeNull();
      expect(document.activeElement!.textContent).toBe('Close');
      act(() => void close());
      await act(nextTask);
      expect(dialog()).toBeNull();
      expect(document.activeElement).toBe(opener);
    }
  });

  it('leaves F1 to a dialog that is open', async () => {
    installFakeBridge();
    render(<Window withQuestion />);
    pressF1();
    await act(nextTask);
    expect(dialog()).toBeNull();
  });

  it('keeps "R-7350" on one line wherever it says it', async () => {
    await opened();
    const names = [...dialog()!.querySelectorAll('.no-break')];
    expect(names.length).toBeGreaterThan(0);
    for (const name of names) expect(name.textContent).toBe('R-7350');
    // Outside those spans no "R-7350" is left to break.
    const loose = [...dialog()!.querySelectorAll('li, dd, td')].filter((element) =>
      [...element.childNodes].some(
        (node) => node.nodeType === Node.TEXT_NODE && node.textContent!.includes('R-7350'),
      ),
    );
    expect(loose).toEqual([]);
  });

  // happy-dom computes no colours: the contrast of both themes is the real window's to check.
  it('passes axe', async () => {
    await opened();
    const result = await axe.run(dialog()!, { rules: { 'color-contrast': { enabled: false } } });
    expect(result.violations.map((violation) => violation.id)).toEqual([]);
  });
});
