// Closing the window with unsaved edits: Quit and Close Window ask the unsaved-changes question first,
// Cancel keeps the window and the edits, and a signal ends the program without asking.
import { afterEach, describe, expect, test } from 'vitest';
import { AppSession, elementLocated, pressKeys, sleep, visibleWindowsOf } from '../harness';
import { Key } from 'selenium-webdriver';
import {
  answerConfirm,
  choose,
  clickButtonToEnd,
  profileFiles,
  questionText,
  readField,
  readProfileFile,
} from './ui';

const unsaved = 'You have unsaved changes. Save, discard, or cancel?';

describe('closing with unsaved edits', () => {
  let app: AppSession | undefined;

  afterEach(async () => {
    await app?.close();
    app = undefined;
  });

  async function editedSession(): Promise<{ session: AppSession; pid: number }> {
    const session = await AppSession.launch();
    app = session;
    const pid = session.appPid();
    expect(pid).toBeDefined();
    await choose(session, 'File format', 'GPX');
    return { session, pid: pid! };
  }

  test('Quit asks; Cancel keeps the window and the edit; Close Window, then Discard, ends with 0', async () => {
    const { session, pid } = await editedSession();

    pressKeys(pid, 'ctrl+q');
    expect(await answerConfirm(session, false)).toBe(unsaved);
    // Time enough for a close that was not held back.
    await sleep(1_000);
    expect(session.exitStatus()).toBeUndefined();
    expect(visibleWindowsOf(pid)).toHaveLength(1);
    expect((await readField(session, 'File format')).value).toBe('GPX');

    pressKeys(pid, 'ctrl+w');
    await expect.poll(() => questionText(session), { timeout: 5_000 }).toBe(unsaved);
    // Discard closes the window, so nothing of the page can be read after the click.
    expect(await clickButtonToEnd(session, 'Discard', '[role="alertdialog"]')).toBe(0);
    expect(session.stderr()).toBe('');
  });

  test('Quit, then Save, keeps the edits as a new profile and then ends with 0', async () => {
    const { session, pid } = await editedSession();
    pressKeys(pid, 'ctrl+q');
    expect(await answerConfirm(session, 'Save')).toBe(unsaved);
    // The Default entry is saved through the name prompt; the window closes once the save succeeded.
    const box = await elementLocated(session, '.modal .modal-input', 5_000);
    await box.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
    await box.sendKeys('Trip');
    await expect.poll(() => box.getAttribute('value')).toBe('Trip');
    expect(session.exitStatus()).toBeUndefined();
    expect(await clickButtonToEnd(session, 'Save', '.modal')).toBe(0);
    const saved = profileFiles(session).map((name) => readProfileFile(session, name));
    expect(saved.some((text) => text.includes('Format=GPX'))).toBe(true);
  });

  test('SIGTERM ends the program at once, without asking', async () => {
    const { session, pid } = await editedSession();
    process.kill(pid, 'SIGTERM');
    expect(await session.waitForExit()).toBe(0);
  });
});
