// @vitest-environment happy-dom
// The history of writes in the whole window: the view the top bar's switch shows, what it lists, its
// filters, the switch to the connected logger, the notes, and the export through the save chooser.
import { fireEvent, render } from '@testing-library/preact';
import { describe, expect, it } from 'vitest';
import type { DriveRecord, WriteReceipt } from '../records';
import { saveDialogCommand } from '../bridge';
import type { ZoneOffset } from '../texts/shownTime';
import { deferred, nextTask } from '../testing/async';
import {
  installFakeBridge,
  logger,
  noLoggers,
  oneLogger,
  twoLoggers,
  withFakePollTimerPerTest,
  writeReceipt,
  writtenReply,
  type CommandHandler,
} from '../testing/fakeBridge';
import { AppShell } from './AppShell';
import { receiptLine } from './records';
import { receiptsCsv } from './receiptsCsv';

withFakePollTimerPerTest();

// Nepal's +05:45 all year, never the zone of the machine the tests run in; the clock on the day after
// the newest write there.
const kathmandu: ZoneOffset = () => 345;
const clock = () => new Date('2026-12-17T04:00:00Z');

const newer = writeReceipt({
  time: '2026-12-16T19:42:07Z',
  profile: { id: 'default', displayName: 'Default', builtIn: true },
  text: '[SETTINGS]\r\nTimeZone=+00:00\r\n',
});
// In the store's order of keys, as a line of the store reads.
const { text, sha256, ...named } = writeReceipt({ time: '2026-12-10T12:00:00Z' });
const failed: WriteReceipt = {
  ...named,
  outcome: 'failed',
  failure: 'Read-only file system (os error 30)',
  text,
  sha256,
};
const older = writeReceipt({
  time: '2026-12-01T08:05:00Z',
  logger: { fileSystemUuid: null, serial: null, driveName: null, mountPoint: '/media/R-73501' },
  text: '[RECORD]\r\nFormat=CSV, "quoted"\r\n',
  sha256: 'cd'.repeat(32),
});

function view(): HTMLElement | null {
  return document.querySelector<HTMLElement>('.history-view');
}

function buttonIn(root: ParentNode, text: string): HTMLButtonElement {
  const found = [...root.querySelectorAll('button')].find((b) => b.textContent?.trim() === text);
  if (!found) throw new Error(`No button ${text}`);
  return found;
}

function historySwitch(): HTMLButtonElement {
  return view()!.querySelector<HTMLButtonElement>('[role="switch"]')!;
}

/** The window with the loggers and answers given, its History view shown once the list arrived. */
async function openHistory(handlers: Record<string, CommandHandler>, drives = noLoggers) {
  const bridge = installFakeBridge({ list_device_drives: () => drives, ...handlers });
  render(<AppShell clock={clock} zone={kathmandu} />);
  await nextTask();
  fireEvent.click(buttonIn(document.querySelector('.top-bar')!, 'History'));
  await nextTask();
  return bridge;
}

function rows(): {
  time: string;
  logger: string;
  profile: string;
  outcome: string;
  failure: string | null;
}[] {
  return [...view()!.querySelectorAll('.history-row')].map((row) => ({
    time: row.querySelector('.history-time')!.textContent!,
    logger: row.querySelector('.history-logger')!.textContent!,
    profile: row.querySelector('.history-profile')!.textContent!,
    outcome: row.querySelector('.history-outcome')!.textContent!,
    failure: row.querySelector('.history-failure')?.textContent ?? null,
  }));
}

function filter(caption: string, entry: string) {
  const label = [...view()!.querySelectorAll('label')].find((l) => l.textContent === caption)!;
  const select = view()!.querySelector<HTMLSelectElement>(`[id="${label.htmlFor}"]`)!;
  select.value = [...select.options].find((option) => option.textContent === entry)!.value;
  fireEvent.change(select);
}

