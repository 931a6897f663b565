// @vitest-environment happy-dom
import { fireEvent, render } from '@testing-library/preact';
import axe from 'axe-core';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultConfigText } from '../model';
import type { DeviceFile, DriveRecord, WriteReceipt } from '../records';
import { advance, nextTask } from '../testing/async';
import {
  fakeHub,
  installFakeBridge,
  logger,
  storedProfile,
  writtenReply,
  twoLoggers,
  withFakePollTimerPerTest,
  type CommandHandler,
} from '../testing/fakeBridge';
import { fileTime, receiptTime, shownTime } from '../texts/shownTime';
import { AppShell } from './AppShell';
import { english } from '../i18n/translator';

const deviceId = 'r7350';
const writeBody =
  'This will write CONFIG.TXT to the root of R-7350, replacing any existing CONFIG.TXT.';
const lake = storedProfile('p-lake', 'Lake');
const lakeText = '[SETTINGS]\nTimeZone=+02:00\n[RECORD]\nFormat=CSV\n';

/** Seconds since the epoch, as `read_device_files` gives a file's time. */
const seconds = (iso: string) => String(Date.parse(iso) / 1000);
const file = (text: string, at: string): DeviceFile => ({ text, modifiedAt: seconds(at) });
const writtenAt = '2026-12-16T19:42:07Z';
const before = '2026-12-16T18:00:00Z';
const after = '2026-12-17T08:15:00Z';
const shownFileTime = (at: string) => shownTime(fileTime(seconds(at)), english);

function receipt(text: string, profile = lake, time = writtenAt): WriteReceipt {
  return {
    time,
    logger: {
      fileSystemUuid: '1A2B-3C4D',
      serial: 'R7350-0001',
      driveName: 'Veltrana R-7350',
      mountPoint: '/media/R-7350',
    },
    profile: { id: profile.id, displayName: profile.displayName, builtIn: profile.builtIn },
    text,
    sha256: 'f'.repeat(64),
  };
}

/**
 * One logger whose drive holds `config` and `info`, and the receipts the native side keeps: a write
 * stores a record that the next listing answers with, newest first.
 */
interface Drive {
  drives: DriveRecord[];
  config: DeviceFile | null;
  info: DeviceFile | null;
  receipts: WriteReceipt[];
}

let drive: Drive;

/** Lets the answers chained on one another arrive: the drives, then the files, then the receipts. */
async function settle() {
  for (let i = 0; i < 3; i++) await nextTask();
}

beforeEach(() => {
  drive = { drives: [logger()], config: null, info: null, receipts: [] };
});

withFakePollTimerPerTest();

afterEach(() => {
  vi.unstubAllGlobals();
});

async function open(handlers: Record<string, CommandHandler> = {}) {
  const bridge = installFakeBridge({
    list_profiles: () => [lake],
    load_profile: () => lakeText,
    list_device_drives: () => drive.drives.map((d) => ({ ...d })),
    read_device_files: () => ({ config: drive.config, info: drive.info }),
    list_write_receipts: () => ({ records: [...drive.receipts].reverse(), skipped: 0 }),
    write_config_to_device: (args) => {
      drive.config = file(String(args.text), after);
      const reply = writtenReply(args);
      drive.receipts.push(reply.receipt);
      return reply;
    },
    ...handlers,
  });
  const view = render(<AppShell />);
  await settle();
  const { container } = view;
  const section = () => container.querySelector<HTMLElement>('section.drive-contents');
  const button = (text: string, within: ParentNode = container) =>
    [...within.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === text);
  const press = async (text: string, within?: ParentNode) => {
    fireEvent.click(button(text, within)!);
    await settle();
  };
  return {
    ...view,
    bridge,
    section,
    button,
    press,
    /** The texts of the section's paragraphs and headings, in order. */
    lines: () =>
      [...(section()?.querySelectorAll('h2, h3, p') ?? [])]
        .filter((element) => !element.closest('.drive-tracks'))
        .map((element) => element.textContent),
    rows: () =>
      [...(section()?.querySelectorAll('.drive-differences tbody tr') ?? [])].map((row) =>
        [...row.children].map((cell) => cell.textContent),
      ),
    verdict: () => section()?.querySelector('.drive-verdict')?.textContent ?? null,
    reads: () => bridge.callsOf('read_device_files').length,
    toast: () => container.querySelector('.toast-error')?.firstChild?.textContent ?? null,
    question: () => container.querySelector('[role="alertdialog"]'),
    control: (label: string) =>
      [...container.querySelectorAll('.field')]
        .find((f) => f.querySelector('label')!.textContent === label)!
        .querySelector<HTMLSelectElement>('.field-control > *')!,
    edited: () => container.querySelector('.profile-item.active .profile-edited:not(.unmarked)'),
    write: async () => {
      fireEvent.click(container.querySelector<HTMLButtonElement>('.device-actions .primary')!);
      await settle();
    },
  };
}

