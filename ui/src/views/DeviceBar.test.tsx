// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import axe from 'axe-core';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  logger,
  oneDrive,
  twoDrives,
  twoLoggers,
  unmountedLogger,
  volume,
} from '../testing/fakeBridge';
import type { DriveRecord, VolumeInfo } from '../records';
import type { SettingKey } from '../model';
import { uiTextsFor } from '../texts/uiTexts';
import { TextsContext } from './textsContext';
import { DeviceBar } from './DeviceBar';
import { getDeviceModule } from '../model';

afterEach(cleanup);

interface BarOptions {
  drives?: DriveRecord[];
  unmounted?: DriveRecord | null;
  notAnswering?: boolean;
  writing?: boolean;
  ejecting?: boolean;
  revealing?: boolean;
  mounting?: boolean;
  errorFields?: SettingKey[];
  host?: string;
  holdsConfig?: boolean[];
  /** The count the window makes from the drives and `holdsConfig` (countWritten). */
  count?: { notYetWritten: number };
  fleetBusy?: boolean;
  readOnly?: boolean;
}

function renderBar(
  found: VolumeInfo,
  {
    drives = [],
    unmounted = null,
    notAnswering = false,
    writing = false,
    ejecting = false,
    revealing = false,
    mounting = false,
    errorFields = [],
    host = 'macos',
    holdsConfig = [],
    count = {
      notYetWritten: drives.filter((drive, i) => drive.mounted && drive.path && !holdsConfig[i])
        .length,
    },
    fleetBusy = false,
    readOnly = false,
  }: BarOptions = {},
) {
  const onWrite = vi.fn();
  const onEject = vi.fn();
  const onReveal = vi.fn();
  const onShowError = vi.fn();
  const onMount = vi.fn();
  const onWriteAll = vi.fn();
  const onWriteNotYetWritten = vi.fn();
  const { container } = render(
    <TextsContext.Provider value={uiTextsFor(host, getDeviceModule())}>
      <DeviceBar
        state={{
          volume: found,
          drives,
          unmounted,
          deviceLabel: 'R-7350',
          notAnswering,
          writing,
          ejecting,
          revealing,
          mounting,
          errorFields,
          notYetWritten: count.notYetWritten,
          fleetBusy,
          readOnly,
        }}
        on={{
          write: onWrite,
          writeAll: onWriteAll,
          writeNotYetWritten: onWriteNotYetWritten,
          reveal: onReveal,
          eject: onEject,
          mount: onMount,
          showError: onShowError,
        }}
      />
    </TextsContext.Provider>,
  );
  const reveal = container.querySelector<HTMLButtonElement>('.device-actions .secondary');
  const write = container.querySelector<HTMLButtonElement>('.device-actions .primary');
  return {
    footer: container.querySelector('footer.device-bar')!,
    dot: container.querySelector('.device-status .dot')!,
    status: container.querySelector('.device-status span:last-child')!.textContent,
    reveal: reveal!,
    write: write!,
    eject: container.querySelector<HTMLButtonElement>('.device-actions .eject'),
    onEject,
    reason: container.querySelector<HTMLElement>('.write-reason'),
    onWrite,
    onReveal,
    onShowError,
    mount: container.querySelector<HTMLButtonElement>('.device-actions .mount'),
    onMount,
    writeAll: container.querySelector<HTMLButtonElement>('button.write-all'),
    onWriteAll,
    writeRest: container.querySelector<HTMLButtonElement>('button.write-rest'),
    onWriteNotYetWritten,
    container,
  };
}