describe('the History view', () => {
  it('lists the receipts in the order answered and shows each exact text on demand', async () => {
    const bridge = await openHistory({
      list_write_receipts: () => ({ records: [newer, failed, older], skipped: 0 }),
    });
    expect(view()!.querySelector('h2')!.textContent).toBe('History');
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    expect(bridge.callsOf('list_write_receipts')).toEqual([{ deviceId: 'r7350' }]);
    expect(rows()).toEqual([
      {
        time: '2026-12-17 01:27 +05:45',
        logger: 'Veltrana R-7350, serial R7350-0001',
        profile: 'Default',
        outcome: 'Written',
        failure: null,
      },
      {
        time: '2026-12-10 17:45 +05:45',
        logger: 'Veltrana R-7350, serial R7350-0001',
        profile: 'Lake',
        outcome: 'Failed',
        failure: 'The write failed: Read-only file system (os error 30)',
      },
      {
        time: '2026-12-01 13:50 +05:45',
        logger: '/media/R-73501 (no identity of its own)',
        profile: 'Lake',
        outcome: 'Written',
        failure: null,
      },
    ]);
    expect(view()!.querySelector('.history-empty')).toBeNull();
    expect(view()!.querySelector('.history-skipped')).toBeNull();

    const toggles = [...view()!.querySelectorAll<HTMLButtonElement>('.history-row button')];
    expect(toggles.map((b) => [b.textContent, b.getAttribute('aria-expanded')])).toEqual([
      ['Show text', 'false'],
      ['Show text', 'false'],
      ['Show text', 'false'],
    ]);
    expect(view()!.querySelector('pre')).toBeNull();

    fireEvent.click(toggles[2]);
    await nextTask();
    const shown = view()!.querySelectorAll('pre');
    expect([...shown].map((pre) => pre.textContent)).toEqual([older.text]);
    expect(toggles[2].getAttribute('aria-expanded')).toBe('true');
    expect(toggles[2].getAttribute('aria-controls')).toBe(shown[0].id);
    expect(shown[0].tabIndex).toBe(0);
    expect(shown[0].getAttribute('aria-label')).toBeTruthy();
    expect(toggles[0].getAttribute('aria-expanded')).toBe('false');

    fireEvent.click(toggles[2]);
    await nextTask();
    expect(view()!.querySelector('pre')).toBeNull();
    expect(toggles[2].getAttribute('aria-expanded')).toBe('false');
  });

  it.each([
    { records: [], skipped: 0, notes: ['No configuration has been written yet.'] },
    {
      records: [],
      skipped: 1,
      notes: [
        '1 line of the history could not be read and was skipped.',
        'No configuration has been written yet.',
      ],
    },
    {
      records: [newer],
      skipped: 3,
      notes: ['3 lines of the history could not be read and were skipped.'],
    },
  ])('says so for $records.length receipts and $skipped lines skipped', async (reply) => {
    await openHistory({ list_write_receipts: () => reply });
    const notes = [...view()!.querySelectorAll('.history-skipped, .history-empty')];
    expect(notes.map((note) => note.textContent)).toEqual(reply.notes);
    expect(rows()).toHaveLength(reply.records.length);
  });

  it('shows the sentence of a listing that failed in place of the list', async () => {
    await openHistory({
      list_write_receipts: () => {
        throw 'The history file could not be read: Permission denied (os error 13)';
      },
    });
    expect(view()!.querySelector('.history-failed')!.textContent).toBe(
      'The history file could not be read: Permission denied (os error 13)',
    );
    expect(view()!.querySelector('.history-empty')).toBeNull();
    expect(buttonIn(view()!, 'Export CSV…').disabled).toBe(true);
  });

  it('takes a malformed answer as a failed listing', async () => {
    await openHistory({ list_write_receipts: () => ({ records: null, skipped: 0 }) });
    expect(view()!.querySelector('.history-failed')).not.toBeNull();
    expect(view()!.querySelector('.history-rows')).toBeNull();
  });

  it('lists the others around a record it cannot read, and counts that one as skipped', async () => {
    const month13 = { ...newer, time: '2026-13-16T19:42:07Z' };
    await openHistory({
      list_write_receipts: () => ({ records: [newer, month13, older], skipped: 1 }),
    });
    expect(view()!.querySelector('.history-failed')).toBeNull();
    expect(rows().map((row) => row.time)).toEqual([
      '2026-12-17 01:27 +05:45',
      '2026-12-01 13:50 +05:45',
    ]);
    expect(view()!.querySelector('.history-skipped')!.textContent).toBe(
      '2 lines of the history could not be read and were skipped.',
    );
  });

  it('asks again once a write made while it is shown has ended', async () => {
    const stored: WriteReceipt[] = [older];
    const write = deferred<null>();
    await openHistory(
      {
        list_write_receipts: () => ({ records: [...stored], skipped: 0 }),
        write_config_to_device: async (args) => {
          await write.promise;
          const reply = writtenReply(args, '2026-12-17T03:00:00Z');
          stored.unshift(reply.receipt);
          return reply;
        },
      },
      oneLogger,
    );
    expect(rows().map((row) => row.time)).toEqual(['2026-12-01 13:50 +05:45']);
    // The device bar stays while the history is shown, and its Write asks first.
    fireEvent.click(buttonIn(document.querySelector('.device-bar')!, 'Write CONFIG.TXT to R-7350'));
    await nextTask();
    fireEvent.click(buttonIn(document.querySelector('[role="alertdialog"]')!, 'Write'));
    await nextTask();
    expect(rows()).toHaveLength(1);
    write.resolve(null);
    // The logger is read again after its write too; the history's own listing comes after.
    await nextTask();
    await nextTask();
    expect(rows().map((row) => [row.time, row.profile])).toEqual([
      ['2026-12-17 08:45 +05:45', 'Default'],
      ['2026-12-01 13:50 +05:45', 'Lake'],
    ]);
  });
});