describe('the section On R-7350', () => {
  it('stands just above the device bar and names itself by its heading', async () => {
    const ui = await open();
    const section = ui.section()!;
    expect(section.nextElementSibling!.classList.contains('device-bar')).toBe(true);
    const heading = section.querySelector('h2')!;
    expect(heading.textContent).toBe('On R-7350');
    expect(section.getAttribute('aria-labelledby')).toBe(heading.id);
    expect(ui.bridge.callsOf('read_device_files')).toEqual([{ deviceId, path: '/media/R-7350' }]);
  });

  it.each([
    { name: 'no logger', drives: [] },
    { name: 'a logger not mounted', drives: [logger({ path: null, mounted: false })] },
  ])('is not there with $name, and reads nothing', async ({ drives }) => {
    drive.drives = drives;
    const ui = await open();
    expect(ui.section()).toBeNull();
    expect(ui.reads()).toBe(0);
  });

  it('shows the files of the logger chosen among several, and follows the choice', async () => {
    drive.drives = twoLoggers;
    const ui = await open({
      read_device_files: (args) => ({
        config: args.path === '/media/R-73501' ? file(lakeText, before) : null,
        info: null,
      }),
    });
    // Each row's state comes from its own read; none is shown until the user chooses.
    expect(ui.bridge.callsOf('read_device_files').map((call) => call.path)).toEqual([
      '/media/R-7350',
      '/media/R-73501',
    ]);
    expect(ui.section()).toBeNull();
    await ui.press('Show files');
    expect(ui.lines()[1]).toBe('No CONFIG.TXT or INFO.TXT on R-7350.');
    const second = [...ui.container.querySelectorAll('li.logger-row')][1]!;
    await ui.press('Show files', second);
    expect(ui.lines()[1]).toMatch(/^A configuration is waiting on R-7350/);
    // Choosing reads nothing again: the rows' reads are the section's.
    expect(ui.reads()).toBe(2);
  });

  it('shows a waiting configuration, and each setting it gives another value than the form', async () => {
    drive.config = file('[RECORD]\nFormat=csv\n[SETTINGS]\nTimeZone=2:00\n', before);
    const ui = await open();
    expect(ui.lines()).toEqual([
      'On R-7350',
      `A configuration is waiting on R-7350, written ${shownFileTime(before)}. The logger applies it when you unplug it and long-press power.`,
      'Differences',
    ]);
    expect([...ui.section()!.querySelectorAll('thead th')].map((cell) => cell.textContent)).toEqual(
      ['Setting', 'On R-7350', 'In the form'],
    );
    expect(ui.rows()).toEqual([
      ['Time zone', '+02:00', '+00:00'],
      ['File format', 'CSV — spreadsheet text', 'FUSION — Veltrana fusion track'],
    ]);
    expect(ui.button('Load into the form', ui.section()!)).toBeDefined();
  });

  it('follows the form: an edit that matches the drive leaves it out of the table', async () => {
    drive.config = file('Format=CSV\nTimeZone=+02:00\n', before);
    const ui = await open();
    fireEvent.change(ui.control('File format'), { target: { value: 'CSV' } });
    await settle();
    expect(ui.rows()).toEqual([['Time zone', '+02:00', '+00:00']]);
    expect(ui.reads()).toBe(1);
  });

  it.each([
    { name: 'the same text', text: defaultConfigText() },
    // The logger does not use a wake time while the schedule is off: no difference to speak of.
    { name: 'a text that differs only where the logger looks at nothing', text: 'Wake=09:00\n' },
  ])('says "Same as the form" for $name', async ({ text }) => {
    drive.config = file(text, before);
    const ui = await open();
    expect(ui.lines().slice(-2)).toEqual(['Differences', 'Same as the form']);
    expect(ui.rows()).toEqual([]);
  });

  // The wake time is not written while the schedule is off: the report's says nothing about a write.
  const report = 'Firmware 2.4.1\nFormat=GPX\nTimeZone=+02:00\nWake=09:00\nBattery 87%\n';

  it('shows the report exactly, in a scrollable box the keyboard reaches', async () => {
    drive.info = file(report, before);
    const ui = await open();
    expect(ui.lines()).toEqual([
      'On R-7350',
      `The logger's report (INFO.TXT, ${shownFileTime(before)})`,
    ]);
    const pre = ui.section()!.querySelector('pre')!;
    expect(pre.textContent).toBe(report);
    expect(pre.tabIndex).toBe(0);
    expect(pre.getAttribute('aria-label')).toBe('INFO.TXT on R-7350');
    expect(ui.button('Copy', ui.section()!)).toBeDefined();
    // No receipt to compare it with: nothing is said about its settings.
    expect(ui.section()!.querySelector('.drive-report-differences')).toBeNull();
  });

  it.each([
    {
      name: 'differs',
      written: 'Format=CSV\nTimeZone=+02:00\n',
      differences: ['File format: GPX — interchange track vs CSV — spreadsheet text'],
    },
    { name: 'agrees', written: 'Format=GPX\nTimeZone=+02:00\n', differences: [] },
  ])('compares the report with the last receipt when it $name', async (row) => {
    drive.info = file(report, after);
    drive.receipts = [receipt(row.written)];
    const ui = await open();
    const listed = [...ui.section()!.querySelectorAll('.drive-report-differences li')].map(
      (item) => item.textContent,
    );
    expect(listed).toEqual(row.differences);
    expect(
      ui.lines().includes('The report differs from the last configuration written to this logger:'),
    ).toBe(row.differences.length > 0);
  });

  it('says when neither file is there', async () => {
    const ui = await open();
    expect(ui.lines()).toEqual(['On R-7350', 'No CONFIG.TXT or INFO.TXT on R-7350.']);
  });

  it.each([
    {
      name: 'the native sentence',
      handler: () => {
        throw 'INFO.TXT on R-7350 is larger than 64 KiB.';
      },
      sentence: 'INFO.TXT on R-7350 is larger than 64 KiB.',
    },
    {
      name: 'a reply of another shape',
      handler: () => ({ config: { text: 'Format=CSV' } }),
      sentence: "The logger's files from the native side are malformed.",
    },
  ])('shows a failed read with $name, and Refresh reads again', async ({ handler, sentence }) => {
    let fail = true;
    const ui = await open({
      read_device_files: () =>
        fail ? handler() : { config: null, info: file('Format=CSV\n', before) },
    });
    expect(ui.lines()).toEqual(['On R-7350', sentence]);
    expect(ui.verdict()).toBeNull();
    fail = false;
    await ui.press('Refresh', ui.section()!);
    expect(ui.reads()).toBe(2);
    expect(ui.lines()).toEqual([
      'On R-7350',
      `The logger's report (INFO.TXT, ${shownFileTime(before)})`,
    ]);
  });
});

