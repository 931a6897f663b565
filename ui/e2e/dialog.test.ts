// The native file dialogs, reached from the page under their bridge names the way the workflows do:
// cancelling resolves with null, choosing a file with its full path. The save dialog asks before it
// replaces a file, and what it chose is written by write_text_file.
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { openDialogCommand, saveDialogCommand } from '../src/bridge';
import { AppSession, answerFileChooser, answerSaveChooser, visibleWindowIds } from './harness';

const options = { multiple: false, filters: [{ name: 'Config', extensions: ['txt'] }] };

// One window serves both dialogs: each test waits for its dialog to close.
let app: AppSession;
let pid: number;

beforeAll(async () => {
  app = await AppSession.launch();
  pid = app.appPid()!;
});

afterAll(async () => {
  await app?.close();
});

describe('the file-open dialog', () => {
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

describe('the save dialog', () => {
  /** Opens the dialog from the page, answers it and returns the reply. */
  async function saveDialog(path: string | null, replace?: boolean) {
    const before = visibleWindowIds(pid);
    const reply = app.invoke(saveDialogCommand, {
      options: {
        defaultPath: join(app.home, 'CONFIG.TXT'),
        filters: [{ name: 'Config', extensions: ['txt'] }],
        title: 'Export settings',
      },
    });
    await answerSaveChooser(pid, before, path, replace);
    return reply;
  }

  test('resolves with null when cancelled, and nothing is written', async () => {
    expect(await saveDialog(null)).toEqual({ ok: true, value: null });
    expect(existsSync(join(app.home, 'CONFIG.TXT'))).toBe(false);
  });

  test('resolves with the chosen path, which write_text_file then fills', async () => {
    const path = join(app.home, 'Route A export.txt');
    expect(await saveDialog(path)).toEqual({ ok: true, value: path });
    expect(existsSync(path)).toBe(false);
    const text = '[SETTINGS]\r\nTimeZone=+01:00\r\n';
    expect(await app.invoke('write_text_file', { path, text })).toEqual({ ok: true, value: null });
    expect(readFileSync(path, 'utf8')).toBe(text);
  });

  test('asks before it replaces a file: kept when refused, chosen when accepted', async () => {
    const path = join(app.home, 'existing.txt');
    writeFileSync(path, 'old');
    expect(await saveDialog(path, false)).toEqual({ ok: true, value: null });
    expect(await saveDialog(path, true)).toEqual({ ok: true, value: path });
    expect(readFileSync(path, 'utf8')).toBe('old');
  });
});
