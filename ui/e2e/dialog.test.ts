// The native file-open dialog, reached from the page under its bridge name the way the Load… workflow
// does: cancelling resolves with null, choosing a file with its full path.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { openDialogCommand } from '../src/bridge';
import { AppSession, answerFileChooser, visibleWindowIds } from './harness';

const options = { multiple: false, filters: [{ name: 'Config', extensions: ['txt'] }] };

describe('the file-open dialog', () => {
  let app: AppSession;
  let pid: number;

  beforeAll(async () => {
    app = await AppSession.launch();
    pid = app.appPid()!;
  });

  afterAll(async () => {
    await app?.close();
  });

  /** Opens the dialog from the page, answers it with `path` (null cancels) and returns the reply. */
  async function openDialog(path: string | null) {
    const before = visibleWindowIds(pid);
    const reply = app.invoke(openDialogCommand, { options });
    await answerFileChooser(pid, before, path);
    return reply;
  }

  test('resolves with null when cancelled', async () => {
    expect(await openDialog(null)).toEqual({ ok: true, value: null });
  });

  test('resolves with the chosen file’s full path', async () => {
    const path = join(app.home, 'Route A.txt');
    writeFileSync(path, '[SETTINGS]\n');
    expect(await openDialog(path)).toEqual({ ok: true, value: path });
    await app.screenshot('after-file-dialog');
  });
});