describe('DeviceBar', () => {
  it.each([
    {
      name: 'no drive',
      found: volume(),
      options: {},
      status: 'Waiting for R-7350… Plug in the device via USB. The volume label must be R-7350.',
      dot: 'dot',
      reveal: false,
      write: false,
    },
    {
      name: 'one drive',
      found: oneDrive,
      options: {},
      status: 'R-7350 connected (/media/R-7350)',
      dot: 'dot online',
      reveal: true,
      write: true,
    },
    {
      name: 'one drive without a path',
      found: volume({ present: true, path: '', matchCount: 1 }),
      options: {},
      status: 'R-7350 connected',
      dot: 'dot online',
      reveal: true,
      write: true,
    },
    {
      name: 'several drives',
      found: twoDrives,
      options: {},
      status:
        'Multiple drives are labeled R-7350. Unplug the extras so only one remains, then try again.',
      dot: 'dot warn',
      reveal: false,
      write: false,
    },
    // A fleet to write to: nothing tells the user to unplug any of them.
    {
      name: 'several mounted loggers',
      found: twoDrives,
      options: { drives: twoLoggers },
      status: '2 loggers connected.',
      dot: 'dot',
      reveal: false,
      write: false,
    },
    {
      name: 'ambiguous without present is still the warning',
      found: volume({ ambiguous: true, matchCount: 2 }),
      options: {},
      status:
        'Multiple drives are labeled R-7350. Unplug the extras so only one remains, then try again.',
      dot: 'dot warn',
      reveal: false,
      write: false,
    },
    {
      name: 'invalid settings',
      found: oneDrive,
      options: { errorFields: ['Wake'] as SettingKey[] },
      status: 'R-7350 connected (/media/R-7350)',
      dot: 'dot online',
      reveal: true,
      write: false,
    },
    {
      name: 'a write under way',
      found: oneDrive,
      options: { writing: true },
      status: 'R-7350 connected (/media/R-7350)',
      dot: 'dot online',
      reveal: true,
      write: false,
    },
    {
      name: 'a reveal under way',
      found: oneDrive,
      options: { revealing: true },
      status: 'R-7350 connected (/media/R-7350)',
      dot: 'dot online',
      reveal: false,
      write: true,
    },
    // The drive's last answer still decides the actions: a press waits its turn behind the query.
    {
      name: 'a drive that is not answering, last seen plugged in',
      found: oneDrive,
      options: { notAnswering: true },
      status: 'R-7350 is not answering\u2026',
      dot: 'dot online',
      reveal: true,
      write: true,
    },
    {
      name: 'a drive that is not answering, last seen as several',
      found: twoDrives,
      options: { notAnswering: true },
      status: 'R-7350 is not answering\u2026',
      dot: 'dot warn',
      reveal: false,
      write: false,
    },
  ])('$name', ({ found, options, status, dot, reveal, write }) => {
    const bar = renderBar(found, options);
    expect(bar.footer).toBeTruthy();
    expect(bar.status).toBe(status);
    // A live region, so that a screen reader says when the drive comes or goes.
    expect(screen.getByRole('status').textContent).toBe(status);
    expect(bar.dot.className).toBe(dot);
    expect(bar.reveal.disabled).toBe(!reveal);
    expect(bar.write.disabled).toBe(!write);
    expect(bar.reveal.className).toBe('secondary');
    expect(bar.write.className).toBe('primary');
  });

  it('marks Reveal busy while a reveal is under way', () => {
    expect(renderBar(oneDrive, { revealing: true }).reveal.getAttribute('aria-busy')).toBe('true');
    cleanup();
    expect(renderBar(oneDrive).reveal.getAttribute('aria-busy')).toBe('false');
  });

  it('labels the Write button by the write state', () => {
    expect(renderBar(oneDrive).write.textContent).toBe('Write CONFIG.TXT to R-7350');
    cleanup();
    expect(renderBar(oneDrive, { writing: true }).write.textContent).toBe('Writing…');
  });

  it.each([
    ['macos', 'Reveal in Finder'],
    ['other', 'Reveal in file manager'],
  ])('Reveal reads the %s text', (host, text) => {
    expect(renderBar(oneDrive, { host }).reveal.textContent).toBe(text);
  });

  describe('the reason beside a disabled Write', () => {
    it.each([
      { name: 'no drive', found: volume(), errorFields: [], reason: 'Plug in R-7350 to write' },
      {
        name: 'several drives, fewer than two mounted',
        found: twoDrives,
        errorFields: [],
        reason: 'Unplug the extra R-7350 drives to write',
      },
      {
        name: 'several mounted loggers',
        found: twoDrives,
        drives: twoLoggers,
        errorFields: [],
        reason: 'Several R-7350 are connected: use Write to all, or connect one at a time.',
      },
      {
        name: 'one field in error',
        found: oneDrive,
        errorFields: ['Wake'],
        reason: 'Fix 1 setting to write: Wake time',
      },
      {
        name: 'fields in error come before the drive',
        found: volume(),
        errorFields: ['SpeedMask', 'Wake', 'Duration'],
        reason: 'Fix 3 settings to write, starting with Speed mask',
      },
      { name: 'Write enabled', found: oneDrive, errorFields: [], reason: null },
      {
        name: 'a read-only logger',
        found: oneDrive,
        errorFields: [],
        readOnly: true,
        reason: "R-7350 is read-only. Check the drive's lock switch, or mount it writable.",
      },
      {
        name: 'fields in error come before a read-only logger',
        found: oneDrive,
        errorFields: ['Wake'],
        readOnly: true,
        reason: 'Fix 1 setting to write: Wake time',
      },
    ] as {
      name: string;
      found: VolumeInfo;
      errorFields: SettingKey[];
      drives?: DriveRecord[];
      readOnly?: boolean;
      reason: string | null;
    }[])('$name', ({ found, errorFields, drives, readOnly = false, reason }) => {
      const bar = renderBar(found, { errorFields: [...errorFields], drives, readOnly });
      expect(bar.reason?.textContent ?? null).toBe(reason);
      expect(bar.write.disabled).toBe(reason !== null);
      // A screen reader hears the reason with the button.
      expect(bar.write.getAttribute('aria-describedby')).toBe(bar.reason?.id ?? null);
    });

    it('says nothing while the button reads Writing…', () => {
      expect(renderBar(oneDrive, { writing: true }).reason).toBeNull();
    });

    it('leads to the first field in error, and only a settings reason is a control', () => {
      const bar = renderBar(oneDrive, { errorFields: ['Duration'] });
      expect(bar.reason!.tagName).toBe('BUTTON');
      fireEvent.click(bar.reason!);
      expect(bar.onShowError).toHaveBeenCalledTimes(1);
      cleanup();
      expect(renderBar(volume()).reason!.tagName).toBe('SPAN');
    });
  });

  it('calls its handlers from the two buttons', () => {
    const bar = renderBar(oneDrive);
    fireEvent.click(bar.reveal);
    fireEvent.click(bar.write);
    expect(bar.onReveal).toHaveBeenCalledTimes(1);
    expect(bar.onWrite).toHaveBeenCalledTimes(1);
    expect(bar.write.textContent).toBe('Write CONFIG.TXT to R-7350');
    // The logger's name never breaks after its hyphen.
    expect(bar.write.querySelector('.no-break')?.textContent).toBe('R-7350');
  });
});

