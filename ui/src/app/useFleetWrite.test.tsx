// @vitest-environment happy-dom
// The write to every mounted logger, through the whole window: the bar's offers (all of them, or the
// ones not yet written), the dialog's phases and the commands, against loggers on a fake hub that come
// and go.
import { act, fireEvent, render } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { sendNotificationCommand } from '../bridge';
import { getDeviceModule } from '../model';
import type { DriveRecord } from '../records';
import { nextTask } from '../testing/async';
import {
  fakeHub,
  installFakeBridge,
  logger,
  notMountedAt,
  withFakePollTimerPerTest,
} from '../testing/fakeBridge';
import { AppShell } from './AppShell';
import type { Clock } from './clock';

const module = getDeviceModule();
const deviceId = 'r7350';
const defaultText = module.serialize(module.getDefaultModel());
/** The profile each write's receipt names while the form holds the default settings. */
const defaults = { id: 'default', displayName: 'Default', builtIn: true };

const hubLogger = (n: number, found: Partial<DriveRecord> = {}) =>
  logger({
    path: n === 0 ? '/media/u/R-7350' : `/media/u/R-7350${n}`,
    device: `/dev/sd${'bcdefg'[n]}1`,
    serial: `S${n}`,
    fileSystemUuid: `U${n}`,
    ...found,
  });
const [a, b, c] = [hubLogger(0), hubLogger(1), hubLogger(2)];

withFakePollTimerPerTest();

async function start(loggers: DriveRecord[] = [a, b, c], clock?: Clock) {
  const hub = fakeHub(loggers);
  const bridge = installFakeBridge(hub.handlers);
  const { container } = render(<AppShell clock={clock} />);
  await nextTask();
  const q = <E extends Element = HTMLElement>(selector: string) =>
    container.querySelector<E>(selector);
  const ui = {
    hub,
    bridge,
    container,
    writeAll: () => q<HTMLButtonElement>('button.write-all'),
    dialog: () => q('.modal'),
    heading: () => q('.modal h2')?.textContent ?? null,
    lead: () => q('.fleet-write .modal-lead')?.textContent ?? null,
    question: () => q('[role="alertdialog"]'),
    rows: () =>
      [...container.querySelectorAll('ul.fleet-rows li')].map((li) => [
        li.querySelector('.fleet-logger')!.textContent,
        li.getAttribute('data-state'),
        li.querySelector('.fleet-state')!.textContent,
      ]),
    states: () =>
      [...container.querySelectorAll('ul.fleet-rows li')].map((li) =>
        li.getAttribute('data-state'),
      ),
    enabledButtons: () =>
      [...container.querySelectorAll<HTMLButtonElement>('.modal button')]
        .filter((button) => !button.disabled)
        .map((button) => button.textContent),
    /** Each row of the loggers list: its name, and the mark of a logger holding the form's text. */
    barEntries: () =>
      [...container.querySelectorAll('li.logger-row')].map(
        (li) =>
          li.querySelector('.logger-name')!.textContent! +
          (li.querySelector('.logger-holds')?.textContent ?? ''),
      ),
    fleetCount: () => q('span.fleet-count')?.textContent ?? null,
    toast: () => q('.toast-error')?.firstChild?.textContent ?? null,
    // An open dialog is what the user sees and presses; the window behind it has buttons named alike.
    press: async (text: string) => {
      const scope = q('.modal') ?? container;
      const button = [...scope.querySelectorAll<HTMLButtonElement>('button')].find(
        (candidate) => candidate.textContent === text,
      )!;
      fireEvent.click(button);
      await nextTask();
    },
    escape: async () => {
      fireEvent.keyDown(document.activeElement ?? q('.modal')!, { key: 'Escape' });
      await nextTask();
    },
    /** Tells the page the loggers changed, as native does, and lets it ask for them. */
    announce: async () => {
      act(() => bridge.emit('device-drives-changed', { deviceId }));
      await nextTask();
    },
    openFleet: async () => {
      const button = ui.writeAll()!;
      button.focus();
      fireEvent.click(button);
      await nextTask();
    },
    type: (label: string, value: string) => {
      const field = [...container.querySelectorAll('.field')].find(
        (f) => f.querySelector('label')!.textContent === label,
      )!;
      fireEvent.input(field.querySelector('.field-control > *')!, { target: { value } });
    },
    select: (label: string, value: string) => {
      const field = [...container.querySelectorAll('.field')].find(
        (f) => f.querySelector('label')!.textContent === label,
      )!;
      fireEvent.change(field.querySelector('.field-control > *')!, { target: { value } });
    },
  };
  return ui;
}