describe('the switch to the connected logger', () => {
  it.each([
    { case: 'no logger', drives: noLoggers, asks: null },
    { case: 'two loggers', drives: twoLoggers, asks: null },
    {
      case: 'a logger known by neither UUID nor serial',
      drives: [logger({ fileSystemUuid: null, serial: null })],
      asks: null,
    },
    { case: 'a logger with a UUID', drives: oneLogger, asks: { fileSystemUuid: '1A2B-3C4D' } },
    {
      case: 'a logger with a serial only',
      drives: [logger({ fileSystemUuid: null })],
      asks: { serial: 'R7350-0001' },
    },
    {
      case: 'an unmounted logger with a UUID',
      drives: [logger({ path: null, mounted: false, fileSystemUuid: 'FFFF-0000' })],
      asks: { fileSystemUuid: 'FFFF-0000' },
    },
  ] satisfies { case: string; drives: DriveRecord[]; asks: object | null }[])(
    'with $case narrows by $asks',
    async ({ drives, asks }) => {
      const bridge = await openHistory({}, drives);
      const toggle = historySwitch();
      expect(toggle.textContent).toBe('Only the connected logger');
      expect(toggle.getAttribute('aria-checked')).toBe('false');
      expect(toggle.disabled).toBe(asks === null);
      if (asks === null) return;

      // The drive section asks for the connected logger's receipts of its own; the history's asks
      // are the ones from the opening on.
      const before = bridge.callsOf('list_write_receipts').length;
      fireEvent.click(toggle);
      await nextTask();
      expect(historySwitch().getAttribute('aria-checked')).toBe('true');
      expect(bridge.callsOf('list_write_receipts').slice(before - 1)).toEqual([
        { deviceId: 'r7350' },
        { deviceId: 'r7350', ...asks },
      ]);

      fireEvent.click(historySwitch());
      await nextTask();
      expect(historySwitch().getAttribute('aria-checked')).toBe('false');
      expect(bridge.callsOf('list_write_receipts').at(-1)).toEqual({ deviceId: 'r7350' });
    },
  );

  it('shows only what the narrowed answer holds', async () => {
    await openHistory(
      {
        list_write_receipts: ({ fileSystemUuid }) => ({
          records: fileSystemUuid === undefined ? [newer, older] : [newer],
          skipped: 0,
        }),
      },
      oneLogger,
    );
    expect(rows()).toHaveLength(2);
    fireEvent.click(historySwitch());
    await nextTask();
    expect(rows().map((row) => row.time)).toEqual(['2026-12-17 01:27 +05:45']);
  });
});

