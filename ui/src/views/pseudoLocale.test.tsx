// @vitest-environment happy-dom
// A view drawn in the pseudo-locale shows every text marked ⟦…⟧: a text left bare escaped the
// translator, and would stay English in every language.
import { act, cleanup, fireEvent, render } from '@testing-library/preact';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import pseudoCatalogue from 'virtual:catalogue/en-XA';
import { afterEach, describe, expect, it } from 'vitest';
import { AppShell } from '../app/AppShell';
import { createTranslator } from '../i18n/translator';
import { getDeviceModule, logModes, speedMaskModeOptions, timeZoneOffsets } from '../model';
import type { DriveRecord, VolumeInfo, WriteReceipt } from '../records';
import { nextTask } from '../testing/async';
import {
  installFakeBridge,
  logger,
  oneDrive,
  oneLogger,
  storedProfile,
  twoDrives,
  twoLoggers,
  unmountedLogger,
  volume,
  withFakePollTimerPerTest,
  writeReceipt,
  type CommandHandler,
} from '../testing/fakeBridge';
import { uiTextsFor } from '../texts/uiTexts';
import { DeviceBar } from './DeviceBar';
import { TextsContext } from './textsContext';
import { TranslatorContext } from './translatorContext';

afterEach(cleanup);

const device = getDeviceModule();
const tr = createTranslator('en-XA', pseudoCatalogue);

/**
 * What of `text` is not inside ⟦…⟧ and is not allowed to be: the product's names, CONFIG.TXT and
 * INFO.TXT, mount points and numbers stay as they are in every language.
 */
function unmarked(text: string): string[] {
  const kept = [device.fullName, device.displayName, device.volumeLabel, 'CONFIG.TXT', 'INFO.TXT'];
  let rest = text.replace(/⟦[^⟧]*⟧/g, ' ');
  for (const word of kept) rest = rest.split(word).join(' ');
  return rest
    .replace(/\/[\w/.-]+/g, ' ')
    .replace(/[\d\s·()…:,.]+/g, ' ')
    .split(' ')
    .filter((piece) => piece !== '');
}

/** Every text the view shows or names: its text, and its titles and accessible names. */
function shownTexts(root: Element): string[] {
  const attributes = [...root.querySelectorAll('[title], [aria-label]')].flatMap((element) =>
    ['title', 'aria-label'].map((name) => element.getAttribute(name) ?? ''),
  );
  return [root.textContent ?? '', ...attributes];
}

function renderBar(
  found: VolumeInfo,
  drives: DriveRecord[],
  extra: Partial<{ notAnswering: boolean; unmounted: DriveRecord; readOnly: boolean }> = {},
) {
  return render(
    <TranslatorContext.Provider value={tr}>
      <TextsContext.Provider value={uiTextsFor('other', device, tr)}>
        <DeviceBar
          state={{
            volume: found,
            drives,
            unmounted: extra.unmounted ?? null,
            deviceLabel: device.volumeLabel,
            notAnswering: extra.notAnswering ?? false,
            writing: false,
            ejecting: false,
            revealing: false,
            mounting: false,
            errorFields: [],
            notYetWritten: 1,
            fleetBusy: false,
            readOnly: extra.readOnly ?? false,
          }}
          on={{
            write: () => {},
            writeAll: () => {},
            writeNotYetWritten: () => {},
            reveal: () => {},
            eject: () => {},
            mount: () => {},
            showError: () => {},
          }}
        />
      </TextsContext.Provider>
    </TranslatorContext.Provider>,
  );
}

describe('the device bar in the pseudo-locale', () => {
  it.each([
    ['waiting for a logger', () => renderBar(volume(), [])],
    ['one logger', () => renderBar(oneDrive, oneLogger)],
    ['one read-only logger', () => renderBar(oneDrive, oneLogger, { readOnly: true })],
    [
      'a logger not mounted',
      () => renderBar(volume(), unmountedLogger, { unmounted: unmountedLogger[0] }),
    ],
    ['a fleet', () => renderBar(twoDrives, twoLoggers)],
    ['a logger not answering', () => renderBar(oneDrive, oneLogger, { notAnswering: true })],
  ])('%s: no text escapes the catalogue', (_name, draw) => {
    const { container } = draw();
    const texts = shownTexts(container);
    expect(texts.join(' ')).toContain('⟦');
    expect(texts.flatMap(unmarked)).toEqual([]);
  });
});

