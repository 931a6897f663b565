// The native file-open dialog, reached from the page under its bridge name the way the Load… workflow
// does: cancelling resolves with null, choosing a file with its full path.
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { openDialogCommand } from '../src/bridge';
import { AppSession, visibleWindowsOf } from './harness';

function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

const options = { multiple: false, filters: [{ name: 'Config', extensions: ['txt'] }] };

describe('the file-open dialog', () => {
  let app: AppSession;
  let pid: number;

  const isShown = (id: string) => visibleWindowsOf(pid).some((window) => window.id === id);

  beforeAll(async () => {
    app = await AppSession.launch();
    pid = app.appPid()!;
  });

  afterAll(async () => {
    await app?.close();
  });

  /** Opens the dialog from the page, waits for its window, lets `answer` act on it, returns the reply. */
  async function openDialog(answer: (dialog: string) => void | Promise<void>) {
    const mainWindows = visibleWindowsOf(pid).map((window) => window.id);
    const reply = app.invoke(openDialogCommand, { options });
    const dialog = await expect
      .poll(() => visibleWindowsOf(pid).find((window) => !mainWindows.includes(window.id))?.id, {
        timeout: 10_000,
      })
      .toBeDefined()
      .then(() => visibleWindowsOf(pid).find((window) => !mainWindows.includes(window.id))!.id);
    // No window manager gives the dialog the focus; xdotool does.
    execFileSync('xdotool', ['windowfocus', '--sync', dialog]);
    await answer(dialog);
    return reply;
  }

  test('resolves with null when cancelled', async () => {
    const reply = await openDialog(() => {
      execFileSync('xdotool', ['key', 'Escape']);
    });
    expect(reply).toEqual({ ok: true, value: null });
  });

  test('resolves with the chosen file’s full path', async () => {
    const path = join(app.home, 'Route A.txt');
    writeFileSync(path, '[SETTINGS]\n');
    const reply = await openDialog(async (dialog) => {
      execFileSync('xdotool', ['key', 'ctrl+l']);
      execFileSync('xdotool', ['type', '--delay', '20', path]);
      // The location field may first take Return to accept its completion; press until the dialog is gone.
      for (let attempt = 0; attempt < 3 && isShown(dialog); attempt += 1) {
        await sleep(300);
        execFileSync('xdotool', ['key', 'Return']);
      }
    });
    expect(reply).toEqual({ ok: true, value: path });
    await app.screenshot('after-file-dialog');
  });
});
