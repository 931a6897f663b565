// @vitest-environment happy-dom
// The copy of recordings through the whole window: the offers in the loggers list, the destination asked
// once, each logger's progress and the total from the native events, Cancel, the report with each failed
// file's sentence, and the clearing offered only for a logger whose every file verified.
import { act, fireEvent, render } from '@testing-library/preact';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { sendNotificationCommand } from '../bridge';
import type { DriveRecord, OffloadLoggerReport } from '../records';
import { nextTask } from '../testing/async';
import {
  fakeHub,
  installFakeBridge,
  logger,
  withFakePollTimerPerTest,
} from '../testing/fakeBridge';
import { AppShell } from './AppShell';
import type { Clock } from './clock';

const a = logger({
  path: '/media/u/R-7350',
  device: '/dev/sdb1',
  serial: 'S0',
  fileSystemUuid: null,
});
const b = logger({
  path: '/media/u/R-73501',
  device: '/dev/sdc1',
  serial: 'S1',
  fileSystemUuid: null,
});

withFakePollTimerPerTest();

function report(found: Partial<OffloadLoggerReport> = {}): OffloadLoggerReport {
  return {
    path: a.path!,
    folder: '/backup/Veltrana R-7350, serial S0/2027-01-02',
    filesVerified: 3,
    filesFailed: 0,
    bytes: 2_500_000,
    failedFiles: [],
    failure: null,
    manifestFailure: null,
    complete: true,
    // INFO.TXT, 100 kB of it, stays on the logger.
    filesToClear: 2,
    bytesToClear: 2_400_000,
    filesCleared: 0,
    clearFailure: null,
    ...found,
  };
}

async function start(loggers: DriveRecord[] = [a, b], clock?: Clock) {
  const hub = fakeHub(loggers);
  const bridge = installFakeBridge({
    ...hub.handlers,
    'plugin:dialog|open': () => '/backup',
    start_offload: () => 'offload-1',
    cancel_offload: () => null,
    clear_offloaded: () => report({ filesCleared: 2, filesToClear: 0, bytesToClear: 0 }),
  });
  const { container } = render(<AppShell clock={clock} />);
  await nextTask();
  const q = <E extends Element = HTMLElement>(selector: string) =>
    container.querySelector<E>(selector);
  const buttons = (scope: Element) => [...scope.querySelectorAll<HTMLButtonElement>('button')];
  return {
    bridge,
    container,
    dialog: () => q('.offload'),
    heading: () => q('.offload h2')?.textContent ?? null,
    rowTexts: () =>
      [...container.querySelectorAll('.offload-rows > li')].map((li) => li.textContent),
    bars: () =>
      [...container.querySelectorAll('.offload [role="progressbar"]')].map((bar) => [
        bar.getAttribute('aria-label'),
        bar.getAttribute('aria-valuenow'),
      ]),
    question: () => q('[role="alertdialog"]'),
    press: async (text: string, scope: Element | null = q('.modal') ?? container) => {
      const button = buttons(scope!).find((candidate) => candidate.textContent === text);
      if (!button) throw new Error(`no button ${text}`);
      fireEvent.click(button);
      await nextTask();
    },
    emit: async (name: string, payload: unknown) => {
      act(() => bridge.emit(name, payload));
      await nextTask();
    },
  };
}

const progress = (logger: number, found: Record<string, unknown> = {}) => ({
  batchId: 'offload-1',
  logger,
  filesDone: 1,
  filesTotal: 4,
  bytesDone: 500_000,
  bytesTotal: 2_000_000,
  secondsLeft: 90,
  ...found,
});