describe('DeviceBar eject', () => {
  it.each([
    { name: 'no drive', found: volume() },
    { name: 'two drives', found: twoDrives },
  ])('is not offered with $name', ({ found }) => {
    expect(renderBar(found).eject).toBeNull();
  });

  it.each([
    { name: 'one drive', options: {}, enabled: true, text: 'Eject R-7350' },
    { name: 'a write under way', options: { writing: true }, enabled: false, text: 'Eject R-7350' },
    { name: 'an eject under way', options: { ejecting: true }, enabled: false, text: 'Ejecting…' },
  ])('with $name the button is enabled: $enabled', ({ options, enabled, text }) => {
    const bar = renderBar(oneDrive, options);
    const eject = bar.eject!;
    expect(eject.disabled).toBe(!enabled);
    expect(eject.textContent).toBe(text);
    expect(eject.getAttribute('aria-busy')).toBe(String(text === 'Ejecting…'));
    // No write starts on a drive that is being ejected.
    if (text === 'Ejecting…') expect(bar.write.disabled).toBe(true);
    fireEvent.click(eject);
    expect(bar.onEject).toHaveBeenCalledTimes(enabled ? 1 : 0);
  });

  it('sits beside Reveal, after it, so Reveal stays the first secondary action', () => {
    const bar = renderBar(oneDrive);
    expect(bar.reveal.nextElementSibling).toBe(bar.eject);
  });
});