describe('did the logger take it', () => {
  const written = 'Format=CSV\n';
  it.each([
    {
      name: 'CONFIG.TXT still holds the text written',
      config: file(written, writtenAt),
      info: file('old', before),
      verdict: 'Not applied yet: unplug R-7350 and long-press power.',
    },
    {
      name: 'CONFIG.TXT gone and INFO.TXT newer',
      config: null,
      info: file('new', after),
      verdict: `Applied: the logger took “Lake” written ${shownTime(receiptTime(writtenAt), english)}.`,
    },
    {
      name: 'CONFIG.TXT gone and INFO.TXT older',
      config: null,
      info: file('old', before),
      verdict: `CONFIG.TXT is no longer on R-7350, but INFO.TXT has not changed since ${shownFileTime(before)}. Blue LED ×3 = success; red = rejected.`,
    },
    {
      name: 'CONFIG.TXT gone and no INFO.TXT',
      config: null,
      info: null,
      verdict:
        'CONFIG.TXT is no longer on R-7350, and there is no INFO.TXT. Blue LED ×3 = success; red = rejected.',
    },
    {
      name: 'CONFIG.TXT holding another text',
      config: file('Format=GPX\n', after),
      info: null,
      verdict: null,
    },
  ])('with $name', async ({ config, info, verdict }) => {
    drive.config = config;
    drive.info = info;
    drive.receipts = [receipt('Format=NMEA\n', lake, before), receipt(written)];
    const ui = await open();
    expect(ui.verdict()).toBe(verdict);
  });

  it('says nothing without a receipt', async () => {
    drive.info = file('new', after);
    const ui = await open();
    expect(ui.verdict()).toBeNull();
  });

  // The native side lists by UUID alone; the same card image in another logger is not this logger.
  it("says nothing of another logger's receipt that the listing answers with", async () => {
    drive.info = file('new', after);
    const other = receipt(lakeText);
    drive.receipts = [{ ...other, logger: { ...other.logger, serial: 'R7350-0099' } }];
    const ui = await open();
    expect(ui.verdict()).toBeNull();
  });

  it.each([
    { name: 'its file system UUID', found: {}, asked: [{ deviceId, fileSystemUuid: '1A2B-3C4D' }] },
    {
      name: 'its serial without a UUID',
      found: { fileSystemUuid: null },
      asked: [{ deviceId, serial: 'R7350-0001' }],
    },
    {
      name: 'nothing for a logger with neither',
      found: { fileSystemUuid: null, serial: null },
      asked: [],
    },
  ])('looks the receipts up by $name', async ({ found, asked }) => {
    drive.drives = [logger(found)];
    const ui = await open();
    expect(ui.bridge.callsOf('list_write_receipts')).toEqual(asked);
  });

  it('still shows the files when the receipts cannot be listed', async () => {
    drive.info = file('new', after);
    const ui = await open({
      list_write_receipts: () => {
        throw 'The writes folder cannot be read.';
      },
    });
    expect(ui.lines()[1]).toBe(`The logger's report (INFO.TXT, ${shownFileTime(after)})`);
    expect(ui.verdict()).toBeNull();
  });
});