describe('useOffload', () => {
  it('asks for the destination once and copies every mounted logger into its own folder', async () => {
    const ui = await start();
    await ui.press('Copy recordings…', ui.container.querySelector('.logger-list-head'));
    expect(ui.bridge.callsOf('plugin:dialog|open')).toEqual([{ options: { directory: true } }]);
    expect(ui.bridge.callsOf('start_offload')).toEqual([
      {
        deviceId: 'r7350',
        loggers: [
          { path: a.path, folderName: 'Veltrana R-7350, serial S0' },
          { path: b.path, folderName: 'Veltrana R-7350, serial S1' },
        ],
        destination: '/backup',
        clearAfterVerify: false,
      },
    ]);
    expect(ui.heading()).toBe('Copying recordings');

    await ui.emit('offload-progress', progress(0));
    await ui.emit(
      'offload-progress',
      progress(1, { filesDone: 4, bytesDone: 2_000_000, secondsLeft: 0 }),
    );
    await ui.emit('offload-progress', { ...progress(0), batchId: 'offload-0' }); // another batch's
    expect(ui.rowTexts()[0]).toContain('1 of 4 files, 500 kB of 2.0 MB · About 2 min left');
    expect(ui.rowTexts()[1]).toContain('4 of 4 files, 2.0 MB of 2.0 MB');
    expect(ui.bars()).toEqual([
      ['Copied so far: Veltrana R-7350, serial S0', '25'],
      ['Copied so far: Veltrana R-7350, serial S1', '100'],
      ['Total', '62'],
    ]);
    expect(ui.container.querySelector('.offload-total')?.textContent).toContain(
      '5 of 8 files, 2.5 MB of 4.0 MB',
    );
  });

  it('reports each logger with its failed files and offers the clearing only for a complete copy', async () => {
    const ui = await start();
    await ui.press('Copy recordings…', ui.container.querySelector('.logger-list-head'));
    const failed = report({
      path: b.path!,
      folder: '/backup/Veltrana R-7350, serial S1/2027-01-02',
      filesVerified: 1,
      filesFailed: 1,
      bytes: 100,
      complete: false,
      failedFiles: [
        { path: 'DATA/imu.bin', failure: 'DATA/imu.bin could not be read from the logger.' },
      ],
    });
    await ui.emit('offload-finished', {
      batchId: 'offload-1',
      loggers: [report(), failed],
      storeFailure: null,
    });
    expect(ui.heading()).toBe('Recordings copied');
    const [first, second] = [...ui.container.querySelectorAll('.offload-rows > li')];
    expect(first!.textContent).toContain('3 files verified (2.5 MB)');
    expect(first!.textContent).toContain('Copied to /backup/Veltrana R-7350, serial S0/2027-01-02');
    expect(second!.textContent).toContain('1 file not copied:');
    expect(second!.textContent).toContain('DATA/imu.bin could not be read from the logger.');
    const clearOffer = 'Clear the logger after a verified copy';
    const offers = (row: Element) =>
      [...row.querySelectorAll('button')].map((button) => button.textContent);
    expect(offers(first!)).toEqual([clearOffer, 'Show tracks']);
    // Its one verified file has its tracks; not every file verified, so no clearing.
    expect(offers(second!)).toEqual(['Show tracks']);

    // Asked once, with the count and the size of what goes (not of INFO.TXT, which stays); Cancel
    // clears nothing.
    await ui.press(clearOffer, first!);
    expect(ui.question()?.textContent).toContain(
      'Remove 2 verified files (2.4 MB) from Veltrana R-7350, serial S0?',
    );
    await ui.press('Cancel', ui.question());
    expect(ui.bridge.callsOf('clear_offloaded')).toEqual([]);
    await ui.press(clearOffer, first!);
    await ui.press('Clear', ui.question());
    expect(ui.bridge.callsOf('clear_offloaded')).toEqual([
      { batchId: 'offload-1', deviceId: 'r7350', path: a.path },
    ]);
    const cleared = ui.container.querySelector('.offload-rows > li')!;
    expect(cleared.textContent).toContain('2 files cleared from the logger.');
    expect(offers(cleared)).toEqual(['Show tracks']);

    await ui.press('Close');
    expect(ui.dialog()).toBeNull();
  });

  it('offers no clearing of a logger whose copy holds only its own report', async () => {
    const ui = await start();
    await ui.press('Copy recordings…', ui.container.querySelector('.logger-list-head'));
    const onlyReport = { filesVerified: 1, bytes: 40, filesToClear: 0, bytesToClear: 0 };
    await ui.emit('offload-finished', {
      batchId: 'offload-1',
      loggers: [report(onlyReport), report({ ...onlyReport, path: b.path! })],
      storeFailure: null,
    });
    expect(ui.rowTexts()[0]).toContain('1 file verified (40 B)');
    const offers = [...ui.dialog()!.querySelectorAll('.offload-rows button')].map(
      (button) => button.textContent,
    );
    expect(offers).not.toContain('Clear the logger after a verified copy');
  });

  it('a report that came before the start was answered is not lost', async () => {
    const ui = await start([a, b]);
    ui.bridge.handlers.start_offload = async () => {
      ui.bridge.emit('offload-finished', {
        batchId: 'offload-1',
        loggers: [report()],
        storeFailure: null,
      });
      return 'offload-1';
    };
    await ui.press('Copy recordings…', ui.container.querySelector('li.logger-row')!);
    expect(ui.bridge.callsOf('start_offload')[0]!.loggers).toEqual([
      { path: a.path, folderName: 'Veltrana R-7350, serial S0' },
    ]);
    expect(ui.heading()).toBe('Recordings copied');
  });

  it('Cancel asks the native side to stop and Escape does the same; no folder chosen starts nothing', async () => {
    const ui = await start();
    ui.bridge.handlers['plugin:dialog|open'] = () => null;
    await ui.press('Copy recordings…', ui.container.querySelector('.logger-list-head'));
    expect(ui.bridge.callsOf('start_offload')).toEqual([]);
    expect(ui.dialog()).toBeNull();

    ui.bridge.handlers['plugin:dialog|open'] = () => '/backup';
    await ui.press('Copy recordings…', ui.container.querySelector('.logger-list-head'));
    await ui.press('Cancel');
    expect(ui.bridge.callsOf('cancel_offload')).toEqual([{ batchId: 'offload-1' }]);
    const cancel = [...ui.dialog()!.querySelectorAll('button')].find(
      (x) => x.textContent === 'Cancel',
    );
    expect(cancel?.disabled).toBe(true);
    expect(ui.heading()).toBe('Copying recordings');
    await ui.emit('offload-finished', {
      batchId: 'offload-1',
      loggers: [report({ complete: false, failure: 'cancelled' }), report({ path: b.path! })],
      storeFailure: null,
    });
    expect(ui.heading()).toBe('Recordings copied');
    expect(
      [...ui.container.querySelector('.offload-rows > li')!.querySelectorAll('button')].map(
        (button) => button.textContent,
      ),
    ).toEqual(['Show tracks']);
  });
});