describe('DeviceBar with a logger that is not mounted', () => {
  const alone = unmountedLogger[0]!;

  it('says so, offers Mount in the place of Eject, and tells Write why not', () => {
    const bar = renderBar(volume(), { drives: unmountedLogger, unmounted: alone });
    expect(bar.status).toBe('R-7350 is plugged in but not mounted.');
    expect(screen.getByRole('status').textContent).toBe('R-7350 is plugged in but not mounted.');
    expect(bar.dot.className).toBe('dot');
    expect(bar.eject).toBeNull();
    expect(bar.reveal.nextElementSibling).toBe(bar.mount);
    expect(bar.mount!.textContent).toBe('Mount R-7350');
    expect(bar.mount!.disabled).toBe(false);
    expect(bar.reveal.disabled).toBe(true);
    expect(bar.write.disabled).toBe(true);
    expect(bar.reason!.textContent).toBe('Mount R-7350 to write');
    fireEvent.click(bar.mount!);
    expect(bar.onMount).toHaveBeenCalledTimes(1);
  });

  it.each([
    { name: 'a mount under way', options: { mounting: true }, enabled: false, text: 'Mounting…' },
    {
      name: 'a logger the system cannot mount',
      options: { unmounted: { ...alone, canMount: false } },
      enabled: false,
      text: 'Mount R-7350',
    },
    {
      name: 'a logger without a block device',
      options: { unmounted: { ...alone, device: null } },
      enabled: false,
      text: 'Mount R-7350',
    },
  ])('with $name Mount is enabled: $enabled', ({ options, enabled, text }) => {
    const bar = renderBar(volume(), { drives: unmountedLogger, unmounted: alone, ...options });
    expect(bar.mount!.disabled).toBe(!enabled);
    expect(bar.mount!.textContent).toBe(text);
    expect(bar.mount!.getAttribute('aria-busy')).toBe(String(text === 'Mounting…'));
    fireEvent.click(bar.mount!);
    expect(bar.onMount).toHaveBeenCalledTimes(enabled ? 1 : 0);
  });

  it.each([
    { name: 'no logger', found: volume(), drives: [] },
    { name: 'one mounted logger', found: oneDrive, drives: [logger()] },
  ])('is not offered with $name', ({ found, drives }) => {
    expect(renderBar(found, { drives }).mount).toBeNull();
  });

  it('names the drive as not answering while its query is unanswered', () => {
    const bar = renderBar(volume(), {
      drives: unmountedLogger,
      unmounted: alone,
      notAnswering: true,
    });
    expect(bar.status).toBe('R-7350 is not answering\u2026');
  });
});