describe('when the section reads', () => {
  it('reads once when the logger appears, not again on polls that find it, and again on Refresh', async () => {
    drive.drives = [];
    const ui = await open();
    expect(ui.reads()).toBe(0);
    drive.drives = [logger()];
    await advance(1500);
    expect(ui.reads()).toBe(1);
    await advance(1500);
    await advance(1500);
    expect(ui.reads()).toBe(1);
    await ui.press('Refresh', ui.section()!);
    expect(ui.reads()).toBe(2);
  });

  it.each([
    { name: 'mounted elsewhere', next: logger({ path: '/media/u/R-7350' }) },
    { name: 'another logger at the same place', next: logger({ fileSystemUuid: '9F9F-0000' }) },
  ])('reads again for a logger $name', async ({ next }) => {
    const ui = await open();
    drive.drives = [next];
    await advance(1500);
    expect(ui.bridge.callsOf('read_device_files')).toEqual([
      { deviceId, path: '/media/R-7350' },
      { deviceId, path: next.path },
    ]);
  });

  it('forgets what it read when the logger goes, and reads it afresh when it comes back', async () => {
    drive.info = file('first', before);
    const ui = await open();
    drive.drives = [];
    await advance(1500);
    expect(ui.section()).toBeNull();
    drive.info = file('second', after);
    drive.drives = [logger()];
    await advance(1500);
    await settle();
    expect(ui.reads()).toBe(2);
    expect(ui.section()!.querySelector('pre')!.textContent).toBe('second');
  });

  it('reads after a write, and the waiting configuration then is the one written', async () => {
    const ui = await open();
    await ui.write();
    await ui.press('Write', ui.question()!);
    expect(ui.reads()).toBe(2);
    expect(ui.verdict()).toBe('Not applied yet: unplug R-7350 and long-press power.');
    expect(ui.lines().slice(-2)).toEqual(['Differences', 'Same as the form']);
  });
});