// The whole window in the pseudo-locale, in each of its main states and with each dialog open.

withFakePollTimerPerTest();

const lake = storedProfile('p-lake', 'Lake');
const seconds = (iso: string) => String(Date.parse(iso) / 1000);
const nativeSentence = 'Read-only file system (os error 30)';
const taggedLogger = logger({ tag: 'Ridge' } as Partial<DriveRecord>);
const anonymousLogger = logger({
  path: '/media/R-73501',
  device: '/dev/sdc1',
  serial: null,
  fileSystemUuid: null,
  driveName: null,
});
const secondLogger = logger({
  path: '/media/R-73502',
  device: '/dev/sdd1',
  serial: 'R7350-0002',
  fileSystemUuid: 'U2',
});
const fixture = (name: string) =>
  readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../tracks/fixtures', name), 'utf8');
const trackFiles: Record<string, string> = {
  'DATA/walk.gpx': fixture('walk.gpx'),
  'DATA/empty.gpx': fixture('empty.gpx'),
};
const recordings = [
  { file: 'DATA/0001.FUSION', size: 4096, modifiedAt: seconds('2026-12-16T09:00:00Z') },
  ...Object.entries(trackFiles).map(([file, text]) => ({
    file,
    size: text.length,
    modifiedAt: seconds('2026-12-16T09:00:00Z'),
  })),
];
const failedReceipt: WriteReceipt = {
  ...writeReceipt({ time: '2026-12-10T12:00:00Z' }),
  outcome: 'failed',
  failure: nativeSentence,
};

/**
 * What may stay bare besides numbers, paths and times: what the test itself fed the window (profile
 * names, loggers' serials and drive names, the native side's sentence), and the CONFIG.TXT keys and
 * values. The model's own texts (captions, help, choices, the form's notes, a logger's state) are the
 * window's to translate, as every other text.
 */
function keptTexts(): string[] {
  return [
    ...[device.fullName, device.displayName, device.volumeLabel, 'Veltrana'],
    ...['CONFIG.TXT', 'INFO.TXT', 'Lake', 'Ridge', 'R7350-0001', 'R7350-0002', nativeSentence],
    ...[...recordings.map((recording) => recording.file), 'Morning walk', 'Colour', 'Lake x'],
    ...device.settingGroups.flatMap((group) => [group.header, ...group.keys]),
    ...[...logModes, ...timeZoneOffsets],
    ...Object.values(device.fieldTexts).flatMap((text) =>
      (text.options ?? []).map((option) => option.value),
    ),
    ...speedMaskModeOptions.map((option) => option.value),
    ...['KM', 'MI', 'ON', 'OFF'],
    // A size's unit, as every language writes it.
    ...['KiB', 'MiB', 'GiB'],
  ].sort((a, b) => b.length - a.length);
}

/**
 * The runs of `root`'s texts and named attributes that are not in the pseudo-locale's letters and are
 * not allowed to be: outside ⟦…⟧, or filled into a message as they came.
 */
