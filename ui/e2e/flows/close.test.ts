// Closing the window with unsaved edits: Quit and Close Window ask the unsaved-changes question first,
// Cancel keeps the window and the edits, and a signal ends the program without asking. While a write
// waits on a slow drive (tests/faultfs), Quit asks too, and the write that goes on after the window
// has gone still keeps its receipt.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeAll, describe, expect, test } from 'vitest';
import { drivesAvailable } from '../drives';
import { FaultDrive, faultfsBinary } from '../faultDrive';
import { AppSession, elementLocated, pressKeys, sleep, visibleWindowsOf } from '../harness';
import { Key } from 'selenium-webdriver';
import {
  Drives,
  answerConfirm,
  choose,
  clickButton,
  clickButtonSoon,
  clickButtonToEnd,
  expectedText,
  profileFiles,
  questionText,
  readField,
  readProfileFile,
  waitForConnected,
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

const drives = drivesAvailable();
const daemonBuilt = existsSync(faultfsBinary());
const quitWhileWriting = 'CONFIG.TXT is being written to the R-7350. Quit anyway?';

describe.skipIf(!drives.isPrivate || !daemonBuilt)(
  'closing while a write waits on the drive',
  () => {
    const hidden = new Drives();
    let app: AppSession | undefined;
    let drive: FaultDrive | undefined;

    beforeAll(() => hidden.hideHost());

    afterEach(async () => {
      await drive?.control('clear');
      await app?.close();
      app = undefined;
      await drive?.unmount();
      drive = undefined;
    });

    test('Quit asks; Wait keeps the window; Quit anyway ends the process once the write is done, with its receipt', async () => {
      const held = await FaultDrive.mount();
      drive = held;
      const session = await AppSession.launch();
      app = session;
      const pid = session.appPid()!;
      await waitForConnected(session, held.path);
      const flush = await held.rule('op=fsync delay=120000 path=CONFIG.TXT.tmp');
      await clickButton(session, 'Write CONFIG.TXT to R-7350', '.device-bar');
      await answerConfirm(session, true);
      await expect.poll(() => held.fired(flush), { timeout: 10_000 }).toBe(1);

      pressKeys(pid, 'ctrl+q');
      expect(await answerConfirm(session, 'Wait')).toBe(quitWhileWriting);
      // Time enough for a close that was not held back.
      await sleep(1_000);
      expect(visibleWindowsOf(pid)).toHaveLength(1);

      pressKeys(pid, 'ctrl+q');
      await expect.poll(() => questionText(session), { timeout: 5_000 }).toBe(quitWhileWriting);
      await clickButtonSoon(session, 'Quit anyway', '[role="alertdialog"]');
      await expect.poll(() => visibleWindowsOf(pid), { timeout: 5_000 }).toEqual([]);
      expect(session.exitStatus()).toBeUndefined();

      await held.control('clear');
      expect(await session.waitForExit()).toBe(0);
      const text = expectedText({});
      expect(readFileSync(join(held.backing, 'CONFIG.TXT'), 'utf8')).toBe(text);
      // The write kept its receipt itself, though the page that asked for it had gone.
      const history = join(
        session.home,
        'Library',
        'Application Support',
        'VeltranaConfig',
        'writes',
        'r7350.jsonl',
      );
      const kept = readFileSync(history, 'utf8')
        .trim()
        .split('\n')
        .map((line) => JSON.parse(line));
      expect(kept).toHaveLength(1);
      expect(kept[0]).toMatchObject({
        logger: { mountPoint: held.path },
        profile: { id: 'default', builtIn: true },
        text,
      });
    });
  },
);