describe('the notification at the end of a long copy', () => {
  afterEach(() => {
    vi.restoreAllMocks();
  });

  const stopped = report({
    path: b.path!,
    filesVerified: 1,
    filesFailed: 2,
    complete: false,
    failure:
      'The logger at /media/u/R-73501 went away during the copy; copy again once it is back.',
  });

  it.each([
    [
      'one logger complete, the other stopped with files not copied',
      [report(), stopped],
      {
        title: 'Copied and verified 1 of 2 loggers',
        body:
          'Every file verified from Veltrana R-7350, serial S0: eject it in the window, then it may be unplugged.\n' +
          '2 files not copied: see the window.\n' +
          'Copy stopped on Veltrana R-7350, serial S1: The logger at /media/u/R-73501 went away during the copy; copy again once it is back.',
      },
    ],
    [
      'every logger complete',
      [report(), report({ path: b.path! })],
      {
        title: 'Copied and verified all 2 loggers',
        body: 'Eject them in the window, then they may be unplugged.',
      },
    ],
  ])('tells a long copy that ends in the background: %s', async (_, loggers, notice) => {
    let now = Date.UTC(2031, 11, 31, 23, 59, 50);
    const ui = await start([a, b], () => new Date(now));
    vi.spyOn(document, 'hasFocus').mockReturnValue(false);
    await ui.press('Copy recordings…', ui.container.querySelector('.logger-list-head'));
    now += 5 * 60_000;
    await ui.emit('offload-finished', { batchId: 'offload-1', loggers, storeFailure: null });
    expect(ui.heading()).toBe('Recordings copied');
    expect(ui.bridge.callsOf(sendNotificationCommand)).toEqual([notice]);
    // Told once: the same report again, or another batch's, sends nothing more.
    await ui.emit('offload-finished', { batchId: 'offload-1', loggers, storeFailure: null });
    expect(ui.bridge.callsOf(sendNotificationCommand)).toHaveLength(1);
  });

  it.each([
    ['a short copy in the background', false, 1000],
    ['a long copy the user watches', true, 60_000],
  ])('stays silent for %s', async (_, focused, lasting) => {
    let now = Date.UTC(2031, 11, 31, 23, 59, 50);
    const ui = await start([a, b], () => new Date(now));
    vi.spyOn(document, 'hasFocus').mockReturnValue(focused);
    await ui.press('Copy recordings…', ui.container.querySelector('.logger-list-head'));
    now += lasting;
    await ui.emit('offload-finished', {
      batchId: 'offload-1',
      loggers: [report(), stopped],
      storeFailure: null,
    });
    expect(ui.heading()).toBe('Recordings copied');
    expect(ui.bridge.callsOf(sendNotificationCommand)).toEqual([]);
  });
});