/** Writes `text` to every logger of the hub through the dialog, and closes it. */
async function writeAllOnce(ui: Awaited<ReturnType<typeof start>>) {
  await ui.openFleet();
  await ui.press('Write to all');
  await ui.press('Close');
}

describe('the write to every logger', () => {
  it('asks, writes to every logger at once, then offers the next steps and Eject all', async () => {
    const ui = await start();
    expect(ui.writeAll()!.textContent).toBe('Write to all 3 loggers');
    const opener = ui.writeAll()!;
    await ui.openFleet();
    expect(ui.container.querySelector('.modal .fleet-write')).not.toBeNull();
    expect(ui.heading()).toBe('Write to all 3 loggers?');
    expect(ui.lead()).toBe(
      'CONFIG.TXT with “Default” goes to the root of each logger below, replacing any CONFIG.TXT there.',
    );
    expect(ui.rows()).toEqual([
      ['Veltrana R-7350, serial S0', 'waiting', 'Waiting'],
      ['Veltrana R-7350, serial S1', 'waiting', 'Waiting'],
      ['Veltrana R-7350, serial S2', 'waiting', 'Waiting'],
    ]);
    expect(ui.enabledButtons()).toEqual(['Cancel', 'Write to all']);
    expect(document.activeElement?.textContent).toBe('Write to all');
    expect(ui.bridge.callsOf('write_config_to_drive')).toEqual([]);

    // The second reply is held, so the running state shows; the others do not wait for it.
    const second = ui.hub.hold('write_config_to_drive', b.path!);
    await ui.press('Write to all');
    await second.started;
    await nextTask();
    expect(ui.heading()).toBe('Writing to 3 loggers…');
    expect(ui.states()).toEqual(['written', 'writing', 'written']);
    expect(ui.bridge.callsOf('write_config_to_drive').map((call) => call.path)).toEqual([
      a.path,
      b.path,
      c.path,
    ]);
    expect(ui.rows()[1]![2]).toBe('Writing…');
    expect(ui.container.querySelector('ul.fleet-rows')!.getAttribute('aria-live')).toBe('polite');
    expect(ui.enabledButtons()).toEqual([]);
    expect(document.activeElement).toBe(ui.dialog());
    await ui.escape();
    expect(ui.heading()).toBe('Writing to 3 loggers…');
    // No single action starts on a logger the run is writing to.
    expect(ui.writeAll()!.disabled).toBe(true);

    const listed = ui.bridge.callsOf('list_device_drives').length;
    second.release();
    await nextTask();
    expect(ui.heading()).toBe('Written to all 3 loggers');
    expect(ui.rows().map((row) => row[2])).toEqual(['Written', 'Written', 'Written']);
    expect(ui.bridge.callsOf('write_config_to_drive')).toEqual(
      [a, b, c].map((drive) => ({
        deviceId,
        path: drive.path,
        text: defaultText,
        profile: defaults,
      })),
    );
    expect([...ui.hub.files.values()]).toEqual([defaultText, defaultText, defaultText]);
    // The bar follows at once, not at the next poll.
    expect(ui.bridge.callsOf('list_device_drives').length).toBeGreaterThan(listed);
    expect(ui.container.querySelector('.modal')!.textContent).toContain(
      'Next steps (required order):',
    );
    expect(ui.enabledButtons()).toEqual(['Close', 'Eject all']);
    expect(document.activeElement?.textContent).toBe('Close');
    await ui.escape();
    expect(ui.dialog()).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it('Cancel and Escape while asking send nothing and give the focus back', async () => {
    const ui = await start();
    const opener = ui.writeAll()!;
    for (const leave of [() => ui.press('Cancel'), () => ui.escape()]) {
      await ui.openFleet();
      await leave();
      expect(ui.dialog()).toBeNull();
      expect(document.activeElement).toBe(opener);
    }
    expect(ui.bridge.callsOf('write_config_to_drive')).toEqual([]);
  });

  it('goes on past a failed logger, and names each failure with its own sentence', async () => {
    const ui = await start();
    ui.hub.failures.set(b.path!, {
      command: 'write_config_to_drive',
      sentence: 'The drive is write-protected.',
    });
    await ui.openFleet();
    await ui.press('Write to all');
    expect(ui.heading()).toBe('Written to 2 of 3 loggers');
    expect(ui.rows().map((row) => row.slice(1))).toEqual([
      ['written', 'Written'],
      ['failed', 'Failed: The drive is write-protected.'],
      ['written', 'Written'],
    ]);
    expect([...ui.hub.files.keys()]).toEqual([a.path, c.path]);
  });

  it('fails a logger taken away mid-run, and leaves out one plugged in mid-run', async () => {
    const ui = await start();
    const second = ui.hub.hold('write_config_to_drive', b.path!);
    await ui.openFleet();
    await ui.press('Write to all');
    await second.started;
    ui.hub.unplug(b.path!);
    ui.hub.drives.push(hubLogger(3));
    await ui.announce();
    second.release();
    await nextTask();
    expect(ui.heading()).toBe('Written to 2 of 3 loggers');
    expect(ui.rows().map((row) => row.slice(1))).toEqual([
      ['written', 'Written'],
      ['failed', `Failed: ${notMountedAt(b.path!)}`],
      ['written', 'Written'],
    ]);
    expect(ui.bridge.callsOf('write_config_to_drive').map((call) => call.path)).toEqual([
      a.path,
      b.path,
      c.path,
    ]);
  });

  it('writes the text as it was at the confirmation, with the edited name in the lead', async () => {
    const ui = await start();
    ui.select('File format', 'NMEA');
    await nextTask();
    const confirmed = module.serialize({ ...module.getDefaultModel(), Format: 'NMEA' });
    const first = ui.hub.hold('write_config_to_drive', a.path!);
    await ui.openFleet();
    expect(ui.lead()).toContain('“Default” (edited) goes to the root');
    await ui.press('Write to all');
    await first.started;
    // An edit that reaches the form behind the dialog does not change what the run writes.
    ui.select('File format', 'CSV');
    await nextTask();
    first.release();
    await nextTask();
    expect(ui.bridge.callsOf('write_config_to_drive').map((call) => call.text)).toEqual([
      confirmed,
      confirmed,
      confirmed,
    ]);
  });

  it('refuses invalid settings before any question or command', async () => {
    const ui = await start();
    ui.select('Scheduled power-on', 'ON');
    ui.type('Wake time', '24:00');
    await nextTask();
    if (ui.toast() !== null) fireEvent.click(ui.container.querySelector('.toast-error button')!);
    await nextTask();
    expect(ui.writeAll()!.disabled).toBe(true);
    const sent = ui.bridge.calls.length;
    ui.writeAll()!.disabled = false; // a click that arrives before the redraw
    await ui.openFleet();
    expect(ui.toast()).toBe('Fix the highlighted fields before writing.');
    expect(ui.dialog()).toBeNull();
    expect(ui.bridge.calls.slice(sent)).toEqual([]);
  });
});

describe('the single drive actions during a run', () => {
  it('stay off, and a press that gets through does nothing, until the run ends', async () => {
    const ui = await start([a, b]);
    const first = ui.hub.hold('write_config_to_drive', a.path!);
    const second = ui.hub.hold('write_config_to_drive', b.path!);
    await ui.openFleet();
    await ui.press('Write to all');
    await Promise.all([first.started, second.started]);
    // Down to one logger mid-run: the bar offers the single actions again, but not yet.
    ui.hub.unplug(b.path!);
    await ui.announce();
    const single = [...ui.container.querySelectorAll<HTMLButtonElement>('.device-actions button')];
    expect(single.map((button) => [button.textContent, button.disabled])).toEqual([
      ['Reveal in Finder', true],
      ['Eject R-7350', true],
      ['Write CONFIG.TXT to R-7350', true],
    ]);
    ui.bridge.handlers.write_config_to_device = () => null;
    ui.bridge.handlers.eject_device_volume = () => null;
    for (const button of single) {
      button.disabled = false; // a click that arrives before the redraw
      fireEvent.click(button);
    }
    await nextTask();
    expect(ui.question()).toBeNull();
    expect(
      ['write_config_to_device', 'eject_device_volume', 'reveal_path'].map(
        (command) => ui.bridge.callsOf(command).length,
      ),
    ).toEqual([0, 0, 0]);
    first.release();
    second.release();
    await nextTask();
    expect(ui.heading()).toBe('Written to 1 of 2 loggers');
  });
});

describe('Eject all', () => {
  it('ejects every row at once, written or not, each with its own result', async () => {
    const ui = await start();
    ui.hub.failures.set(a.path!, { command: 'write_config_to_drive', sentence: 'Disk full.' });
    await ui.openFleet();
    await ui.press('Write to all');
    ui.hub.failures.set(b.path!, {
      command: 'eject_device_drive',
      sentence: 'The drive at /media/u/R-73501 is busy.',
    });
    const first = ui.hub.hold('eject_device_drive', a.path!);
    await ui.press('Eject all');
    await first.started;
    await nextTask();
    // The others do not wait for the held one.
    expect(ui.rows().map((row) => row.slice(1))).toEqual([
      ['ejecting', 'Ejecting…'],
      ['eject-failed', 'The drive at /media/u/R-73501 is busy.'],
      ['ejected', 'Ejected'],
    ]);
    expect(ui.enabledButtons()).toEqual([]);
    expect(document.activeElement).toBe(ui.dialog());
    await ui.escape();
    expect(ui.dialog()).not.toBeNull();
    const listed = ui.bridge.callsOf('list_device_drives').length;
    first.release();
    await nextTask();
    expect(ui.rows().map((row) => row.slice(1))).toEqual([
      ['ejected', 'Ejected'],
      ['eject-failed', 'The drive at /media/u/R-73501 is busy.'],
      ['ejected', 'Ejected'],
    ]);
    // The heading keeps what the writes did.
    expect(ui.heading()).toBe('Written to 2 of 3 loggers');
    expect(ui.bridge.callsOf('eject_device_drive')).toEqual(
      [a, b, c].map((drive) => ({ deviceId, path: drive.path })),
    );
    expect(ui.bridge.callsOf('list_device_drives').length).toBeGreaterThan(listed);
    expect(ui.hub.drives.map((drive) => drive.path)).toEqual([b.path]);

    // A second press tries only the one left.
    ui.hub.failures.delete(b.path!);
    await ui.press('Eject all');
    expect(ui.bridge.callsOf('eject_device_drive').map((call) => call.path)).toEqual([
      a.path,
      b.path,
      c.path,
      b.path,
    ]);
    expect(ui.states()).toEqual(['ejected', 'ejected', 'ejected']);
    expect(ui.enabledButtons()).toEqual(['Close']);
  });
});

describe('Eject all of the loggers list', () => {
  it('ejects every mounted logger at once, and tells each failure in the rows’ order', async () => {
    const ui = await start();
    ui.hub.failures.set(c.path!, { command: 'eject_device_drive', sentence: 'C is busy.' });
    ui.hub.failures.set(b.path!, { command: 'eject_device_drive', sentence: 'B is busy.' });
    const first = ui.hub.hold('eject_device_drive', a.path!);
    fireEvent.click(ui.container.querySelector<HTMLButtonElement>('button.eject-all')!);
    await first.started;
    await nextTask();
    // The held logger keeps none of the others waiting.
    expect(ui.bridge.callsOf('eject_device_drive').map((call) => call.path)).toEqual([
      a.path,
      b.path,
      c.path,
    ]);
    expect(ui.toast()).toBeNull();
    first.release();
    await nextTask();
    expect(ui.hub.drives.map((drive) => drive.path)).toEqual([b.path, c.path]);
    expect(ui.toast()).toBe('B is busy. C is busy.');
  });
});

describe('the loggers already written', () => {
  // Written before this window opened: its CONFIG.TXT, read back, is the form's text.
  it('counts a logger whose waiting CONFIG.TXT is the form’s text, and leaves it out of the rest', async () => {
    const hub = fakeHub([a, b, c]);
    hub.handlers.read_device_files = (args) => ({
      config: args.path === b.path ? { text: defaultText, modifiedAt: '1798928758' } : null,
      info: null,
    });
    installFakeBridge(hub.handlers);
    const { container } = render(<AppShell />);
    for (let i = 0; i < 3; i++) await nextTask();
    expect(container.querySelector('span.fleet-count')!.textContent).toBe('1 of 3 written');
    const rest = container.querySelector<HTMLButtonElement>('button.write-rest')!;
    expect(rest.textContent).toBe('Write to the 2 not yet written');
    rest.focus();
    fireEvent.click(rest);
    await nextTask();
    expect(
      [...container.querySelectorAll('ul.fleet-rows li')].map((li) => li.getAttribute('data-path')),
    ).toEqual([a.path, c.path]);
  });

  /** A session in which `a` and `b` received the default settings and `c` did not. */
  async function twoOfThreeWritten() {
    const ui = await start();
    ui.hub.failures.set(c.path!, { command: 'write_config_to_drive', sentence: 'Disk full.' });
    await writeAllOnce(ui);
    ui.hub.failures.clear();
    return ui;
  }
  const writeRest = (ui: { container: Element }) =>
    ui.container.querySelector<HTMLButtonElement>('button.write-rest');

  it.each([
    { offer: 'Write to the 1 not yet written', rows: [c] },
    { offer: 'Write to all 3 loggers', rows: [a, b, c] },
  ])('offers the ones not yet written beside the write to all: $offer', async ({ offer, rows }) => {
    const ui = await twoOfThreeWritten();
    expect(
      [...ui.container.querySelectorAll('button.write-all, button.write-rest')].map(
        (button) => button.textContent,
      ),
    ).toEqual(['Write to all 3 loggers', 'Write to the 1 not yet written']);
    const written = ui.bridge.callsOf('write_config_to_drive').length;
    await ui.press(offer);
    // The offer says which loggers: nothing more is asked before the dialog.
    expect(ui.question()).toBeNull();
    expect(ui.heading()).toBe(
      rows.length === 1 ? 'Write to 1 logger?' : `Write to all ${rows.length} loggers?`,
    );
    expect(ui.rows().map((row) => row[0])).toEqual(
      rows.map((drive) => `Veltrana R-7350, serial ${drive.serial}`),
    );
    await ui.press('Write to all');
    expect(
      ui.bridge
        .callsOf('write_config_to_drive')
        .slice(written)
        .map((call) => call.path),
    ).toEqual(rows.map((drive) => drive.path));
    await ui.press('Close');
    expect(ui.fleetCount()).toBe('3 of 3 written');
    expect(writeRest(ui)).toBeNull();
  });

  it('offers no rest once the form holds another configuration', async () => {
    const ui = await twoOfThreeWritten();
    ui.select('File format', 'NMEA');
    await nextTask();
    expect(ui.fleetCount()).toBe('0 of 3 written');
    expect(writeRest(ui)).toBeNull();
    await ui.openFleet();
    expect(ui.question()).toBeNull();
    expect(ui.heading()).toBe('Write to all 3 loggers?');
  });

  it('marks the written loggers in the bar and counts them, also after a swap', async () => {
    const ui = await twoOfThreeWritten();
    expect(ui.barEntries()).toEqual([
      'Veltrana R-7350, serial S0 · written',
      'Veltrana R-7350, serial S1 · written',
      'Veltrana R-7350, serial S2',
    ]);
    expect(ui.fleetCount()).toBe('2 of 3 written');
    expect(ui.container.querySelector('span.fleet-count')!.getAttribute('aria-live')).toBe(
      'polite',
    );
    await ui.press('Write to the 1 not yet written');
    await ui.press('Write to all');
    await ui.press('Close');
    expect(ui.fleetCount()).toBe('3 of 3 written');

    // The first logger is swapped for a fresh one that the system mounts at the same place.
    ui.hub.drives[0] = hubLogger(0, { fileSystemUuid: 'U9', serial: 'S9' });
    await ui.announce();
    expect(ui.barEntries()[0]).toBe('Veltrana R-7350, serial S9');
    expect(ui.fleetCount()).toBe('2 of 3 written');
    expect(writeRest(ui)!.textContent).toBe('Write to the 1 not yet written');

    // Another configuration in the form: no logger holds it.
    ui.select('File format', 'NMEA');
    await nextTask();
    expect(ui.fleetCount()).toBe('0 of 3 written');
    expect(ui.barEntries().some((entry) => entry.endsWith(' · written'))).toBe(false);
  });

  it('counts a logger written by the single Write, and writes only to the rest on request', async () => {
    const d = hubLogger(3);
    const ui = await start([a]);
    ui.bridge.handlers.write_config_to_device = () => null;
    await ui.press('Write CONFIG.TXT to R-7350');
    // The single Write's own question.
    await ui.press('Write');
    expect(ui.bridge.callsOf('write_config_to_device')).toEqual([
      { deviceId, text: defaultText, profile: defaults },
    ]);
    await ui.press('Close');
    ui.hub.drives.push(b, c, d);
    await ui.announce();
    expect(ui.barEntries()).toEqual([
      'Veltrana R-7350, serial S0 · written',
      'Veltrana R-7350, serial S1',
      'Veltrana R-7350, serial S2',
      'Veltrana R-7350, serial S3',
    ]);
    expect(ui.fleetCount()).toBe('1 of 4 written');

    writeRest(ui)!.focus();
    await ui.press('Write to the 3 not yet written');
    expect(ui.heading()).toBe('Write to all 3 loggers?');
    await ui.press('Write to all');
    expect(ui.bridge.callsOf('write_config_to_drive').map((call) => call.path)).toEqual([
      b.path,
      c.path,
      d.path,
    ]);
    expect(ui.hub.files.has(a.path!)).toBe(false);
    await ui.press('Close');
    expect(ui.fleetCount()).toBe('4 of 4 written');
    // The offer pressed is gone with the last of the rest: the focus is on the write to all.
    expect(writeRest(ui)).toBeNull();
    expect(document.activeElement).toBe(ui.writeAll());

    // A written logger taken away and a fresh one plugged in: the count follows at once.
    ui.hub.unplug(c.path!);
    ui.hub.drives.push(hubLogger(4));
    await ui.announce();
    expect(ui.fleetCount()).toBe('3 of 4 written');
    expect(writeRest(ui)!.textContent).toBe('Write to the 1 not yet written');
  });
});

describe('the notification at the end of a long run', () => {
  afterEach(() => {
    vi.restoreAllMocks();
  });

  /** A window whose clock the test moves on, and which has the focus or not. */
  async function startAway(focused: boolean) {
    let now = Date.UTC(2031, 11, 31, 23, 59, 50);
    const ui = await start([a, b, c], () => new Date(now));
    vi.spyOn(document, 'hasFocus').mockReturnValue(focused);
    /** Runs one step of the fleet dialog, holding `held` until `lasting` ms have passed. */
    const run = async (
      button: string,
      command: 'write_config_to_drive' | 'eject_device_drive',
      lasting: number,
    ) => {
      const held = ui.hub.hold(command, b.path!);
      await ui.press(button);
      await held.started;
      now += lasting;
      held.release();
      await nextTask();
    };
    return { ui, run, sent: () => ui.bridge.callsOf(sendNotificationCommand) };
  }

  it('tells a long write and its ejects that end in the background, each failure by name', async () => {
    const { ui, run, sent } = await startAway(false);
    ui.hub.failures.set(c.path!, {
      command: 'write_config_to_drive',
      sentence: 'The drive is full.',
    });
    await ui.openFleet();
    await run('Write to all', 'write_config_to_drive', 30_000);
    expect(ui.heading()).toBe('Written to 2 of 3 loggers');
    expect(sent()).toEqual([
      {
        title: 'Written to 2 of 3 loggers',
        body:
          'Eject them in the window (Eject all), then they may be unplugged.\n' +
          'Not written to Veltrana R-7350, serial S2: The drive is full.',
      },
    ]);
    await run('Eject all', 'eject_device_drive', 6000);
    expect(sent()[1]).toEqual({
      title: 'Ejected all 3 loggers',
      body: 'They may be unplugged now.',
    });
  });

  it.each([
    ['a short run in the background', false, 1000],
    ['a long run the user watches', true, 60_000],
  ])('stays silent for %s', async (_, focused, lasting) => {
    const { ui, run, sent } = await startAway(focused);
    await ui.openFleet();
    await run('Write to all', 'write_config_to_drive', lasting);
    expect(ui.heading()).toBe('Written to all 3 loggers');
    expect(sent()).toEqual([]);
  });
});
