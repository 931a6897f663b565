// @vitest-environment happy-dom
import { fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { LoggerTag } from '../records';
import { nextTask } from '../testing/async';
import {
  installFakeBridge,
  logger,
  twoLoggers,
  withFakePollTimerPerTest,
} from '../testing/fakeBridge';
import { AppShell } from './AppShell';

withFakePollTimerPerTest();
afterEach(() => vi.unstubAllGlobals());

const untaggable =
  'This logger tells neither its serial nor its file system UUID, so a tag could not find it again.';

async function open(drives = twoLoggers, stored: LoggerTag[] = []) {
  const tags = [...stored];
  const bridge = installFakeBridge({
    list_device_drives: () => drives.map((drive) => ({ ...drive })),
    read_device_files: () => ({ config: null, info: null }),
    list_write_receipts: () => ({ records: [], skipped: 0 }),
    list_logger_tags: () => tags,
    set_logger_tag: (args) => {
      if (args.fileSystemUuid === null && args.serial === null) throw untaggable;
      const tag = String(args.tag).trim();
      if (tag.length > 64) throw 'A tag has at most 64 characters.';
      const entry = { fileSystemUuid: args.fileSystemUuid, serial: args.serial, tag } as LoggerTag;
      return tag === '' ? null : entry;
    },
  });
  const view = render(<AppShell />);
  for (let i = 0; i < 4; i++) await nextTask();
  const field = (name: string) => screen.getByRole<HTMLInputElement>('textbox', { name });
  const type = async (name: string, text: string) => {
    fireEvent.focus(field(name));
    fireEvent.input(field(name), { target: { value: text } });
    fireEvent.keyDown(field(name), { key: 'Enter' });
    fireEvent.blur(field(name));
    for (let i = 0; i < 3; i++) await nextTask();
  };
  const toast = () => view.container.querySelector('.toast-error')?.firstChild?.textContent ?? null;
  return { ...view, bridge, field, type, toast };
}

const first = 'Tag of Veltrana R-7350, serial R7350-0001';
const second = 'Tag of Veltrana R-7350, serial R7350-0002';

describe('the tags of loggers', () => {
  it('shows each logger the tag kept for its identity, wherever it is mounted now', async () => {
    const ui = await open(twoLoggers, [
      { fileSystemUuid: '1A2B-3C4D', serial: null, tag: 'Fox F3' },
    ]);
    // Both loggers of the fake hub share that UUID but the second has another serial: the UUID decides.
    expect([ui.field(first).value, ui.field(second).value]).toEqual(['Fox F3', 'Fox F3']);
  });

  it('keeps a tag by the logger’s identity, and takes it away when emptied', async () => {
    const drives = [
      logger({ fileSystemUuid: null }),
      logger({ path: '/media/R-73501', fileSystemUuid: 'AAAA-0002', serial: null }),
    ];
    const ui = await open(drives);
    await ui.type('Tag of Veltrana R-7350, serial R7350-0001', 'Collar 17');
    await ui.type('Tag of Veltrana R-7350, volume AAAA-0002', 'Fox F3');
    expect(ui.bridge.callsOf('set_logger_tag')).toEqual([
      { deviceId: 'r7350', fileSystemUuid: null, serial: 'R7350-0001', tag: 'Collar 17' },
      { deviceId: 'r7350', fileSystemUuid: 'AAAA-0002', serial: null, tag: 'Fox F3' },
    ]);
    expect(ui.field('Tag of Veltrana R-7350, volume AAAA-0002').value).toBe('Fox F3');
    await ui.type('Tag of Veltrana R-7350, serial R7350-0001', '');
    expect(ui.field('Tag of Veltrana R-7350, serial R7350-0001').value).toBe('');
    expect(ui.toast()).toBeNull();
  });

  it('tells the store’s refusal and shows the tag that is kept', async () => {
    const ui = await open(twoLoggers, [
      { fileSystemUuid: '1A2B-3C4D', serial: null, tag: 'Fox F3' },
    ]);
    await ui.type(first, 'x'.repeat(65));
    expect(ui.toast()).toBe('A tag has at most 64 characters.');
    expect(ui.field(first).value).toBe('Fox F3');
  });

  it('gives one logger its tag beside its name in the section, since it has no row', async () => {
    const ui = await open(
      [logger()],
      [{ fileSystemUuid: '1A2B-3C4D', serial: null, tag: 'Fox F3' }],
    );
    expect(ui.container.querySelector('.logger-list')).toBeNull();
    const section = ui.container.querySelector('section.drive-contents')!;
    expect(section.querySelector('.drive-contents-logger')!.textContent).toBe(
      'Veltrana R-7350, serial R7350-0001',
    );
    expect(ui.field(first).value).toBe('Fox F3');
  });
});