describe('DeviceBar with several loggers', () => {
  const several = [
    logger({ path: '/media/u/R-7350', serial: 'A1' }),
    logger({ path: null, mounted: false, device: '/dev/sdc1', serial: null }),
    logger({ path: '/media/u/R-73501', device: null, driveName: null, serial: null }),
  ];
  const found = volume({ present: true, path: '/media/u/R-7350', matchCount: 3, ambiguous: true });

  // The loggers themselves are the loggers list's rows, above the bar.
  it('says how many are connected, without a warning', () => {
    const bar = renderBar(found, { drives: several });
    expect(bar.status).toBe('3 loggers connected.');
    expect(bar.dot.className).toBe('dot');
    expect(bar.container.textContent).not.toMatch(/unplug/i);
    // The status stays the bar's first text, for whatever reads it.
    expect(bar.container.querySelector('.device-status span:not(.dot)')!.textContent).toBe(
      bar.status,
    );
    expect(bar.write.disabled).toBe(true);
    expect(bar.reveal.disabled).toBe(true);
    expect(bar.eject).toBeNull();
    expect(bar.mount).toBeNull();
    expect(bar.reason!.textContent).toBe(
      'Several R-7350 are connected: use Write to all, or connect one at a time.',
    );
  });

  // Nothing can be written to them all, nor to one: the warning stays for this case.
  it('warns while fewer than two of several are mounted', () => {
    const bar = renderBar(found, { drives: several.slice(0, 2) });
    expect(bar.status).toBe(
      'Multiple drives are labeled R-7350. Unplug the extras so only one remains, then try again.',
    );
    expect(bar.dot.className).toBe('dot warn');
    expect(bar.writeAll).toBeNull();
  });

  it('offers no Mount for several loggers none of which is mounted', () => {
    const off = twoLoggers.map((drive) => ({ ...drive, path: null, mounted: false }));
    const bar = renderBar(volume({ matchCount: 2, ambiguous: true }), { drives: off });
    expect(bar.mount).toBeNull();
    expect(bar.write.disabled).toBe(true);
  });
});

describe('DeviceBar accessibility', () => {
  const alone = unmountedLogger[0]!;
  it.each([
    { name: 'no logger', found: volume(), options: {} },
    { name: 'one mounted logger', found: oneDrive, options: { drives: [logger()] } },
    {
      name: 'one logger not mounted',
      found: volume(),
      options: { drives: unmountedLogger, unmounted: alone },
    },
    {
      name: 'a mount under way',
      found: volume(),
      options: { drives: unmountedLogger, unmounted: alone, mounting: true },
    },
    { name: 'several loggers', found: twoDrives, options: { drives: twoLoggers } },
    {
      name: 'a read-only logger',
      found: oneDrive,
      options: { drives: [logger({ readOnly: true })], readOnly: true },
    },
  ])('has no finding with $name', async ({ found, options }) => {
    const bar = renderBar(found, options);
    // Colours need a layout, which the page tests' DOM does not make; the real window checks them.
    const result = await axe.run(bar.container, {
      rules: { 'color-contrast': { enabled: false } },
    });
    expect(result.violations.map((violation) => violation.id)).toEqual([]);
  });
});