describe('Load into the form', () => {
  it('puts the drive settings in the form as unsaved edits, with the reader warnings', async () => {
    drive.config = file('Format=CSV\nTimeZone=+02:00\nColour=blue\nstray line\n', before);
    const ui = await open();
    expect(ui.edited()).toBeNull();
    await ui.press('Load into the form', ui.section()!);
    expect(ui.question()).toBeNull();
    expect([ui.control('Time zone').value, ui.control('File format').value]).toEqual([
      '+02:00',
      'CSV',
    ]);
    expect(ui.edited()).not.toBeNull();
    // One warning a line, as Load… shows them.
    expect(
      [...ui.container.querySelectorAll('.toast-error .toast-lines li')].map(
        (li) => li.textContent,
      ),
    ).toEqual(['Unknown key: Colour', 'Ignored line: stray line']);
    expect(ui.rows()).toEqual([]);
  });

  it.each([
    { answer: 'Cancel', format: 'NMEA', zone: '+00:00' },
    { answer: 'Discard', format: 'CSV', zone: '+02:00' },
  ])('asks about unsaved edits first; $answer', async ({ answer, format, zone }) => {
    drive.config = file('Format=CSV\nTimeZone=+02:00\n', before);
    const ui = await open();
    fireEvent.change(ui.control('File format'), { target: { value: 'NMEA' } });
    await settle();
    await ui.press('Load into the form', ui.section()!);
    expect(ui.question()!.querySelector('.modal-lead')!.textContent).toBe(
      'You have unsaved changes. Save, discard, or cancel?',
    );
    await ui.press(answer, ui.question()!);
    expect([ui.control('File format').value, ui.control('Time zone').value]).toEqual([
      format,
      zone,
    ]);
    expect(ui.edited()).not.toBeNull();
  });
});

describe('Copy', () => {
  const text = 'Firmware 2.4.1\r\nBattery 87%\n';

  it('copies the report exactly through the clipboard and says so', async () => {
    drive.info = file(text, before);
    const writeText = vi.fn(() => Promise.resolve());
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
    const ui = await open();
    await ui.press('Copy', ui.section()!);
    expect(writeText).toHaveBeenCalledWith(text);
    expect(ui.button('Copied', ui.section()!)).toBeDefined();
  });

  it.each([
    { name: 'no clipboard', clipboard: undefined },
    { name: 'a clipboard that refuses', clipboard: { writeText: () => Promise.reject('denied') } },
  ])(
    'copies through a selected text area with $name, and gives the focus back',
    async ({ clipboard }) => {
      drive.info = file(text, before);
      vi.stubGlobal('navigator', { ...navigator, clipboard });
      const copied: (string | undefined)[] = [];
      const execCommand = vi.fn((command: string) => {
        // What the copy command takes: the selection of the element with the focus.
        const area = document.activeElement;
        copied.push(
          area instanceof HTMLTextAreaElement
            ? area.value.slice(area.selectionStart, area.selectionEnd)
            : undefined,
        );
        return command === 'copy';
      });
      document.execCommand = execCommand;
      const ui = await open();
      const copy = ui.button('Copy', ui.section()!)!;
      copy.focus();
      await ui.press('Copy', ui.section()!);
      expect(execCommand).toHaveBeenCalledWith('copy');
      expect(copied).toEqual([text]);
      expect(document.querySelector('textarea')).toBeNull();
      expect(document.activeElement).toBe(copy);
      expect(copy.textContent).toBe('Copied');
    },
  );

  it('does not say Copied when neither way worked', async () => {
    drive.info = file(text, before);
    vi.stubGlobal('navigator', { ...navigator, clipboard: undefined });
    document.execCommand = () => false;
    const ui = await open();
    await ui.press('Copy', ui.section()!);
    expect(ui.button('Copy', ui.section()!)).toBeDefined();
  });
});