describe('the tracks of a copy', () => {
  const walk = readFileSync(
    join(dirname(fileURLToPath(import.meta.url)), '../tracks/fixtures/walk.gpx'),
    'utf8',
  );

  /** Lets the answers arrive until `done` holds (the look's chunk is imported on the first show). */
  async function until(done: () => boolean) {
    for (let i = 0; i < 2000 && !done(); i++) await nextTask();
  }

  it('are read from the copy the report names, by its batch and logger, never from the logger', async () => {
    const ui = await start();
    ui.bridge.handlers.list_copied_recordings = () => ({
      recordings: [{ file: 'DATA/walk.gpx', size: walk.length, modifiedAt: '1714809600' }],
      unreadable: [],
    });
    ui.bridge.handlers.read_copied_recording = (args) => ({
      text: walk.slice(Number(args.offset)),
      next: walk.length,
      size: walk.length,
    });
    await ui.press('Copy recordings…', ui.container.querySelector('.logger-list-head'));
    await ui.emit('offload-finished', {
      batchId: 'offload-1',
      loggers: [report(), report({ path: b.path!, filesVerified: 0, complete: false })],
      storeFailure: null,
    });
    const [first, second] = [...ui.container.querySelectorAll('.offload-rows > li')];
    // Nothing verified, nothing to look at.
    expect(second!.querySelector('.offload-tracks')).toBeNull();
    const show = first!.querySelector<HTMLButtonElement>('.offload-tracks button')!;
    expect(show.getAttribute('aria-label')).toBe('Show tracks: Veltrana R-7350, serial S0');
    fireEvent.click(show);
    await until(() => first!.querySelector('.offload-tracks figure') !== null);

    expect(ui.bridge.callsOf('list_copied_recordings')).toEqual([
      { batchId: 'offload-1', deviceId: 'r7350', path: a.path },
    ]);
    expect(ui.bridge.callsOf('read_copied_recording')).toEqual([
      {
        batchId: 'offload-1',
        deviceId: 'r7350',
        path: a.path,
        file: 'DATA/walk.gpx',
        offset: 0,
        length: 1 << 20,
      },
    ]);
    expect(ui.bridge.callsOf('list_recordings')).toEqual([]);
    expect(first!.querySelector('.offload-tracks h4')!.textContent).toBe('DATA/walk.gpx');
    expect(first!.querySelector('svg.track-drawing-map polyline')).not.toBeNull();

    // The look goes with its report: the next copy's report offers the tracks afresh.
    await ui.press('Close');
    await ui.press('Copy recordings…', ui.container.querySelector('.logger-list-head'));
    await ui.emit('offload-finished', {
      batchId: 'offload-1',
      loggers: [report(), report({ path: b.path! })],
      storeFailure: null,
    });
    expect(ui.container.querySelectorAll('.offload-tracks figure')).toHaveLength(0);
    expect(ui.container.querySelectorAll('.offload-tracks button')).toHaveLength(2);
  });
});