describe('DeviceBar with several mounted loggers: the write to all', () => {
  const three = [
    logger({ path: '/media/u/R-7350', serial: 'A1' }),
    logger({ path: '/media/u/R-73501', serial: 'A2' }),
    logger({ path: null, mounted: false, device: '/dev/sdd1', serial: 'A3' }),
  ];
  const found = volume({ present: true, path: '/media/u/R-7350', matchCount: 3, ambiguous: true });

  it('offers it beside the refused Write, counting the mounted loggers only', () => {
    const bar = renderBar(found, { drives: three });
    expect(bar.writeAll!.textContent).toBe('Write to all 2 loggers');
    expect(bar.writeAll!.disabled).toBe(false);
    expect(bar.write.disabled).toBe(true);
    expect(bar.write.nextElementSibling).toBe(bar.writeAll);
    fireEvent.click(bar.writeAll!);
    expect(bar.onWriteAll).toHaveBeenCalledTimes(1);
  });

  it.each([
    { name: 'one logger', found: oneDrive, drives: [logger()] },
    { name: 'two loggers, one mounted', found, drives: three.slice(1) },
  ])('is not offered with $name', ({ found: shown, drives }) => {
    expect(renderBar(shown, { drives }).writeAll).toBeNull();
  });

  it.each([
    { name: 'settings in error', options: { errorFields: ['Wake'] as SettingKey[] } },
    { name: 'a write under way', options: { writing: true } },
    { name: 'an eject under way', options: { ejecting: true } },
    { name: 'a reveal under way', options: { revealing: true } },
    { name: 'a mount under way', options: { mounting: true } },
    { name: 'a write to all under way', options: { fleetBusy: true } },
  ])('is disabled with $name', ({ options }) => {
    const bar = renderBar(found, { drives: three, ...options });
    expect(bar.writeAll!.disabled).toBe(true);
    fireEvent.click(bar.writeAll!);
    expect(bar.onWriteAll).not.toHaveBeenCalled();
  });

  it('tells why with the settings reason', () => {
    const bar = renderBar(found, { drives: three, errorFields: ['Wake'] });
    expect(bar.reason!.textContent).toBe('Fix 1 setting to write: Wake time');
    expect(bar.writeAll!.getAttribute('aria-describedby')).toBe(bar.reason!.id);
  });

  it('keeps the single actions off while a write to all runs, down to one logger left', () => {
    const bar = renderBar(oneDrive, { drives: [logger()], fleetBusy: true });
    expect([bar.write.disabled, bar.reveal.disabled, bar.eject!.disabled]).toEqual([
      true,
      true,
      true,
    ]);
    cleanup();
    const alone = unmountedLogger[0]!;
    const mount = renderBar(volume(), {
      drives: unmountedLogger,
      unmounted: alone,
      fleetBusy: true,
    }).mount!;
    expect(mount.disabled).toBe(true);
  });

  it.each([
    // The third logger is not mounted: the rest is what can be written of the ones not holding it.
    {
      name: 'none written',
      holds: [false, false, false],
      rest: null,
      writeAll: 'primary write-all',
    },
    {
      name: 'one of two mounted written',
      holds: [true, false, false],
      rest: 'Write to the 1 not yet written',
      writeAll: 'secondary write-all',
    },
    {
      name: 'all mounted written',
      holds: [true, true, false],
      rest: null,
      writeAll: 'primary write-all',
    },
  ])(
    'offers the ones not yet written beside the write to all: $name',
    ({ holds, rest, writeAll }) => {
      const bar = renderBar(found, { drives: three, holdsConfig: holds });
      expect(bar.writeAll!.className).toBe(writeAll);
      expect(bar.writeRest?.textContent ?? null).toBe(rest);
      if (bar.writeRest === null) return;
      expect(bar.writeAll!.nextElementSibling).toBe(bar.writeRest);
      fireEvent.click(bar.writeRest);
      expect(bar.onWriteNotYetWritten).toHaveBeenCalledTimes(1);
      expect(bar.onWriteAll).not.toHaveBeenCalled();
    },
  );

  it('keeps the offer of the rest off by the rule of the write to all', () => {
    const bar = renderBar(found, { drives: three, holdsConfig: [true], errorFields: ['Wake'] });
    expect(bar.writeRest!.disabled).toBe(true);
    expect(bar.writeRest!.getAttribute('aria-describedby')).toBe(bar.reason!.id);
  });

  it('offers the write to all with a read-only logger among them, and leaves Eject and Reveal to it', () => {
    const bar = renderBar(found, { drives: [logger({ readOnly: true }), ...three.slice(1)] });
    expect(bar.writeAll!.disabled).toBe(false);
    cleanup();
    // The one logger read-only: only Write waits.
    const alone = renderBar(oneDrive, { drives: [logger({ readOnly: true })], readOnly: true });
    expect(alone.write.disabled).toBe(true);
    expect([alone.eject!.disabled, alone.reveal.disabled]).toEqual([false, false]);
  });

  it('has no accessibility finding with the offers', async () => {
    const bar = renderBar(found, { drives: three, holdsConfig: [true, false, false] });
    expect(bar.writeRest).not.toBeNull();
    const result = await axe.run(bar.container, {
      rules: { 'color-contrast': { enabled: false } },
    });
    expect(result.violations.map((violation) => violation.id)).toEqual([]);
  });
});