describe('the Write question', () => {
  it.each([
    {
      name: 'a waiting configuration that differs',
      config: file('Format=CSV\nTimeZone=+02:00\n', before),
      lead: `${writeBody} This replaces the configuration waiting on the drive.`,
      details: [
        'Time zone: +02:00 → +00:00',
        'File format: CSV — spreadsheet text → FUSION — Veltrana fusion track',
      ],
    },
    {
      name: 'a waiting configuration that is the same',
      config: file(defaultConfigText(), before),
      lead: `${writeBody} The configuration waiting on the drive is the same as the form.`,
      details: [],
    },
    { name: 'nothing waiting', config: null, lead: writeBody, details: [] },
  ])('says what it replaces with $name', async ({ config, lead, details }) => {
    drive.config = config;
    const ui = await open();
    await ui.write();
    const question = ui.question()!;
    expect(question.querySelector('.modal-lead')!.textContent).toBe(lead);
    const list = question.querySelector('.question-details');
    expect([...(list?.querySelectorAll('li') ?? [])].map((item) => item.textContent)).toEqual(
      details,
    );
    const described = question.getAttribute('aria-describedby')!.split(' ');
    expect(described).toEqual([
      question.querySelector('.modal-lead')!.id,
      ...(list ? [list.id] : []),
    ]);
    await ui.press('Cancel', question);
    expect(ui.bridge.callsOf('write_config_to_device')).toEqual([]);
  });
});