function bareTexts(root: Element): string[] {
  const kept = keptTexts();
  const named = ['title', 'aria-label', 'placeholder', 'alt', 'label'];
  const texts = [
    root.textContent ?? '',
    ...[...root.querySelectorAll('*')].flatMap((element) =>
      named.map((name) => element.getAttribute(name) ?? ''),
    ),
  ];
  return texts.flatMap((text) => {
    let rest = text;
    for (const word of kept) rest = rest.split(word).join('   ');
    return (
      rest
        // A word in the pseudo-locale's letters came through the catalogue. What is left inside ⟦…⟧ was
        // filled into a message as it came (an English caption in a translated sentence).
        .replace(/[\p{L}\p{M}]+/gu, (word) => (/[^\x00-\x7f]/.test(word) ? ' ' : word))
        .replace(/[⟦⟧]/g, '   ')
        .replace(/\d{1,2}\/\d{1,2}\/\d{4},? \d{1,2}:\d{2}(:\d{2})?\s?(AM|PM)?/g, '   ')
        // A key's letter on the Help page: S of Ctrl+S, F of F1.
        .replace(/\b(F\d+|[A-Z])\b/g, '   ')
        .replace(/\/[\w/.-]+/g, '   ')
        .replace(/[\d·()…:,.+\-–—−×%“”"?#=\s]+/g, (gap) => (gap.length > 2 ? '   ' : ' '))
        .split(/\s{3,}/)
        .map((piece) => piece.trim())
        .filter((piece) => /\p{L}/u.test(piece))
    );
  });
}

async function settle(rounds = 12) {
  for (let round = 0; round < rounds; round++) {
    await act(async () => {
      await nextTask();
    });
  }
}

async function openWindow(handlers: Record<string, CommandHandler> = {}) {
  const bridge = installFakeBridge({
    list_profiles: () => [lake],
    load_profile: () => '[SETTINGS]\nTimeZone=+02:00\n',
    count_unlisted_profiles: () => ({ count: 2, folder: '/home/u/profiles/r7350' }),
    ...handlers,
  });
  const { container } = render(
    <AppShell translator={tr} clock={() => new Date('2026-12-17T04:00:00Z')} zone={() => 0} />,
  );
  await settle();
  const q = <E extends Element = HTMLElement>(selector: string) =>
    container.querySelector<E>(selector)!;
  const ui = {
    bridge,
    container,
    q,
    menu: async (command: string) => {
      act(() => bridge.emit('menu-command', { command }));
      await settle();
    },
    press: async (selector: string) => {
      fireEvent.click(q(selector));
      await settle();
    },
    emit: async (name: string, payload: unknown) => {
      act(() => bridge.emit(name, payload));
      await settle();
    },
    chooseLake: async () => {
      const item = [...container.querySelectorAll('.profile-item')].find((entry) =>
        entry.textContent?.includes('Lake'),
      )!;
      fireEvent.click(item);
      await settle();
    },
  };
  return ui;
}

type Window = Awaited<ReturnType<typeof openWindow>>;

const oneLoggerWithFiles: Record<string, CommandHandler> = {
  list_device_drives: () => [taggedLogger],
  list_logger_tags: () => [],
  read_device_files: () => ({
    config: { text: '[SETTINGS]\nTimeZone=+01:00\n', modifiedAt: seconds('2026-12-16T18:00:00Z') },
    info: { text: '[SETTINGS]\nTimeZone=+03:00\n', modifiedAt: seconds('2026-12-16T17:00:00Z') },
  }),
  list_write_receipts: () => ({
    records: [
      writeReceipt({ time: '2026-12-16T10:00:00Z', text: '[SETTINGS]\r\nTimeZone=+04:00\r\n' }),
    ],
    skipped: 0,
  }),
  list_recordings: () => ({ recordings, unreadable: [] }),
  read_recording: ({ file, offset }) => {
    const text = trackFiles[String(file)].slice(Number(offset));
    return { text, next: Number(offset) + text.length, size: text.length };
  },
};
const threeLoggers: Record<string, CommandHandler> = {
  list_device_drives: () => [taggedLogger, anonymousLogger, secondLogger],
  write_config_to_drive: ({ path }) => {
    if (path === secondLogger.path) throw nativeSentence;
    return null;
  },
  'plugin:dialog|open': () => '/backup',
  start_offload: () => 'offload-1',
};
const offloadReport = (path: string, found: Record<string, unknown> = {}) => ({
  path,
  folder: `/backup/${path.split('/').pop()}`,
  filesVerified: 3,
  filesFailed: 0,
  bytes: 2_500_000,
  failedFiles: [],
  failure: null,
  manifestFailure: null,
  complete: true,
  filesCleared: 0,
  filesToClear: 2,
  bytesToClear: 2_400_000,
  clearFailure: null,
  ...found,
});

/** Each state, what shows that it was reached, and how to reach it. */
const windowStates: [string, string, () => Promise<Window>][] = [
  ['the form without a logger', '.config-form .schedule-bar', () => openWindow()],
  [
    'many profiles, filtered to none',
    '.filter-note',
    async () => {
      const many = Array.from({ length: 12 }, (_, n) => storedProfile(`p-${n}`, `Lake ${n}`));
      const ui = await openWindow({ list_profiles: () => many });
      fireEvent.input(ui.q('.profile-filter input'), { target: { value: 'Lake x' } });
      await settle();
      return ui;
    },
  ],
  [
    'the help page',
    '.help-page .help-keys',
    async () => {
      const ui = await openWindow();
      await ui.menu('help');
      return ui;
    },
  ],
  [
    'how to apply',
    '.modal ol',
    async () => {
      const ui = await openWindow();
      await ui.press('.top-actions > button');
      return ui;
    },
  ],
  [
    'Save As with a name that is taken',
    '.modal-actions .secondary + .secondary',
    async () => {
      const ui = await openWindow();
      await ui.menu('saveAs');
      fireEvent.input(ui.q('.modal-input'), { target: { value: 'Lake' } });
      await settle();
      return ui;
    },
  ],
  [
    'the rename prompt',
    '.modal-input',
    async () => {
      const ui = await openWindow();
      await ui.chooseLake();
      await ui.menu('rename');
      return ui;
    },
  ],
  [
    'the delete question',
    '[role="alertdialog"] .danger',
    async () => {
      const ui = await openWindow();
      await ui.chooseLake();
      await ui.menu('delete');
      return ui;
    },
  ],
  [
    'a speed mask amount out of range',
    '.speed-mask-note p',
    async () => {
      const ui = await openWindow();
      const mode = ui.q<HTMLSelectElement>('.speed-mask-row select');
      fireEvent.change(mode, { target: { value: 'ON' } });
      await settle();
      fireEvent.input(ui.q('.speed-mask-row input'), { target: { value: '500' } });
      await settle();
      return ui;
    },
  ],
  [
    'one logger with its files, report and tracks',
    '.drive-report-differences',
    async () => {
      const ui = await openWindow(oneLoggerWithFiles);
      await ui.press('.drive-tracks button');
      // The look's chunk is a dynamic import: many tasks on a busy machine.
      for (let round = 0; round < 200 && !ui.container.querySelector('.track-drawing'); round++) {
        await settle(1);
      }
      expect(ui.container.querySelectorAll('.track-drawing')).toHaveLength(1);
      expect(ui.container.querySelectorAll('.tracks-file')).toHaveLength(recordings.length);
      expect(ui.container.querySelector('.tracks-reading-file')).toBeNull();
      return ui;
    },
  ],
  [
    'a profile whose file holds a line the logger does not know',
    '.toast-lines',
    async () => {
      const ui = await openWindow({
        load_profile: () => '[SETTINGS]\nTimeZone=+02:00\nColour=red\n',
      });
      await ui.chooseLake();
      return ui;
    },
  ],
  [
    'the schedule switched on over motion detection, with a wake time out of range',
    '.field-error',
    async () => {
      const ui = await openWindow();
      const select = (key: string) =>
        ui.q<HTMLSelectElement>(`.field[data-setting="${key}"] select`);
      fireEvent.change(select('MotionDetectionMode'), { target: { value: 'M' } });
      await settle();
      fireEvent.change(select('Schedule'), { target: { value: 'ON' } });
      await settle();
      expect(ui.q('.toast-info')).not.toBeNull();
      fireEvent.input(ui.q('.field[data-setting="Wake"] input'), { target: { value: '25:00' } });
      await settle();
      return ui;
    },
  ],
  [
    'the write question with the settings it changes',
    '.question-details',
    async () => {
      const ui = await openWindow(oneLoggerWithFiles);
      await ui.menu('write');
      return ui;
    },
  ],
  [
    'the next steps after a write',
    '.modal-note',
    async () => {
      const ui = await openWindow({ ...oneLoggerWithFiles, write_config_to_device: () => null });
      await ui.menu('write');
      await ui.press('[role="alertdialog"] .primary');
      return ui;
    },
  ],
  [
    'a failed write',
    '.toast-error',
    async () => {
      const ui = await openWindow({
        ...oneLoggerWithFiles,
        write_config_to_device: () => {
          throw nativeSentence;
        },
      });
      await ui.menu('write');
      await ui.press('[role="alertdialog"] .primary');
      return ui;
    },
  ],
  [
    'writes cut off by an earlier run',
    '.toast-error',
    () =>
      openWindow({
        take_cut_off_writes: () => [
          {
            mountPoint: '/media/R-7350',
            profile: { id: 'p-lake', displayName: 'Lake', builtIn: false },
          },
          { mountPoint: null, profile: null },
        ],
      }),
  ],
  ['the loggers list', '.tag-field-none', () => openWindow(threeLoggers)],
  [
    "one logger's own write, asked with the settings it changes",
    '.question-details',
    async () => {
      const ui = await openWindow({
        ...threeLoggers,
        read_device_files: oneLoggerWithFiles.read_device_files,
      });
      await ui.press('.logger-row .logger-actions button');
      return ui;
    },
  ],
  [
    'the write to all, asked',
    '.fleet-write .modal-lead',
    async () => {
      const ui = await openWindow(threeLoggers);
      await ui.menu('writeAll');
      return ui;
    },
  ],
  [
    'the write to all, done with a failure',
    '.fleet-write ol',
    async () => {
      const ui = await openWindow(threeLoggers);
      await ui.menu('writeAll');
      await ui.press('.fleet-write .primary');
      return ui;
    },
  ],
  [
    'the copy of recordings under way',
    '.offload-total',
    async () => {
      const ui = await openWindow(threeLoggers);
      await ui.press('.copy-all');
      const [first, second] = [taggedLogger, anonymousLogger];
      for (const [logger, secondsLeft] of [
        [0, 90],
        [1, 20],
      ] as const) {
        await ui.emit('offload-progress', {
          batchId: 'offload-1',
          logger,
          filesDone: 1,
          filesTotal: 4,
          bytesDone: 500_000,
          bytesTotal: 2_000_000,
          secondsLeft,
        });
      }
      expect([first, second]).toHaveLength(2);
      return ui;
    },
  ],
  [
    'the copy of recordings reported, and the clearing asked',
    '[role="alertdialog"]',
    async () => {
      const ui = await openWindow(threeLoggers);
      await ui.press('.copy-all');
      await ui.emit('offload-finished', {
        batchId: 'offload-1',
        loggers: [
          offloadReport(taggedLogger.path!),
          offloadReport(anonymousLogger.path!, {
            complete: false,
            filesFailed: 1,
            failedFiles: [{ path: 'DATA/imu.bin', failure: nativeSentence }],
          }),
          offloadReport(secondLogger.path!, { filesCleared: 3 }),
        ],
        storeFailure: null,
      });
      await ui.press('.offload-rows > li button');
      return ui;
    },
  ],
  [
    'the history with a failed write, skipped lines and an export',
    '.history-text',
    async () => {
      const ui = await openWindow({
        list_device_drives: () => [taggedLogger],
        list_write_receipts: () => ({
          records: [writeReceipt(), failedReceipt, writeReceipt({ time: '2026-12-01T08:05:00Z' })],
          skipped: 2,
        }),
        'plugin:dialog|save': () => '/home/u/writes.csv',
        write_text_file: () => null,
      });
      await ui.menu('history');
      for (const button of ui.container.querySelectorAll<HTMLElement>('.history-row button')) {
        fireEvent.click(button);
      }
      await ui.press('.history-actions button');
      return ui;
    },
  ],
  [
    'the question before quitting while a write runs',
    '[role="alertdialog"]',
    async () => {
      const ui = await openWindow({
        ...oneLoggerWithFiles,
        write_config_to_device: () => new Promise(() => {}),
      });
      await ui.menu('write');
      await ui.press('[role="alertdialog"] .primary');
      void window.__VELTRANA_CONFIRM_CLOSE__!();
      await settle();
      return ui;
    },
  ],
];

describe('the window in the pseudo-locale', () => {
  it.each(windowStates)('%s: no text escapes the catalogue', async (_name, shows, draw) => {
    await draw();
    expect(document.querySelector(shows)).not.toBeNull();
    const texts = bareTexts(document.body);
    expect(document.body.textContent).toContain('⟦');
    expect(texts).toEqual([]);
  });
});