describe('the export', () => {
  const exportOptions = {
    options: {
      defaultPath: 'veltrana-writes.csv',
      filters: [{ name: 'CSV', extensions: ['csv'] }],
    },
  };

  it('writes nothing when the chooser is cancelled', async () => {
    const bridge = await openHistory({
      list_write_receipts: () => ({ records: [newer], skipped: 0 }),
      [saveDialogCommand]: () => null,
      write_text_file: () => null,
    });
    fireEvent.click(buttonIn(view()!, 'Export CSV…'));
    await nextTask();
    expect(bridge.callsOf(saveDialogCommand)).toEqual([exportOptions]);
    expect(bridge.callsOf('write_text_file')).toEqual([]);
    expect(view()!.querySelector('.history-notice')!.textContent).toBe('');
    expect(document.querySelector('.toast-error')).toBeNull();
  });

  it('writes the list as shown, narrowed, and says where', async () => {
    const bridge = await openHistory(
      {
        list_write_receipts: ({ serial }) => ({
          records: serial === undefined ? [newer, older, writeReceipt()] : [newer, older],
          skipped: 0,
        }),
        [saveDialogCommand]: () => '/home/u/writes.csv',
        write_text_file: () => null,
      },
      [logger({ fileSystemUuid: null })],
    );
    fireEvent.click(historySwitch());
    await nextTask();
    fireEvent.click(buttonIn(view()!, 'Export CSV…'));
    await nextTask();
    expect(bridge.callsOf('write_text_file')).toEqual([
      { path: '/home/u/writes.csv', text: receiptsCsv([newer, older], kathmandu) },
    ]);
    expect(view()!.querySelector('.history-notice')!.textContent).toBe(
      'History exported to /home/u/writes.csv.',
    );
    expect(document.querySelector('.toast-error')).toBeNull();
  });

  it('writes what the filters show, and says that it is fewer than all', async () => {
    const bridge = await openHistory({
      list_write_receipts: () => ({ records: [newer, failed, older], skipped: 0 }),
      [saveDialogCommand]: (args) =>
        (args as { options: { defaultPath: string } }).options.defaultPath.endsWith('.csv')
          ? '/home/u/lake.csv'
          : '/home/u/today.jsonl',
      write_text_file: () => null,
    });
    filter('Profile', 'Lake');
    await nextTask();
    expect(rows().map((row) => row.time)).toEqual([
      '2026-12-10 17:45 +05:45',
      '2026-12-01 13:50 +05:45',
    ]);
    fireEvent.click(buttonIn(view()!, 'Export CSV…'));
    await nextTask();
    expect(view()!.querySelector('.history-notice')!.textContent).toBe(
      'History exported to /home/u/lake.csv: the 2 of 3 writes that the filters show.',
    );

    // Today in the page's zone, whatever day the machine has.
    filter('Profile', 'All profiles');
    filter('Day', 'Today, 2026-12-17');
    await nextTask();
    fireEvent.click(buttonIn(view()!, 'Export texts…'));
    await nextTask();
    expect(bridge.callsOf('write_text_file')).toEqual([
      { path: '/home/u/lake.csv', text: receiptsCsv([failed, older], kathmandu) },
      { path: '/home/u/today.jsonl', text: `${receiptLine(newer)}\n` },
    ]);
    expect(view()!.querySelector('.history-notice')!.textContent).toBe(
      'History exported to /home/u/today.jsonl: the 1 of 3 writes that the filters show.',
    );
  });

  it('writes the texts as the receipts are kept, one a line, through a chooser of its own', async () => {
    const bridge = await openHistory({
      list_write_receipts: () => ({ records: [failed, older], skipped: 0 }),
      [saveDialogCommand]: () => '/home/u/writes.jsonl',
      write_text_file: () => null,
    });
    fireEvent.click(buttonIn(view()!, 'Export texts…'));
    await nextTask();
    expect(bridge.callsOf(saveDialogCommand)).toEqual([
      {
        options: {
          defaultPath: 'veltrana-writes.jsonl',
          filters: [{ name: 'JSON lines', extensions: ['jsonl'] }],
        },
      },
    ]);
    expect(bridge.callsOf('write_text_file')).toEqual([
      { path: '/home/u/writes.jsonl', text: `${receiptLine(failed)}\n${receiptLine(older)}\n` },
    ]);
    expect(receiptLine(failed)).toBe(
      '{"time":"2026-12-10T12:00:00Z","logger":{"fileSystemUuid":"1A2B-3C4D","serial":"R7350-0001",' +
        '"driveName":"Veltrana R-7350","mountPoint":"/media/R-7350"},"profile":{"id":"p-lake",' +
        '"displayName":"Lake","builtIn":false},"outcome":"failed",' +
        '"failure":"Read-only file system (os error 30)",' +
        `"text":"[SETTINGS]\\r\\nTimeZone=+02:00\\r\\n","sha256":"${'ab'.repeat(32)}"}`,
    );
    expect(view()!.querySelector('.history-notice')!.textContent).toBe(
      'History exported to /home/u/writes.jsonl.',
    );
  });

  it('shows the sentence of a write that failed in the toast', async () => {
    await openHistory({
      list_write_receipts: () => ({ records: [newer], skipped: 0 }),
      [saveDialogCommand]: () => '/home/u/writes.csv',
      write_text_file: () => {
        throw 'Permission denied (os error 13)';
      },
    });
    fireEvent.click(buttonIn(view()!, 'Export CSV…'));
    await nextTask();
    expect(document.querySelector('.toast-error')!.firstChild!.textContent).toBe(
      'Permission denied (os error 13)',
    );
    expect(view()!.querySelector('.history-notice')!.textContent).toBe('');
    expect(buttonIn(view()!, 'Export CSV…').disabled).toBe(false);
  });
});