describe('receipts of writes', () => {
  it.each([
    { name: 'Default', profile: { id: 'default', displayName: 'Default', builtIn: true } },
    { name: 'Lake', profile: { id: 'p-lake', displayName: 'Lake', builtIn: false } },
  ])('names $name in the single Write, which keeps its own receipt', async ({ name, profile }) => {
    const ui = await open();
    if (name !== 'Default') {
      const item = [...ui.container.querySelectorAll('.profile-item')].find(
        (entry) => entry.querySelector('span')!.textContent === name,
      )!;
      fireEvent.click(item);
      await settle();
    }
    await ui.write();
    await ui.press('Write', ui.question()!);
    const [written] = ui.bridge.callsOf('write_config_to_device');
    expect(written).toEqual({ deviceId, text: written!.text, profile });
    // The receipt came with the write's reply: the page asks for nothing more to keep it.
    expect(ui.bridge.callsOf('append_write_receipt')).toEqual([]);
    expect(drive.receipts.map((stored) => stored.profile)).toEqual([profile]);
    expect(ui.toast()).toBeNull();
  });

  it('names the profile in each write of a write to all', async () => {
    const hub = fakeHub(twoLoggers);
    const ui = await open(hub.handlers);
    await ui.press('Write to all 2 loggers');
    await ui.press('Write to all', ui.container.querySelector('.modal')!);
    const writes = ui.bridge.callsOf('write_config_to_drive');
    expect(writes.map((call) => call.path)).toEqual(['/media/R-7350', '/media/R-73501']);
    expect(writes.map((call) => call.text)).toEqual([
      hub.files.get('/media/R-7350'),
      hub.files.get('/media/R-73501'),
    ]);
    expect(writes.map((call) => call.profile)).toEqual([
      { id: 'default', displayName: 'Default', builtIn: true },
      { id: 'default', displayName: 'Default', builtIn: true },
    ]);
    expect(ui.bridge.callsOf('append_write_receipt')).toEqual([]);
  });

  const failures = [
    {
      name: 'the native sentence',
      reply: { receipt: null, receiptFailure: 'The writes folder is read-only.' },
      sentence: 'The writes folder is read-only.',
    },
    {
      name: 'a reply of another shape',
      reply: { receipt: { time: 'yesterday' }, receiptFailure: null },
      sentence: 'The record of the write from the native side is malformed.',
    },
  ];

  it.each(failures)(
    'warns when the record of a single Write cannot be saved ($name), and the write stands',
    async ({ reply, sentence }) => {
      const ui = await open({
        write_config_to_device: ({ text }) => {
          drive.config = file(String(text), after);
          return reply;
        },
      });
      await ui.write();
      await ui.press('Write', ui.question()!);
      expect(ui.toast()).toBe(
        `The configuration was written, but the record of it could not be saved: ${sentence}`,
      );
      expect(ui.container.querySelector('.modal h2')!.textContent).toBe('Configuration written');
      // The drive is read again all the same: the configuration waits there.
      expect(ui.reads()).toBe(2);
      expect(ui.lines()[1]).toMatch(/^A configuration is waiting on R-7350/);
    },
  );

  it.each(failures)(
    'warns when the records of a write to all cannot be saved ($name), and every row stays written',
    async ({ reply, sentence }) => {
      const hub = fakeHub(twoLoggers);
      const write = hub.handlers.write_config_to_drive!;
      const ui = await open({
        ...hub.handlers,
        write_config_to_drive: async (args) => {
          await write(args);
          return reply;
        },
      });
      await ui.press('Write to all 2 loggers');
      await ui.press('Write to all', ui.container.querySelector('.modal')!);
      expect(ui.container.querySelector('.modal h2')!.textContent).toBe('Written to all 2 loggers');
      expect(hub.files.size).toBe(2);
      expect(ui.toast()).toBe(
        `The configuration was written, but the record of it could not be saved: ${sentence}`,
      );
    },
  );
});

describe('accessibility of the section', () => {
  const states: { name: string; set: () => void }[] = [
    { name: 'a failed read', set: () => {} },
    { name: 'neither file', set: () => {} },
    {
      name: 'a waiting configuration with differences',
      set: () => {
        drive.config = file('Format=CSV\n', before);
      },
    },
    {
      name: 'a waiting configuration, the same',
      set: () => {
        drive.config = file(defaultConfigText(), before);
      },
    },
    {
      name: 'a report differing from the receipt, with a verdict',
      set: () => {
        drive.info = file('Format=GPX\n', after);
        drive.receipts = [receipt('Format=CSV\n')];
      },
    },
  ];
  const themes = ['light', 'dark'] as const;

  afterEach(() => {
    document.documentElement.style.colorScheme = '';
  });

  describe.each(themes)('in the %s theme', (theme) => {
    it.each(states)('has no finding with $name', async ({ name, set }) => {
      set();
      // The page follows the desktop's preference through `color-scheme`; the colours need a layout,
      // which the page tests' DOM does not make, and the real window checks them.
      document.documentElement.style.colorScheme = theme;
      const ui = await open(
        name === 'a failed read'
          ? {
              read_device_files: () => {
                throw 'CONFIG.TXT on R-7350 is a link.';
              },
            }
          : {},
      );
      const section = ui.section()!;
      expect(section).not.toBeNull();
      const result = await axe.run(section, { rules: { 'color-contrast': { enabled: false } } });
      expect(result.violations.map((violation) => violation.id)).toEqual([]);
    });
  });
});
