// @vitest-environment happy-dom
import { act, fireEvent, render } from '@testing-library/preact';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { DriveRecord, ProfileInfo } from '../records';
import { unexplainedFailure } from '../commandError';
import { getDeviceModule, motionTurnedOffMessage } from '../model';
import { AppShell } from './AppShell';
import { saveNoticeMs } from './useProfileActions';
import { deferred } from '../testing/async';
import {
  dialogOpen,
  installFakeBridge,
  logger,
  oneLogger,
  storedProfile,
  twoLoggers,
  noLoggers,
  unmountedLogger,
  withFakePollTimerPerTest,
  type CommandHandler,
} from '../testing/fakeBridge';

const module = getDeviceModule();
const deviceId = 'r7350';
const validationFailed = 'Fix the highlighted fields before writing.';
const saveValidationFailed = 'Fix the highlighted fields before saving.';
const multipleDrives =
  'Multiple drives are labeled R-7350. Unplug the extras so only one remains, then try again.';
const severalToWrite = 'Several R-7350 are connected: use Write to all, or connect one at a time.';
const unsaved = 'You have unsaved changes. Save, discard, or cancel?';

/** Four mounted loggers on a hub, each with its own mount point and identity. */
const fourLoggers = [0, 1, 2, 3].map((n) =>
  logger({
    path: n === 0 ? '/media/R-7350' : `/media/R-7350${n}`,
    device: `/dev/sd${'bcde'[n]}1`,
    serial: `R7350-000${n + 1}`,
    fileSystemUuid: `U${n}`,
  }),
);
/** Two loggers of which one is mounted: nothing can be written until one goes or both are mounted. */
const mixedLoggers = [...unmountedLogger, twoLoggers[1]!];

const lake = storedProfile('p-lake', 'Lake');
const road = storedProfile('p-road', 'Road');
const lakeText = '[SETTINGS]\nTimeZone=+02:00\n[RECORD]\nFormat=CSV\n';

/**
 * The page's questions (unsaved changes, write, delete), answered the way a yes/no confirmation is:
 * each open question is recorded as its heading and message joined by an empty line, and answered
 * with the next of `confirmAnswers` (true unless told otherwise). True presses the button that goes
 * on and drops or replaces something (Discard, Write, Delete), false presses Cancel. Tests of the
 * questions themselves turn this off and press the buttons they mean.
 */
let answerQuestions: boolean;
let confirmAnswers: boolean[];
let confirmTexts: string[];

function answerOpenQuestion(): boolean {
  const dialog = document.querySelector('[role="alertdialog"]');
  if (!dialog) return false;
  const parts = [dialog.querySelector('h2'), dialog.querySelector('.modal-lead')];
  confirmTexts.push(parts.flatMap((part) => (part ? [part.textContent] : [])).join('\n\n'));
  const goOn = confirmAnswers.shift() ?? true;
  const buttons = [...dialog.querySelectorAll('button')];
  const target = buttons.find((b) =>
    goOn ? b.textContent !== 'Cancel' && b.textContent !== 'Save' : b.textContent === 'Cancel',
  )!;
  fireEvent.click(target);
  return true;
}

/** The open question's buttons as "look:text", in order; for the tests that check how it is drawn. */
function questionButtons(): string[] {
  const dialog = document.querySelector('[role="alertdialog"]')!;
  return [...dialog.querySelectorAll('button')].map((b) => `${b.className}:${b.textContent}`);
}

/** Lets every answer under way arrive and every redraw happen; answers questions as set above. */
async function settle() {
  for (;;) {
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    if (!answerQuestions || !answerOpenQuestion()) return;
  }
}

/** Runs the polling timer forward, then lets the answers arrive. */
async function advance(ms: number) {
  act(() => {
    vi.advanceTimersByTime(ms);
  });
  await settle();
}

withFakePollTimerPerTest();

// The page's clock in every test here: a Load… of a file whose name is taken names the new profile with
// this day, whatever day the tests run on.
const testDay = new Date(2026, 11, 16, 9, 30);

beforeEach(() => {
  answerQuestions = true;
  confirmAnswers = [];
  confirmTexts = [];
});

async function start(handlers: Record<string, CommandHandler> = {}) {
  const bridge = installFakeBridge({ list_profiles: () => [road], ...handlers });
  const view = render(<AppShell clock={() => new Date(testDay)} />);
  await settle();
  const { container } = view;
  const q = <E extends Element = HTMLElement>(selector: string) =>
    container.querySelector<E>(selector);
  const field = (label: string) =>
    [...container.querySelectorAll('.field')].find(
      (f) => f.querySelector('label')!.textContent === label,
    )!;
  const control = (label: string) =>
    field(label).querySelector<HTMLInputElement & HTMLSelectElement>('.field-control > *')!;
  const button = (text: string) =>
    [...container.querySelectorAll<HTMLButtonElement>('button')].find(
      (b) => b.textContent === text,
    )!;
  const ui = {
    ...view,
    bridge,
    field,
    control,
    button,
    toast: () => q('.toast-error')?.firstChild?.textContent ?? null,
    /** The lines of a toast that shows a list (a file's warnings). */
    toastLines: () =>
      [...(q('.toast-error')?.querySelectorAll('.toast-lines > li') ?? [])].map(
        (li) => li.textContent,
      ),
    closeToast: () => fireEvent.click(q('.toast-error button')!),
    selected: () => q('.profile-item.active span')?.textContent ?? null,
    /** The tags of the highlighted entry ("Built-in", "edited"). */
    selectedTags: () =>
      [...(q('.profile-item.active')?.querySelectorAll('em:not(.unmarked)') ?? [])].map(
        (em) => em.textContent,
      ),
    saveNotice: () => q('.save-notice')!.textContent,
    writeReason: () => q('.write-reason')?.textContent ?? null,
    profileNames: () =>
      [...container.querySelectorAll('.profile-item span')].map((span) => span.textContent),
    dialogHeading: () => q('.modal h2')?.textContent ?? null,
    writeButton: () => q<HTMLButtonElement>('.device-actions .primary')!,
    revealButton: () => q<HTMLButtonElement>('.device-actions .secondary')!,
    select: (label: string, value: string) =>
      fireEvent.change(control(label), { target: { value } }),
    type: (label: string, value: string) => fireEvent.input(control(label), { target: { value } }),
    click: async (text: string) => {
      fireEvent.click(button(text));
      await settle();
    },
    /** Presses a button of the open dialog. */
    dialogClick: async (text: string) => {
      const inDialog = [...container.querySelectorAll('.modal button')].find(
        (b) => b.textContent === text,
      )!;
      fireEvent.click(inDialog);
      await settle();
    },
    chooseProfile: async (name: string) => {
      const item = [...container.querySelectorAll('.profile-item')].find(
        (b) => b.querySelector('span')!.textContent === name,
      )!;
      fireEvent.click(item);
      await settle();
    },
    /** Makes the settings invalid: a wake time past midnight. */
    breakSettings: () => {
      ui.select('Scheduled power-on', 'ON');
      ui.type('Wake time', '24:00');
    },
    /**
     * Whether switching profiles would ask about unsaved changes; answers Cancel. Needs a second
     * entry in the list and, when nothing is unsaved, switches to it.
     */
    isDirty: async () => {
      const asked = confirmTexts.length;
      confirmAnswers.push(false);
      const other = ui.profileNames().find((name) => name !== ui.selected())!;
      await ui.chooseProfile(other);
      const dirty = confirmTexts.length > asked;
      if (!dirty) confirmAnswers.pop();
      return dirty;
    },
  };
  return ui;
}

describe('start-up', () => {
  it('asks for the host, lists profiles and polls the device with the device id', async () => {
    const ui = await start({ list_profiles: () => [lake, road] });
    expect(ui.bridge.callsOf('get_host_os')).toEqual([{}]);
    expect(ui.bridge.callsOf('list_profiles')).toEqual([expect.objectContaining({ deviceId })]);
    expect(ui.bridge.callsOf('list_device_drives')).toEqual([{ deviceId }]);
    expect(ui.bridge.callsOf('watch_device_drives')).toEqual([{ deviceId }]);
    expect(ui.profileNames()).toEqual(['Default', 'Lake', 'Road']);
    expect(ui.selected()).toBe('Default');
    expect(ui.control('Time zone').value).toBe('+00:00');
    expect(ui.toast()).toBeNull();
  });

  it('draws the top bar with the wordmark, title and How to apply', async () => {
    const ui = await start();
    const brand = ui.container.querySelector('header.top-bar > .brand')!;
    const image = brand.querySelector('img')!;
    expect(image.alt).toBe('Veltrana');
    expect(image.src.startsWith('data:image/svg+xml;base64,')).toBe(true);
    expect(brand.querySelector('strong')!.textContent).toBe('Veltrana R-7350 Config Toolkit');
    const regions = [...ui.container.querySelector('.app-shell')!.children].map(
      (child) => `${child.tagName.toLowerCase()}.${child.className}`,
    );
    expect(regions).toEqual([
      'header.top-bar',
      'div.main',
      'footer.device-bar',
      'div.toast-region',
    ]);
    expect([...ui.container.querySelector('.main')!.children].map((c) => c.className)).toEqual([
      'sidebar',
      'form-scroll',
    ]);
    fireEvent.click(ui.button('How to apply'));
    expect(ui.dialogHeading()).toBe('How to apply');
    fireEvent.click(ui.button('Close'));
    expect(ui.dialogHeading()).toBeNull();
  });

  it('falls back silently when listing and polling fail', async () => {
    const ui = await start({
      list_profiles: () => {
        throw 'Permission denied (os error 13)';
      },
      list_device_drives: () => {
        throw 'broken';
      },
    });
    expect(ui.profileNames()).toEqual(['Default']);
    expect(ui.container.querySelector('.dot')!.className).toBe('dot');
    expect(ui.toast()).toBeNull();
  });
});

describe('the view switch', () => {
  it('shows the history in place of the profiles and the form and back, the device bar staying', async () => {
    const ui = await start({ list_device_drives: () => oneLogger });
    const group = ui.container.querySelector('.top-bar [role="group"]')!;
    expect(group.getAttribute('aria-label')).toBe('View');
    const toggles = [...group.querySelectorAll('button')];
    const pressed = () => toggles.map((b) => [b.textContent, b.getAttribute('aria-pressed')]);
    const regions = () =>
      [...ui.container.querySelector('.app-shell')!.children].flatMap((child) =>
        (child as HTMLElement).hidden ? [] : [child.className],
      );
    expect(pressed()).toEqual([
      ['Settings', 'true'],
      ['History', 'false'],
    ]);
    ui.select('File format', 'NMEA');
    await settle();

    fireEvent.click(toggles[1]!);
    await settle();
    expect(pressed()).toEqual([
      ['Settings', 'false'],
      ['History', 'true'],
    ]);
    // The history takes the logger's section's room too; the bar stays.
    expect(regions()).toEqual(['top-bar', 'history-view', 'device-bar', 'toast-region']);
    // A view, not a dialog: nothing is modal, and the focus is on its heading.
    expect(ui.container.querySelector('[aria-modal]')).toBeNull();
    expect(document.activeElement).toBe(ui.container.querySelector('.history-view h2'));
    expect(ui.writeButton().disabled).toBe(false);

    // As a click on a button in the window does, the focus goes to it first.
    toggles[0]!.focus();
    fireEvent.click(toggles[0]!);
    await settle();
    expect(pressed()).toEqual([
      ['Settings', 'true'],
      ['History', 'false'],
    ]);
    expect(ui.container.querySelector('.history-view')).toBeNull();
    expect(regions()).toEqual(['top-bar', 'main', 'drive-contents', 'device-bar', 'toast-region']);
    // The form is as it was left.
    expect(ui.control('File format').value).toBe('NMEA');
    expect(document.activeElement).toBe(toggles[0]);

    // Escape in the view goes back too, and the focus to the switch it came from.
    fireEvent.click(toggles[1]!);
    await settle();
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    await settle();
    expect(ui.container.querySelector('.history-view')).toBeNull();
    expect(pressed()[1]).toEqual(['History', 'false']);
    expect(document.activeElement).toBe(toggles[1]);
  });

  it('comes back to the form when the device bar shows the first error', async () => {
    const ui = await start({ list_device_drives: () => oneLogger });
    ui.breakSettings();
    await settle();
    fireEvent.click(ui.button('History'));
    await settle();
    fireEvent.click(ui.container.querySelector<HTMLButtonElement>('.write-reason')!);
    await settle();
    expect(ui.container.querySelector('.history-view')).toBeNull();
    expect(document.activeElement).toBe(ui.control('Wake time'));
  });
});

/** The device bar's status text. */
const status = (ui: { container: Element }) =>
  ui.container.querySelector('.device-status')!.textContent;

describe('device polling', () => {
  it('shows the drive the poll finds in the device bar, and its several-drives warning in the toast', async () => {
    const answers = [noLoggers, oneLogger, mixedLoggers];
    const ui = await start({ list_device_drives: () => answers.shift() ?? mixedLoggers });
    expect(ui.writeButton().disabled).toBe(true);
    await advance(1500);
    expect(ui.container.querySelector('.device-status')!.textContent).toBe(
      'R-7350 connected (/media/R-7350)',
    );
    expect(ui.writeButton().disabled).toBe(false);
    expect(ui.revealButton().disabled).toBe(false);
    expect(ui.toast()).toBeNull();
    await advance(1500);
    expect(ui.toast()).toBe(multipleDrives);
    ui.closeToast();
    await advance(1500);
    expect(ui.toast()).toBeNull();
  });

  it('tells nobody to unplug a hub of mounted loggers: no text, dot or toast', async () => {
    const answers = [oneLogger, fourLoggers, fourLoggers, oneLogger];
    const ui = await start({ list_device_drives: () => answers.shift() ?? oneLogger });
    await advance(1500);
    expect(status(ui)).toBe('4 loggers connected.');
    expect(ui.container.querySelector('.device-status .dot')!.className).toBe('dot');
    expect(ui.toast()).toBeNull();
    expect(ui.container.textContent).not.toMatch(/unplug|multiple drives/i);
    expect(ui.button('Write to all 4 loggers').disabled).toBe(false);
    // The single Write still refuses, and says what to use instead.
    expect(ui.writeButton().textContent).toBe('Write CONFIG.TXT to R-7350');
    expect(ui.writeButton().disabled).toBe(true);
    expect(ui.writeReason()).toBe(severalToWrite);
    await advance(1500);
    expect(ui.toast()).toBeNull();
    await advance(1500);
    expect(status(ui)).toBe('R-7350 connected (/media/R-7350)');
    expect(ui.toast()).toBeNull();
  });

  it.each([
    { name: 'back to one logger', after: oneLogger },
    { name: 'the second one mounted too', after: twoLoggers },
    { name: 'none left', after: noLoggers },
  ])('takes the several-drives toast away once that ends: $name', async ({ after }) => {
    const answers = [mixedLoggers];
    const ui = await start({ list_device_drives: () => answers.shift() ?? after });
    expect(ui.toast()).toBe(multipleDrives);
    await advance(1500);
    expect(ui.toast()).toBeNull();
    expect(ui.container.querySelector('.device-status .dot')!.className).not.toBe('dot warn');
  });

  it('leaves a toast shown since the warning when the warning ends', async () => {
    const answers = [mixedLoggers];
    const ui = await start({ list_device_drives: () => answers.shift() ?? oneLogger });
    expect(ui.toast()).toBe(multipleDrives);
    // The schedule going on turns motion detection off, and says so in the toast.
    ui.select('Motion detection', 'L');
    ui.select('Scheduled power-on', 'ON');
    await settle();
    expect(ui.toast()).toBe(motionTurnedOffMessage);
    await advance(1500);
    expect(status(ui)).toBe('R-7350 connected (/media/R-7350)');
    expect(ui.toast()).toBe(motionTurnedOffMessage);
  });
});

describe('editing', () => {
  it('turns motion detection off when the schedule goes on, and fills emptied times', async () => {
    const ui = await start();
    ui.select('Scheduled power-on', 'ON');
    ui.type('Wake time', '');
    ui.select('Scheduled power-on', 'OFF');
    ui.select('Motion detection', 'L');
    expect(ui.toast()).toBeNull();
    ui.select('Scheduled power-on', 'ON');
    await settle();
    expect(ui.control('Motion detection').value).toBe('OFF');
    expect(ui.control('Wake time').value).toBe('08:00');
    expect(ui.control('Duration').value).toBe('01:00');
    expect(ui.toast()).toBe(motionTurnedOffMessage);
    expect(await ui.isDirty()).toBe(true);
  });

  it('keeps motion detection and says nothing when it is already off', async () => {
    const ui = await start();
    ui.select('Scheduled power-on', 'ON');
    ui.type('Duration', '7:5');
    ui.select('Scheduled power-on', 'OFF');
    ui.select('Scheduled power-on', 'ON');
    await settle();
    expect(ui.toast()).toBeNull();
    expect(ui.control('Motion detection').value).toBe('OFF');
    expect(ui.control('Duration').value).toBe('7:5');
    expect(ui.field('Duration').querySelector('.field-err')!.textContent).toBe(
      'Duration must be HH:MM (00:00–23:59).',
    );
  });

  it('disables Write while the settings are invalid, even with the drive ready', async () => {
    const ui = await start({ list_device_drives: () => oneLogger });
    expect(ui.writeButton().disabled).toBe(false);
    ui.breakSettings();
    await settle();
    expect(ui.writeButton().disabled).toBe(true);
    expect(ui.field('Wake time').className).toBe('field field-error');
  });
});

describe('selecting a profile', () => {
  it('loads and parses the profile, and shows its warnings one per line', async () => {
    const ui = await start({
      list_profiles: () => [lake],
      load_profile: () => `${lakeText}Foo=1\nHello\n`,
    });
    await ui.chooseProfile('Lake');
    expect(ui.bridge.callsOf('load_profile')).toEqual([{ deviceId, profileId: 'p-lake' }]);
    expect(ui.selected()).toBe('Lake');
    expect(ui.control('Time zone').value).toBe('+02:00');
    expect(ui.control('File format').value).toBe('CSV');
    expect(ui.toastLines()).toEqual(['Unknown key: Foo', 'Ignored line: Hello']);
    expect(await ui.isDirty()).toBe(false);
  });

  it('does nothing for the entry already selected, even with unsaved changes', async () => {
    const ui = await start({ list_profiles: () => [lake] });
    ui.select('File format', 'GPX');
    await ui.chooseProfile('Default');
    expect(confirmTexts).toEqual([]);
    expect(ui.control('File format').value).toBe('GPX');
  });

  it('keeps everything when the user cancels the unsaved-changes question', async () => {
    const ui = await start({ list_profiles: () => [lake], load_profile: () => lakeText });
    ui.select('File format', 'GPX');
    confirmAnswers.push(false);
    await ui.chooseProfile('Lake');
    expect(confirmTexts).toEqual([unsaved]);
    expect(ui.bridge.callsOf('load_profile')).toEqual([]);
    expect(ui.selected()).toBe('Default');
    expect(ui.control('File format').value).toBe('GPX');
    expect(await ui.isDirty()).toBe(true);
  });

  it('shows a failed load and keeps model, selection and unsaved state', async () => {
    const ui = await start({
      list_profiles: () => [lake],
      load_profile: () => {
        throw 'Profile not found.';
      },
    });
    ui.select('File format', 'NMEA');
    await ui.chooseProfile('Lake');
    expect(ui.toast()).toBe('Profile not found.');
    expect(ui.selected()).toBe('Default');
    expect(ui.control('File format').value).toBe('NMEA');
    expect(await ui.isDirty()).toBe(true);
  });

  it('goes back to the default settings without a command', async () => {
    const ui = await start({ list_profiles: () => [lake], load_profile: () => lakeText });
    await ui.chooseProfile('Lake');
    const sent = ui.bridge.calls.length;
    await ui.chooseProfile('Default');
    expect(ui.bridge.calls.length).toBe(sent);
    expect(ui.selected()).toBe('Default');
    expect(ui.control('Time zone').value).toBe('+00:00');
  });
});

describe('Load…', () => {
  const fileText = '\ufeff[SETTINGS]\r\ntimezone = 5:30\r\nBogus\r\n[RECORD]\r\nFormat=gpx\r\n';

  it.each([
    { path: '/Users/x/Field CONFIG.TXT', name: 'Field CONFIG' },
    { path: 'C:\\Users\\x\\trip.Txt', name: 'trip' },
    { path: '/Users/x/.txt', name: 'Imported' },
    { path: '/Users/x/notes.cfg', name: 'notes.cfg' },
  ])('imports $path as the profile "$name"', async ({ path, name }) => {
    const imported = storedProfile('p-new', name);
    const stored: ProfileInfo[] = [];
    const ui = await start({
      [dialogOpen]: () => path,
      read_text_file: () => fileText,
      import_profile: () => {
        stored.push(imported);
        return imported;
      },
      list_profiles: () => stored,
    });
    await ui.click('Load…');
    expect(ui.bridge.callsOf(dialogOpen)).toEqual([
      { options: { multiple: false, filters: [{ name: 'Config', extensions: ['txt'] }] } },
    ]);
    expect(ui.bridge.callsOf('read_text_file')).toEqual([{ path }]);
    expect(ui.bridge.callsOf('import_profile')).toEqual([
      { deviceId, displayName: name, text: module.serialize(module.parse(fileText).model) },
    ]);
    expect(ui.bridge.callsOf('list_profiles')).toHaveLength(2);
    expect(ui.selected()).toBe(name);
    expect(ui.control('Time zone').value).toBe('+05:30');
    expect(ui.control('File format').value).toBe('GPX');
    expect(ui.toastLines()).toEqual(['Ignored line: Bogus']);
    expect(await ui.isDirty()).toBe(false);
  });

  it.each([
    { name: 'one drive', found: oneLogger, defaultPath: '/media/R-7350' },
    { name: 'several drives', found: twoLoggers, defaultPath: undefined },
    { name: 'no drive', found: noLoggers, defaultPath: undefined },
  ])('starts the chooser on the drive only with $name', async ({ found, defaultPath }) => {
    const ui = await start({ list_device_drives: () => found, [dialogOpen]: () => null });
    await ui.click('Load…');
    const [{ options }] = ui.bridge.callsOf(dialogOpen) as [{ options: object }];
    expect(options).toEqual({
      multiple: false,
      filters: [{ name: 'Config', extensions: ['txt'] }],
      ...(defaultPath ? { defaultPath } : {}),
    });
  });

  describe('the same file again', () => {
    const driveFile = '/media/R-7350/CONFIG.TXT';
    const normalised = module.serialize(module.parse(fileText).model);

    /** A profile folder that grows with every import, as the native side's does. */
    async function startWithStore(initial: { profile: ProfileInfo; text: string }[]) {
      const store = [...initial];
      const ui = await start({
        [dialogOpen]: () => driveFile,
        read_text_file: () => fileText,
        list_profiles: () => store.map((entry) => entry.profile),
        load_profile: ({ profileId }) => store.find((e) => e.profile.id === profileId)!.text,
        import_profile: ({ displayName, text }) => {
          const profile = storedProfile(`p-${store.length}`, String(displayName));
          store.push({ profile, text: String(text) });
          return profile;
        },
      });
      return { ui, store };
    }

    it('selects the profile an earlier Load… made instead of adding a second one', async () => {
      const { ui } = await startWithStore([]);
      await ui.click('Load…');
      expect(ui.profileNames()).toEqual(['Default', 'R-7350']);
      await ui.chooseProfile('Default');
      ui.select('File format', 'CSV');
      await ui.click('Load…');
      expect(ui.bridge.callsOf('import_profile')).toHaveLength(1);
      expect(ui.profileNames()).toEqual(['Default', 'R-7350']);
      expect(ui.selected()).toBe('R-7350');
      expect(ui.control('File format').value).toBe('GPX');
      expect(ui.toastLines()).toEqual(['Ignored line: Bogus']);
      expect(await ui.isDirty()).toBe(false);
    });

    it.each([
      {
        name: 'the same name with other settings',
        stored: 'R-7350',
        text: 'Format=CSV\n',
        made: 'R-7350 2026-12-16',
      },
      {
        name: 'the same settings under another name',
        stored: 'Field',
        text: normalised,
        made: 'R-7350',
      },
    ])('imports anew next to $name', async ({ stored, text, made }) => {
      const { ui } = await startWithStore([
        {
          profile: storedProfile('p-old', stored),
          text: module.serialize(module.parse(text).model),
        },
      ]);
      await ui.click('Load…');
      expect(ui.bridge.callsOf('import_profile')).toHaveLength(1);
      expect(ui.profileNames()).toEqual(['Default', stored, made]);
      expect(ui.selected()).toBe(made);
    });

    // The built-in entry's name is taken: the command line finds Default by it.
    it.each(['/x/default.txt', '/x/Default.txt', '/x/ DEFAULT .txt'])(
      'names a Load… of %s with the day, never as the built-in Default',
      async (path) => {
        const { ui } = await startWithStore([]);
        ui.bridge.handlers[dialogOpen] = () => path;
        await ui.click('Load…');
        // The day itself is the other tests' business here.
        const named = new RegExp(`^${path.slice(3, -4)} [0-9]{4}-[0-9]{2}-[0-9]{2}$`);
        expect(ui.bridge.callsOf('import_profile')).toEqual([
          { deviceId, displayName: expect.stringMatching(named), text: normalised },
        ]);
      },
    );

    it('imports anew when the earlier profile cannot be read', async () => {
      const { ui } = await startWithStore([
        { profile: storedProfile('p-old', 'R-7350'), text: '' },
      ]);
      ui.bridge.handlers.load_profile = () => {
        throw 'Permission denied (os error 13)';
      };
      await ui.click('Load…');
      expect(ui.bridge.callsOf('import_profile')).toHaveLength(1);
      expect(ui.profileNames()).toEqual(['Default', 'R-7350', 'R-7350 2026-12-16']);
      expect(ui.toastLines()).toEqual(['Ignored line: Bogus']);
    });
  });

  it.each([null, ''])('sends nothing more when the dialog answers %j', async (answer) => {
    const ui = await start({ [dialogOpen]: () => answer });
    await ui.click('Load…');
    expect(ui.bridge.calls.map((call) => call.command)).toEqual([
      'get_host_os',
      'list_profiles',
      'list_device_drives',
      'watch_device_drives',
      'take_cut_off_writes',
      'list_logger_tags',
      'count_unlisted_profiles',
      dialogOpen,
    ]);
    expect(ui.toast()).toBeNull();
  });

  it('asks about unsaved changes first and stops on Cancel', async () => {
    const ui = await start({ [dialogOpen]: () => '/x/a.txt' });
    ui.select('File format', 'CSV');
    confirmAnswers.push(false);
    await ui.click('Load…');
    expect(confirmTexts).toEqual([unsaved]);
    expect(ui.bridge.callsOf(dialogOpen)).toEqual([]);
  });

  it.each([
    { failing: dialogOpen, message: 'The dialog could not open.' },
    { failing: 'read_text_file', message: 'stream did not contain valid UTF-8' },
    { failing: 'import_profile', message: 'No space left on device (os error 28)' },
  ])('shows a failure of $failing and keeps the model', async ({ failing, message }) => {
    const ui = await start({
      [dialogOpen]: () => '/x/a.txt',
      read_text_file: () => fileText,
      import_profile: () => storedProfile('p-new', 'a'),
      [failing]: () => {
        throw message;
      },
    });
    ui.select('Time zone', '+01:00');
    await ui.click('Load…');
    expect(ui.toast()).toBe(message);
    expect(ui.control('Time zone').value).toBe('+01:00');
    expect(ui.selected()).toBe('Default');
  });
});

describe('Save and Save As…', () => {
  it('opens the name prompt for Save while the Default entry is selected', async () => {
    const ui = await start();
    expect(ui.button('Save').disabled).toBe(true);
    ui.button('Save').disabled = false; // a click that arrives before the redraw
    await ui.click('Save');
    expect(ui.dialogHeading()).toBe('Save As…');
    expect(ui.bridge.callsOf('save_profile')).toEqual([]);
  });

  it('opens the name prompt for Save when the selected profile is gone from the list', async () => {
    const lists = [[lake]];
    const ui = await start({
      list_profiles: () => lists.shift() ?? [],
      load_profile: () => lakeText,
      save_profile: () => lake,
    });
    await ui.chooseProfile('Lake');
    await ui.click('Save');
    // The listing after the save no longer holds the selected profile.
    expect(ui.profileNames()).toEqual(['Default']);
    expect(ui.selected()).toBeNull();
    expect(ui.button('Delete').disabled).toBe(true);
    expect(ui.button('Save').disabled).toBe(false);
    await ui.click('Save');
    expect(ui.dialogHeading()).toBe('Save As…');
    expect(ui.bridge.callsOf('save_profile')).toHaveLength(1);
  });

  it.each([
    { text: 'Save', shown: saveValidationFailed },
    { text: 'Save As…', shown: saveValidationFailed },
    { text: 'Write CONFIG.TXT to R-7350', shown: validationFailed },
  ])(
    '$text with invalid settings shows the validation message and sends nothing',
    async ({ text, shown }) => {
      const ui = await start({
        list_profiles: () => [lake],
        load_profile: () => lakeText,
        list_device_drives: () => oneLogger,
      });
      await ui.chooseProfile('Lake');
      ui.breakSettings();
      await settle();
      const sent = ui.bridge.calls.length;
      ui.button(text).disabled = false;
      await ui.click(text);
      expect(ui.toast()).toBe(shown);
      expect(ui.dialogHeading()).toBeNull();
      expect(confirmTexts).toEqual([]);
      expect(ui.bridge.calls.slice(sent)).toEqual([]);
    },
  );

  it('saves the selected profile under its own id and name', async () => {
    const ui = await start({
      list_profiles: () => [lake],
      load_profile: () => lakeText,
      save_profile: () => lake,
    });
    await ui.chooseProfile('Lake');
    ui.select('Logging mode', '5s');
    await ui.click('Save');
    const model = { ...module.parse(lakeText).model, LogMode: '5s' };
    expect(ui.bridge.callsOf('save_profile')).toEqual([
      { deviceId, displayName: 'Lake', text: module.serialize(model), profileId: 'p-lake' },
    ]);
    expect(ui.bridge.callsOf('list_profiles')).toHaveLength(2);
    expect(ui.selected()).toBe('Lake');
    expect(await ui.isDirty()).toBe(false);
  });

  it('marks the entry edited until saved, then confirms the save for a moment', async () => {
    // The note's timer runs on fake time that also moves on by itself, so answers still arrive.
    vi.useFakeTimers({
      toFake: ['setInterval', 'clearInterval', 'setTimeout', 'clearTimeout'],
      shouldAdvanceTime: true,
    });
    const ui = await start({
      list_profiles: () => [lake],
      load_profile: () => lakeText,
      save_profile: () => lake,
    });
    await ui.chooseProfile('Lake');
    expect(ui.selectedTags()).toEqual([]);
    ui.select('Logging mode', '5s');
    await settle();
    expect(ui.selectedTags()).toEqual(['edited']);
    expect(ui.saveNotice()).toBe('');
    await ui.click('Save');
    expect(ui.selectedTags()).toEqual([]);
    expect(ui.saveNotice()).toBe('Profile saved');
    await advance(saveNoticeMs - 100);
    expect(ui.saveNotice()).toBe('Profile saved');
    await advance(200);
    expect(ui.saveNotice()).toBe('');
  });

  it('says nothing of a save that failed', async () => {
    const ui = await start({
      save_profile: () => {
        throw 'Permission denied (os error 13)';
      },
    });
    await ui.click('Save As…');
    await ui.dialogClick('Save');
    expect(ui.saveNotice()).toBe('');
  });

  it('keeps the unsaved state when Save fails', async () => {
    const ui = await start({
      list_profiles: () => [lake],
      load_profile: () => lakeText,
      save_profile: () => {
        throw 'Read-only file system (os error 30)';
      },
    });
    await ui.chooseProfile('Lake');
    ui.select('Logging mode', '5s');
    await ui.click('Save');
    expect(ui.toast()).toBe('Read-only file system (os error 30)');
    expect(await ui.isDirty()).toBe(true);
  });

  it('saves a new profile under the trimmed name with a null id and selects it', async () => {
    const created = storedProfile('p-new', 'Trip');
    const lists = [[lake]];
    const ui = await start({
      list_profiles: () => lists.shift() ?? [created, lake],
      save_profile: () => created,
    });
    ui.select('File format', 'CSV');
    await ui.click('Save As…');
    const box = ui.container.querySelector<HTMLInputElement>('.modal-input')!;
    expect(box.value).toBe('My profile');
    fireEvent.input(box, { target: { value: '  Trip ' } });
    fireEvent.keyDown(box, { key: 'Enter' });
    await settle();
    const call = ui.bridge.callsOf('save_profile')[0]!;
    expect(call).toEqual({
      deviceId,
      displayName: 'Trip',
      text: module.serialize({ ...module.getDefaultModel(), Format: 'CSV' }),
      profileId: null,
    });
    expect(Object.keys(call)).toContain('profileId');
    expect(ui.dialogHeading()).toBeNull();
    expect(ui.profileNames()).toEqual(['Default', 'Trip', 'Lake']);
    expect(ui.selected()).toBe('Trip');
    expect(await ui.isDirty()).toBe(false);
  });

  it('keeps the name prompt open with the typed name when Save As fails', async () => {
    const ui = await start({
      save_profile: () => {
        throw 'Permission denied (os error 13)';
      },
    });
    await ui.click('Save As…');
    const box = ui.container.querySelector<HTMLInputElement>('.modal-input')!;
    fireEvent.input(box, { target: { value: 'Trip' } });
    await ui.dialogClick('Save');
    expect(ui.toast()).toBe('Permission denied (os error 13)');
    expect(ui.dialogHeading()).toBe('Save As…');
    expect(ui.container.querySelector<HTMLInputElement>('.modal-input')!.value).toBe('Trip');
    await ui.dialogClick('Cancel');
    expect(ui.dialogHeading()).toBeNull();
    await ui.click('Save As…');
    expect(ui.container.querySelector<HTMLInputElement>('.modal-input')!.value).toBe('My profile');
  });
});

describe('Delete', () => {
  async function withLakeSelected(handlers: Record<string, CommandHandler>) {
    const lists = [[lake, road]];
    const ui = await start({
      list_profiles: () => lists.shift() ?? [road],
      load_profile: () => lakeText,
      ...handlers,
    });
    await ui.chooseProfile('Lake');
    ui.select('Logging mode', '10s');
    return ui;
  }

  it('asks with the curly-quoted name, deletes, and restores the default settings', async () => {
    const ui = await withLakeSelected({ delete_profile: () => null });
    await ui.click('Delete');
    expect(confirmTexts).toEqual(['Delete profile \u201cLake\u201d?']);
    expect(ui.bridge.callsOf('delete_profile')).toEqual([{ deviceId, profileId: 'p-lake' }]);
    expect(ui.selected()).toBe('Default');
    expect(ui.profileNames()).toEqual(['Default', 'Road']);
    expect(ui.control('Time zone').value).toBe('+00:00');
    expect(ui.control('Logging mode').value).toBe('1Hz');
    expect(ui.button('Delete').disabled).toBe(true);
    expect(await ui.isDirty()).toBe(false);
  });

  it('sends nothing when the user cancels', async () => {
    const ui = await withLakeSelected({ delete_profile: () => null });
    confirmAnswers.push(false);
    await ui.click('Delete');
    expect(ui.bridge.callsOf('delete_profile')).toEqual([]);
    expect(ui.selected()).toBe('Lake');
  });

  it('shows a failed delete and keeps the selection and the edits', async () => {
    const ui = await withLakeSelected({
      delete_profile: () => {
        throw 'Operation not permitted (os error 1)';
      },
    });
    await ui.click('Delete');
    expect(ui.toast()).toBe('Operation not permitted (os error 1)');
    expect(ui.selected()).toBe('Lake');
    expect(ui.control('Logging mode').value).toBe('10s');
  });
});

describe('Write', () => {
  it.each([
    {
      name: 'two mounted loggers, invalid settings',
      found: twoLoggers,
      invalid: true,
      shown: severalToWrite,
    },
    {
      name: 'two loggers, one mounted, invalid settings',
      found: mixedLoggers,
      invalid: true,
      shown: multipleDrives,
    },
    {
      name: 'no drive, invalid settings',
      found: noLoggers,
      invalid: true,
      shown: 'R-7350 not found. Plug in the device and wait until a drive named R-7350 appears.',
    },
    {
      name: 'one drive, invalid settings',
      found: oneLogger,
      invalid: true,
      shown: validationFailed,
    },
  ])('checks the device before the settings: $name', async ({ found, invalid, shown }) => {
    const ui = await start({ list_device_drives: () => found });
    if (invalid) ui.breakSettings();
    await settle();
    if (ui.toast() !== null) ui.closeToast();
    const sent = ui.bridge.calls.length;
    ui.writeButton().disabled = false; // a click that arrives before the redraw
    fireEvent.click(ui.writeButton());
    await settle();
    expect(ui.toast()).toBe(shown);
    expect(confirmTexts).toEqual([]);
    expect(ui.bridge.calls.slice(sent)).toEqual([]);
  });

  it('writes the settings after confirmation and opens the next steps', async () => {
    const write = deferred<null>();
    const ui = await start({
      list_device_drives: () => oneLogger,
      write_config_to_device: () => write.promise,
    });
    ui.select('File format', 'NMEA');
    await settle();
    fireEvent.click(ui.writeButton());
    await settle();
    expect(confirmTexts).toEqual([
      'Write configuration to device?\n\nThis will write CONFIG.TXT to the root of R-7350, replacing any existing CONFIG.TXT.',
    ]);
    expect(ui.bridge.callsOf('write_config_to_device')).toEqual([
      {
        deviceId,
        text: module.serialize({ ...module.getDefaultModel(), Format: 'NMEA' }),
        profile: { id: 'default', displayName: 'Default', builtIn: true },
      },
    ]);
    expect(ui.writeButton().textContent).toBe('Writing…');
    expect(ui.writeButton().disabled).toBe(true);
    expect(ui.revealButton().disabled).toBe(false);
    write.resolve(null);
    await settle();
    expect(ui.dialogHeading()).toBe('Configuration written');
    expect(ui.writeButton().textContent).toBe('Write CONFIG.TXT to R-7350');
    expect(ui.writeButton().disabled).toBe(false);
    expect(await ui.isDirty()).toBe(true);
    await ui.click('Close');
    expect(ui.dialogHeading()).toBeNull();
  });

  it('sends nothing when the user cancels the confirmation', async () => {
    const ui = await start({ list_device_drives: () => oneLogger });
    confirmAnswers.push(false);
    fireEvent.click(ui.writeButton());
    await settle();
    expect(confirmTexts).toHaveLength(1);
    expect(ui.bridge.callsOf('write_config_to_device')).toEqual([]);
  });

  it('shows a failed write and is ready to write again', async () => {
    const ui = await start({
      list_device_drives: () => oneLogger,
      write_config_to_device: () => {
        throw 'No space left on device (os error 28)';
      },
    });
    fireEvent.click(ui.writeButton());
    await settle();
    expect(ui.toast()).toBe('CONFIG.TXT was not written: No space left on device (os error 28)');
    expect(ui.dialogHeading()).toBeNull();
    expect(ui.writeButton().textContent).toBe('Write CONFIG.TXT to R-7350');
    expect(ui.writeButton().disabled).toBe(false);
  });
});

describe('a read-only logger', () => {
  const readOnly = "R-7350 is read-only. Check the drive's lock switch, or mount it writable.";

  it('disables Write with the reason until it is writable, and a click before the redraw writes nothing', async () => {
    let found = [logger({ readOnly: true })];
    const ui = await start({
      list_device_drives: () => found,
      write_config_to_device: () => null,
    });
    expect(ui.writeButton().disabled).toBe(true);
    expect(ui.writeReason()).toBe(readOnly);
    expect(ui.writeButton().getAttribute('aria-describedby')).toBe(
      ui.container.querySelector('.write-reason')!.id,
    );
    ui.writeButton().disabled = false;
    fireEvent.click(ui.writeButton());
    await settle();
    expect(ui.toast()).toBe(readOnly);
    expect(confirmTexts).toEqual([]);
    expect(ui.bridge.callsOf('write_config_to_device')).toEqual([]);
    ui.closeToast();
    // The lock switch moved and the drive mounted again writable: the next answer offers Write.
    found = oneLogger;
    await advance(1500);
    expect(ui.writeReason()).toBeNull();
    fireEvent.click(ui.writeButton());
    await settle();
    expect(ui.bridge.callsOf('write_config_to_device')).toHaveLength(1);
  });
});

describe('the reason Write is disabled', () => {
  it('follows the drive and the settings', async () => {
    const answers = [noLoggers, oneLogger];
    const ui = await start({ list_device_drives: () => answers.shift() ?? oneLogger });
    expect(ui.writeReason()).toBe('Plug in R-7350 to write');
    await advance(1500);
    expect(ui.writeReason()).toBeNull();
    ui.select('Scheduled power-on', 'ON');
    ui.type('Duration', '25:00');
    await settle();
    expect(ui.writeReason()).toBe('Fix 1 setting to write: Duration');
    ui.type('Wake time', '');
    await settle();
    expect(ui.writeReason()).toBe('Fix 2 settings to write, starting with Wake time');
  });

  it('takes the focus to the first field in error when activated', async () => {
    const ui = await start({ list_device_drives: () => oneLogger });
    ui.select('Scheduled power-on', 'ON');
    ui.type('Duration', '25:00');
    ui.type('Wake time', '7');
    await settle();
    ui.button('Write CONFIG.TXT to R-7350').focus();
    fireEvent.click(ui.container.querySelector('button.write-reason')!);
    expect(document.activeElement).toBe(ui.control('Wake time'));
  });
});

describe('Reveal', () => {
  it('reveals the drive path', async () => {
    const ui = await start({ list_device_drives: () => oneLogger, reveal_path: () => null });
    fireEvent.click(ui.revealButton());
    await settle();
    expect(ui.bridge.callsOf('reveal_path')).toEqual([{ path: '/media/R-7350' }]);
    expect(ui.toast()).toBeNull();
  });

  it('shows a failed reveal', async () => {
    const ui = await start({
      list_device_drives: () => oneLogger,
      reveal_path: () => {
        throw 'open exited with status 1';
      },
    });
    fireEvent.click(ui.revealButton());
    await settle();
    expect(ui.toast()).toBe('open exited with status 1');
  });

  it.each([
    { name: 'several drives', found: twoLoggers },
    { name: 'no drive', found: noLoggers },
  ])('does nothing with $name', async ({ found }) => {
    const ui = await start({ list_device_drives: () => found, reveal_path: () => null });
    ui.revealButton().disabled = false;
    fireEvent.click(ui.revealButton());
    await settle();
    expect(ui.bridge.callsOf('reveal_path')).toEqual([]);
  });
});

describe('error toast', () => {
  it('shows only the latest message until it is closed', async () => {
    const ui = await start({
      list_profiles: () => [lake],
      load_profile: () => {
        throw 'first';
      },
      save_profile: () => {
        throw 'second';
      },
    });
    await ui.chooseProfile('Lake');
    expect(ui.toast()).toBe('first');
    await ui.click('Save As…');
    await ui.dialogClick('Save');
    expect(ui.container.querySelectorAll('.toast-error')).toHaveLength(1);
    expect(ui.toast()).toBe('second');
    ui.closeToast();
    expect(ui.toast()).toBeNull();
  });

  it('lets a note close by itself and keeps a failure', async () => {
    const ui = await start({
      list_device_drives: () => oneLogger,
      write_config_to_device: () => {
        throw 'Input/output error (os error 5)';
      },
    });
    ui.select('Motion detection', 'L');
    ui.select('Scheduled power-on', 'ON');
    await settle();
    expect(ui.toast()).toBe(motionTurnedOffMessage);
    expect(ui.container.querySelector('.toast-error')!.className).toBe('toast-error toast-info');
    ui.select('Scheduled power-on', 'OFF');
    fireEvent.click(ui.writeButton());
    await settle();
    expect(ui.toast()).toBe('CONFIG.TXT was not written: Input/output error (os error 5)');
    expect(ui.container.querySelector('.toast-error')!.className).toBe('toast-error');
  });

  it.each([
    {
      what: 'an error object by its message',
      thrown: new Error('bridge closed'),
      shown: 'bridge closed',
    },
    { what: 'an object without a message plainly', thrown: { code: 5 }, shown: unexplainedFailure },
  ])('shows $what', async ({ thrown, shown }) => {
    const ui = await start({
      reveal_path: () => {
        throw thrown;
      },
      list_device_drives: () => oneLogger,
    });
    fireEvent.click(ui.revealButton());
    await settle();
    expect(ui.toast()).toBe(shown);
  });
});

describe('a logger that is not mounted', () => {
  const notMounted = 'R-7350 is plugged in but not mounted.';
  const status = (ui: { container: Element }) =>
    ui.container.querySelector('.device-status')!.textContent;
  const mountButton = (ui: { container: Element }) =>
    ui.container.querySelector<HTMLButtonElement>('.device-actions .mount');

  it('mounts it, busy until the reply, then shows the drive at once without waiting for a poll', async () => {
    const mount = deferred<string>();
    const answers = [unmountedLogger];
    const ui = await start({
      list_device_drives: () => answers.shift() ?? oneLogger,
      // With a watcher the next poll is 10 s away: only the refresh after the mount can show the drive.
      watch_device_drives: () => true,
      mount_device_drive: () => mount.promise,
    });
    expect(status(ui)).toBe(notMounted);
    expect(ui.writeButton().disabled).toBe(true);
    await ui.click('Mount R-7350');
    expect(ui.bridge.callsOf('mount_device_drive')).toEqual([{ deviceId, device: '/dev/sdb1' }]);
    expect(mountButton(ui)!.textContent).toBe('Mounting…');
    expect(mountButton(ui)!.disabled).toBe(true);
    expect(mountButton(ui)!.getAttribute('aria-busy')).toBe('true');
    fireEvent.click(mountButton(ui)!);
    await settle();
    expect(ui.bridge.callsOf('mount_device_drive')).toHaveLength(1);
    expect(ui.bridge.callsOf('list_device_drives')).toHaveLength(1);
    mount.resolve('/media/R-7350');
    await settle();
    expect(ui.bridge.callsOf('list_device_drives')).toHaveLength(2);
    expect(status(ui)).toBe('R-7350 connected (/media/R-7350)');
    expect(mountButton(ui)).toBeNull();
    expect(ui.writeButton().disabled).toBe(false);
    expect(ui.toast()).toBeNull();
  });

  it('shows a refused mount in the toast and offers Mount again', async () => {
    const refused = 'R-7350 could not be mounted: the system does not allow it.';
    const ui = await start({
      list_device_drives: () => unmountedLogger,
      mount_device_drive: () => {
        throw refused;
      },
    });
    await ui.click('Mount R-7350');
    expect(ui.toast()).toBe(refused);
    expect(status(ui)).toBe(notMounted);
    expect(mountButton(ui)!.textContent).toBe('Mount R-7350');
    expect(mountButton(ui)!.disabled).toBe(false);
    expect(ui.bridge.callsOf('list_device_drives')).toHaveLength(1);
  });

  it('shows a logger plugged in or mounted elsewhere at once when native announces it', async () => {
    const answers = [noLoggers, unmountedLogger, oneLogger];
    const ui = await start({
      list_device_drives: () => answers.shift() ?? oneLogger,
      watch_device_drives: () => true,
    });
    expect(status(ui)).toBe(
      'Waiting for R-7350… Plug in the device via USB. The volume label must be R-7350.',
    );
    act(() => ui.bridge.emit('device-drives-changed', { deviceId }));
    await settle();
    expect(status(ui)).toBe(notMounted);
    act(() => ui.bridge.emit('device-drives-changed', { deviceId }));
    await settle();
    expect(status(ui)).toBe('R-7350 connected (/media/R-7350)');
    expect(ui.bridge.callsOf('list_device_drives')).toHaveLength(3);
  });

  it('lists several loggers, warns once, and refuses Write', async () => {
    const several = [...unmountedLogger, logger({ device: '/dev/sdc1', serial: 'R7350-0002' })];
    const ui = await start({ list_device_drives: () => several });
    expect(status(ui)).toBe(multipleDrives);
    expect(ui.toast()).toBe(multipleDrives);
    expect(
      [...ui.container.querySelectorAll('li.logger-row')].map((item) =>
        [...item.querySelectorAll('.logger-name, .logger-state')].map((part) => part.textContent),
      ),
    ).toEqual([
      ['Veltrana R-7350, serial R7350-0001', 'Not mounted'],
      ['Veltrana R-7350, serial R7350-0002', 'Ready'],
    ]);
    expect(mountButton(ui)).toBeNull();
    expect(ui.writeButton().disabled).toBe(true);
    ui.closeToast();
    await advance(1500);
    expect(ui.toast()).toBeNull();
  });
});

describe('Eject', () => {
  const ejectButton = (ui: { container: Element }) =>
    ui.container.querySelector<HTMLButtonElement>('.device-actions .eject')!;

  it('asks for the loggers right behind a write, so a drive that stops answering is named while a watcher runs', async () => {
    const write = deferred<null>();
    const ui = await start({
      list_device_drives: () => oneLogger,
      watch_device_drives: () => true,
      write_config_to_device: () => write.promise,
    });
    expect(ui.bridge.callsOf('list_device_drives')).toHaveLength(1);
    fireEvent.click(ui.writeButton());
    await settle();
    expect(ui.bridge.callsOf('write_config_to_device')).toHaveLength(1);
    expect(ui.bridge.callsOf('list_device_drives')).toHaveLength(2);
    write.resolve(null);
    await settle();
    expect(ui.dialogHeading()).toBe('Configuration written');
  });

  it('ejects from the success dialog, busy while it runs, and the bar waits at the next poll', async () => {
    const eject = deferred<null>();
    // The start's query, and the one the write sends behind itself.
    const answers = [oneLogger, oneLogger];
    const ui = await start({
      list_device_drives: () => answers.shift() ?? noLoggers,
      write_config_to_device: () => null,
      eject_device_volume: () => eject.promise,
    });
    fireEvent.click(ui.writeButton());
    await settle();
    expect(ui.dialogHeading()).toBe('Configuration written');
    await ui.dialogClick('Eject R-7350');
    expect(ui.bridge.callsOf('eject_device_volume')).toEqual([{ deviceId }]);
    const inDialog = ui.container.querySelector<HTMLButtonElement>('.modal-actions .secondary')!;
    expect(inDialog.textContent).toBe('Ejecting…');
    expect(inDialog.disabled).toBe(true);
    expect(ejectButton(ui).textContent).toBe('Ejecting…');
    expect(ejectButton(ui).getAttribute('aria-busy')).toBe('true');
    eject.resolve(null);
    await settle();
    expect(ui.dialogHeading()).toBeNull();
    expect(ui.toast()).toBeNull();
    await advance(1500);
    expect(ejectButton(ui)).toBeNull();
    expect(ui.writeReason()).toBe('Plug in R-7350 to write');
  });

  it('shows a failed eject in the toast and keeps the drive', async () => {
    const busy =
      'Could not eject: a program still has a file open on the drive. Close it, then eject again.';
    const ui = await start({
      list_device_drives: () => oneLogger,
      eject_device_volume: () => {
        throw busy;
      },
    });
    fireEvent.click(ejectButton(ui));
    await settle();
    expect(ui.toast()).toBe(busy);
    expect(ejectButton(ui).disabled).toBe(false);
    expect(ejectButton(ui).textContent).toBe('Eject R-7350');
    expect(ui.writeButton().disabled).toBe(false);
  });
});

describe('the unsaved-changes question', () => {
  const tripProfile = storedProfile('p-trip', 'Trip');

  /** Starts with edits made on top of `from` ('Default' or 'Lake'), and the questions left open. */
  async function edited(from: 'Default' | 'Lake', handlers: Record<string, CommandHandler> = {}) {
    const ui = await start({
      list_profiles: () => [lake, road],
      load_profile: ({ profileId }) =>
        profileId === 'p-road' ? '[RECORD]\nFormat=NMEA\n' : lakeText,
      save_profile: ({ profileId }) => (profileId === 'p-lake' ? lake : tripProfile),
      ...handlers,
    });
    if (from === 'Lake') await ui.chooseProfile('Lake');
    answerQuestions = false;
    ui.select('Logging mode', '5s');
    return ui;
  }

  const question = () => document.querySelector('[role="alertdialog"]');

  it('asks in the page with Discard, Cancel and Save, and Save goes on only after saving', async () => {
    const ui = await edited('Lake');
    await ui.chooseProfile('Road');
    expect(question()!.querySelector('.modal-lead')!.textContent).toBe(unsaved);
    expect([...question()!.querySelectorAll('button')].map((b) => b.textContent)).toEqual([
      'Discard',
      'Cancel',
      'Save',
    ]);
    expect(ui.bridge.callsOf('load_profile')).toHaveLength(1);
    await ui.dialogClick('Save');
    expect(ui.bridge.callsOf('save_profile')).toEqual([
      {
        deviceId,
        displayName: 'Lake',
        text: module.serialize({ ...module.parse(lakeText).model, LogMode: '5s' }),
        profileId: 'p-lake',
      },
    ]);
    expect(question()).toBeNull();
    expect(ui.selected()).toBe('Road');
    expect(ui.control('File format').value).toBe('NMEA');
    expect(await ui.isDirty()).toBe(false);
  });

  it.each([
    { name: 'Discard drops the edits and goes on', answer: 'Discard', goesOn: true },
    { name: 'Cancel keeps everything', answer: 'Cancel', goesOn: false },
    { name: 'Escape answers Cancel', answer: 'Escape', goesOn: false },
  ])('$name', async ({ answer, goesOn }) => {
    const ui = await edited('Lake');
    await ui.chooseProfile('Road');
    if (answer === 'Escape') {
      fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
      await settle();
    } else await ui.dialogClick(answer);
    expect(question()).toBeNull();
    expect(ui.bridge.callsOf('save_profile')).toEqual([]);
    expect(ui.selected()).toBe(goesOn ? 'Road' : 'Lake');
    expect(ui.control('Logging mode').value).toBe(goesOn ? module.getDefaultModel().LogMode : '5s');
  });

  it('saves through the name prompt from the Default entry, then goes on', async () => {
    const ui = await edited('Default');
    await ui.chooseProfile('Road');
    await ui.dialogClick('Save');
    expect(ui.dialogHeading()).toBe('Save As…');
    expect(ui.bridge.callsOf('load_profile')).toEqual([]);
    fireEvent.input(ui.container.querySelector('.modal-input')!, { target: { value: 'Trip' } });
    await ui.dialogClick('Save');
    expect(ui.bridge.callsOf('save_profile')).toEqual([
      {
        deviceId,
        displayName: 'Trip',
        text: module.serialize({ ...module.getDefaultModel(), LogMode: '5s' }),
        profileId: null,
      },
    ]);
    expect(ui.dialogHeading()).toBeNull();
    expect(ui.selected()).toBe('Road');
  });

  it.each([
    {
      name: 'the name prompt is cancelled',
      from: 'Default' as const,
      handlers: {},
      toast: null,
    },
    {
      name: 'the save fails',
      from: 'Lake' as const,
      handlers: {
        save_profile: () => {
          throw 'Read-only file system (os error 30)';
        },
      },
      toast: 'Read-only file system (os error 30)',
    },
    {
      name: 'the settings are invalid',
      from: 'Lake' as const,
      handlers: {},
      toast: saveValidationFailed,
      broken: true,
    },
  ] as {
    name: string;
    from: 'Default' | 'Lake';
    handlers: Record<string, CommandHandler>;
    toast: string | null;
    broken?: boolean;
  }[])('stops the switch when $name', async ({ from, handlers, toast, broken }) => {
    const ui = await edited(from, handlers);
    if (broken) ui.breakSettings();
    const loads = ui.bridge.callsOf('load_profile').length;
    await ui.chooseProfile('Road');
    await ui.dialogClick('Save');
    if (ui.dialogHeading() === 'Save As…') await ui.dialogClick('Cancel');
    expect(ui.dialogHeading()).toBeNull();
    expect(ui.toast()).toBe(toast);
    expect(ui.bridge.callsOf('load_profile')).toHaveLength(loads);
    expect(ui.selected()).toBe(from);
    expect(ui.control('Logging mode').value).toBe('5s');
  });

  it('answers the window-close request: at once when nothing is unsaved, else by the question', async () => {
    const ui = await start();
    const closeAllowed = window.__VELTRANA_CONFIRM_CLOSE__!;
    expect(await closeAllowed()).toBe(true);
    answerQuestions = false;
    ui.select('File format', 'GPX');
    await settle();
    for (const [answer, allowed] of [
      ['Cancel', false],
      ['Discard', true],
    ] as const) {
      let outcome: boolean | undefined;
      void window.__VELTRANA_CONFIRM_CLOSE__!().then((value) => (outcome = value));
      await settle();
      expect(question()!.textContent).toContain(unsaved);
      await ui.dialogClick(answer);
      expect(outcome).toBe(allowed);
    }
    ui.unmount();
    expect(window.__VELTRANA_CONFIRM_CLOSE__).toBeUndefined();
  });

  it.each([
    {
      name: 'the single Write',
      drives: oneLogger,
      command: 'write_config_to_device',
      presses: ['Write CONFIG.TXT to R-7350'],
      sent: 1,
    },
    {
      name: 'a write to all',
      drives: twoLoggers,
      command: 'write_config_to_drive',
      presses: ['Write to all 2 loggers', 'Write to all'],
      // Both loggers' writes go at once.
      sent: 2,
    },
  ])(
    'asks before closing while $name runs: Wait keeps the window, Quit anyway lets it go',
    async ({ drives, command, presses, sent }) => {
      const write = deferred<null>();
      const ui = await start({ list_device_drives: () => drives, [command]: () => write.promise });
      await advance(0);
      for (const text of presses) await ui.click(text);
      expect(ui.bridge.callsOf(command)).toHaveLength(sent);
      answerQuestions = false;
      for (const [answer, allowed] of [
        ['Wait', false],
        ['Quit anyway', true],
      ] as const) {
        let outcome: boolean | undefined;
        void window.__VELTRANA_CONFIRM_CLOSE__!().then((value) => (outcome = value));
        await settle();
        expect(question()!.querySelector('.modal-lead')!.textContent).toBe(
          'CONFIG.TXT is being written to the R-7350. Quit anyway?',
        );
        expect(document.activeElement!.textContent).toBe('Wait');
        await ui.dialogClick(answer);
        expect(outcome).toBe(allowed);
      }
      write.resolve(null);
      await settle();
      // The write has ended: closing asks nothing.
      expect(await window.__VELTRANA_CONFIRM_CLOSE__!()).toBe(true);
      expect(question()).toBeNull();
    },
  );
});

describe('writes cut off by the end of an earlier run', () => {
  it.each([
    { name: 'none', writes: [], toast: null },
    {
      name: 'two, one of them without its mount point and profile',
      writes: [
        {
          mountPoint: '/media/R-7350',
          profile: { id: 'p-alpine', displayName: 'Alpine patrol', builtIn: false },
        },
        { mountPoint: null, profile: null },
      ],
      toast:
        "A write of “Alpine patrol” to the R-7350 at /media/R-7350 was cut off when the program ended. Check the logger's CONFIG.TXT and write it again. " +
        "A write to the R-7350 was cut off when the program ended. Check the logger's CONFIG.TXT and write it again.",
    },
  ])('are told at the start: $name', async ({ writes, toast }) => {
    const ui = await start({ take_cut_off_writes: () => writes });
    expect(ui.bridge.callsOf('take_cut_off_writes')).toEqual([{ deviceId }]);
    expect(ui.toast()).toBe(toast);
  });

  it('says nothing when they cannot be asked for', async () => {
    const ui = await start({
      take_cut_off_writes: () => {
        throw 'The unfinished writes folder is not a folder.';
      },
    });
    expect(ui.toast()).toBeNull();
  });
});

describe('the write and delete questions', () => {
  it('asks before a write with Write focused, and Cancel sends nothing', async () => {
    const ui = await start({
      list_device_drives: () => oneLogger,
      write_config_to_device: () => null,
    });
    await advance(0);
    answerQuestions = false;
    // A click focuses the button it presses, as the keyboard does.
    ui.writeButton().focus();
    await ui.click('Write CONFIG.TXT to R-7350');
    const dialog = document.querySelector('[role="alertdialog"]')!;
    expect(dialog.querySelector('h2')!.textContent).toBe('Write configuration to device?');
    expect(document.activeElement!.textContent).toBe('Write');
    await ui.dialogClick('Cancel');
    expect(ui.bridge.callsOf('write_config_to_device')).toEqual([]);
    expect(document.activeElement).toBe(ui.writeButton());
    await ui.click('Write CONFIG.TXT to R-7350');
    // The write moves the focus away while the button is disabled; closing the next steps brings it back.
    (document.activeElement as HTMLElement).blur();
    await ui.dialogClick('Write');
    expect(ui.bridge.callsOf('write_config_to_device')).toHaveLength(1);
    expect(ui.dialogHeading()).toBe('Configuration written');
    await ui.dialogClick('Close');
    expect(document.activeElement).toBe(ui.writeButton());
  });

  it('asks before a delete with Cancel focused and Delete drawn as danger', async () => {
    const ui = await start({ list_profiles: () => [lake], load_profile: () => lakeText });
    await ui.chooseProfile('Lake');
    answerQuestions = false;
    await ui.click('Delete');
    expect(questionButtons()).toEqual(['secondary:Cancel', 'danger:Delete']);
    expect(document.activeElement!.textContent).toBe('Cancel');
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    await settle();
    expect(ui.bridge.callsOf('delete_profile')).toEqual([]);
    expect(ui.selected()).toBe('Lake');
  });
});

describe('a drive that is slow to answer', () => {
  const notAnswering = 'R-7350 is not answering\u2026';
  const status = (ui: { container: Element }) =>
    ui.container.querySelector('.device-status')!.textContent;

  beforeEach(() => {
    // The 2 s limit is a timeout; fake time that also moves on by itself lets answers still arrive.
    vi.useFakeTimers({
      toFake: ['setInterval', 'clearInterval', 'setTimeout', 'clearTimeout'],
      shouldAdvanceTime: true,
    });
  });

  /** The page with the drive found once, and every later query left unanswered until released. */
  async function startStalled(handlers: Record<string, CommandHandler> = {}) {
    const later = deferred<DriveRecord[]>();
    const answers: (() => unknown)[] = [() => oneLogger];
    const ui = await start({
      list_device_drives: () => (answers.shift() ?? (() => later.promise))(),
      ...handlers,
    });
    await advance(1500);
    expect(ui.bridge.callsOf('list_device_drives')).toHaveLength(2);
    return { ui, answer: later.resolve };
  }

  it('keeps Write busy until its own reply, and a second press does nothing', async () => {
    const write = deferred<null>();
    const { ui } = await startStalled({ write_config_to_device: () => write.promise });
    fireEvent.click(ui.writeButton());
    await settle();
    await advance(2000);
    expect(status(ui)).toBe(notAnswering);
    expect(ui.writeButton().textContent).toBe('Writing\u2026');
    ui.writeButton().disabled = false; // a click that arrives before the redraw
    fireEvent.click(ui.writeButton());
    await settle();
    expect(confirmTexts).toHaveLength(1);
    expect(ui.bridge.callsOf('write_config_to_device')).toHaveLength(1);
    write.resolve(null);
    await settle();
    expect(ui.dialogHeading()).toBe('Configuration written');
    expect(ui.writeButton().textContent).toBe('Write CONFIG.TXT to R-7350');
  });

  it.each([
    { action: 'Reveal in Finder', command: 'reveal_path' },
    { action: 'Eject R-7350', command: 'eject_device_volume' },
  ])('keeps $action busy until its own reply, and a second press does nothing', async (c) => {
    const reply = deferred<null>();
    const { ui } = await startStalled({ [c.command]: () => reply.promise });
    const press = async () => {
      const button = ui.button(c.action) ?? ui.container.querySelector('[aria-busy="true"]')!;
      (button as HTMLButtonElement).disabled = false; // a click that arrives before the redraw
      fireEvent.click(button);
      await settle();
    };
    await press();
    await advance(2000);
    expect(status(ui)).toBe(notAnswering);
    const busy = ui.container.querySelector<HTMLButtonElement>('[aria-busy="true"]')!;
    expect(busy.disabled).toBe(true);
    await press();
    expect(ui.bridge.callsOf(c.command)).toHaveLength(1);
    reply.resolve(null);
    await settle();
    expect(ui.container.querySelector('[aria-busy="true"]')).toBeNull();
    expect(ui.toast()).toBeNull();
  });

  it('saves, loads and deletes profiles as usual meanwhile', async () => {
    const { ui } = await startStalled({
      list_profiles: () => [lake, road],
      load_profile: () => lakeText,
      save_profile: () => lake,
      delete_profile: () => null,
    });
    await advance(2000);
    expect(status(ui)).toBe(notAnswering);
    await ui.chooseProfile('Lake');
    expect(ui.selected()).toBe('Lake');
    ui.select('Logging mode', '5s');
    await ui.click('Save');
    expect(ui.bridge.callsOf('save_profile')).toHaveLength(1);
    expect(ui.saveNotice()).toBe('Profile saved');
    await ui.click('Delete');
    expect(ui.bridge.callsOf('delete_profile')).toEqual([{ deviceId, profileId: 'p-lake' }]);
    expect(ui.selected()).toBe('Default');
    expect(ui.toast()).toBeNull();
  });
});

describe('profile files the listing left out', () => {
  const three =
    '3 files in the profile folder are not listed: their names are not valid UTF-8. Rename them in /home/u/profiles/r7350 to see them here.';
  const folder = '/home/u/profiles/r7350';
  const notes = (ui: { container: Element }) =>
    [...ui.container.querySelectorAll('.sidebar .unlisted-note')].map((note) => [
      note.getAttribute('role'),
      note.previousElementSibling?.className,
      note.textContent,
    ]);

  it('shows the count in one quiet note below the list', async () => {
    const ui = await start({ count_unlisted_profiles: () => ({ count: 3, folder }) });
    expect(ui.bridge.callsOf('count_unlisted_profiles')).toEqual([{ deviceId }]);
    expect(notes(ui)).toEqual([['status', 'profile-list', three]]);
    expect(ui.toast()).toBeNull();
  });

  it('says in the sidebar why the list shrank to Default, and no more once the listing works', async () => {
    const sentence =
      'The profile folder /home/u/profiles/r7350 is not a folder. Move that file away, then try again.';
    let listing: () => unknown = () => {
      throw sentence;
    };
    const ui = await start({
      list_profiles: () => listing(),
      save_profile: () => lake,
      count_unlisted_profiles: () => ({ count: 0, folder }),
    });
    const failureNotes = () =>
      [...ui.container.querySelectorAll('.sidebar .listing-failed-note')].map((note) => [
        note.getAttribute('role'),
        note.textContent,
      ]);
    expect(ui.profileNames()).toEqual(['Default']);
    expect(failureNotes()).toEqual([['status', `The profiles could not be listed: ${sentence}`]]);
    expect(ui.toast()).toBeNull();
    listing = () => [lake];
    await ui.click('Save As…');
    await ui.dialogClick('Save');
    expect(ui.profileNames()).toEqual(['Default', 'Lake']);
    expect(failureNotes()).toEqual([]);
  });
});

describe('profiles that can be told apart', () => {
  const appTitle = 'Veltrana R-7350 Config Toolkit';
  const alpine = storedProfile('p-alpine', 'Alpine patrol');

  /**
   * A profile folder as the native side keeps it: save_profile with an id keeps that id, without one
   * makes a new id; import_profile always makes one.
   */
  async function startWithProfiles(initial: { profile: ProfileInfo; text: string }[]) {
    const store = [...initial];
    let made = 0;
    const put = (displayName: unknown, text: unknown, profileId: unknown) => {
      const id = typeof profileId === 'string' ? profileId : `p-made-${++made}`;
      const profile = storedProfile(id, String(displayName));
      const at = store.findIndex((entry) => entry.profile.id === id);
      if (at >= 0) store[at] = { profile, text: String(text) };
      else store.push({ profile, text: String(text) });
      return profile;
    };
    const ui = await start({
      list_profiles: () => store.map((entry) => entry.profile),
      load_profile: ({ profileId }) => store.find((e) => e.profile.id === profileId)!.text,
      save_profile: ({ displayName, text, profileId }) => put(displayName, text, profileId),
      import_profile: ({ displayName, text }) => put(displayName, text, null),
    });
    const heading = () => {
      const h1 = ui.container.querySelector('.config-form h1')!;
      const shown = [...h1.querySelectorAll('span, em:not(.unmarked)')];
      return shown.map((part) => part.textContent).join(' · ');
    };
    const nameBox = () => ui.container.querySelector<HTMLInputElement>('.modal-input')!;
    const typeName = (name: string) => fireEvent.input(nameBox(), { target: { value: name } });
    return { ui, store, heading, nameBox, typeName };
  }

  it('names the profile in the form heading and the window title, marked while edited', async () => {
    const { ui, heading } = await startWithProfiles([{ profile: lake, text: lakeText }]);
    const seen = () => [heading(), document.title];
    expect(seen()).toEqual(['Default', appTitle]);
    ui.select('File format', 'GPX');
    expect(seen()).toEqual(['Default · edited', `• ${appTitle}`]);
    await ui.chooseProfile('Lake');
    expect(seen()).toEqual(['Lake', `Lake — ${appTitle}`]);
    ui.select('File format', 'GPX');
    expect(seen()).toEqual(['Lake · edited', `• Lake — ${appTitle}`]);
    await ui.click('Save');
    expect(seen()).toEqual(['Lake', `Lake — ${appTitle}`]);
  });

  it('scrolls the selected entry into view after a switch, Save As and Load…, and leaves the focus', async () => {
    const many = Array.from({ length: 40 }, (_, i) => ({
      profile: storedProfile(`p-${String(i).padStart(2, '0')}`, `Route ${i + 1}`),
      text: lakeText,
    }));
    const { ui, typeName } = await startWithProfiles(many);
    ui.bridge.handlers[dialogOpen] = () => '/media/R-7350/CONFIG.TXT';
    ui.bridge.handlers.read_text_file = () => 'Format=CSV\n';
    const scrolled: { name: string | null; options: unknown }[] = [];
    const spy = vi.spyOn(Element.prototype, 'scrollIntoView').mockImplementation(function (
      this: Element,
      options?: unknown,
    ) {
      if (this.matches('.profile-item'))
        scrolled.push({ name: this.querySelector('span')!.textContent, options });
    });
    try {
      const lastScrolled = () => scrolled[scrolled.length - 1];
      await ui.chooseProfile('Route 40');
      expect(lastScrolled()).toEqual({ name: 'Route 40', options: { block: 'nearest' } });
      await ui.click('Save As…');
      typeName('Zebra crossing');
      await ui.dialogClick('Save');
      expect(lastScrolled()).toEqual({ name: 'Zebra crossing', options: { block: 'nearest' } });
      const loadButton = ui.button('Load…');
      loadButton.focus();
      await ui.click('Load…');
      expect(ui.selected()).toBe('R-7350');
      expect(lastScrolled()).toEqual({ name: 'R-7350', options: { block: 'nearest' } });
      expect(document.activeElement).toBe(loadButton);
    } finally {
      spy.mockRestore();
    }
  });

  it.each([
    {
      choice: 'Replace',
      call: { displayName: 'alpine patrol', profileId: 'p-alpine' },
      names: ['Default', 'alpine patrol'],
    },
    {
      choice: 'Keep both',
      call: { displayName: 'alpine patrol (2)', profileId: null },
      names: ['Default', 'Alpine patrol', 'alpine patrol (2)'],
    },
  ])('warns of a taken name in Save As, and $choice saves', async ({ choice, call, names }) => {
    const { ui, typeName } = await startWithProfiles([{ profile: alpine, text: lakeText }]);
    ui.select('File format', 'CSV');
    await ui.click('Save As…');
    typeName(' alpine patrol ');
    expect(ui.container.querySelector('.name-clash')!.textContent).toBe(
      'A profile named \u201cAlpine patrol\u201d exists.',
    );
    await ui.dialogClick(choice);
    const text = module.serialize({ ...module.getDefaultModel(), Format: 'CSV' });
    expect(ui.bridge.callsOf('save_profile')).toEqual([{ deviceId, text, ...call }]);
    expect(ui.dialogHeading()).toBeNull();
    expect(ui.profileNames()).toEqual(names);
    expect(ui.selected()).toBe(call.displayName);
    expect(await ui.isDirty()).toBe(false);
  });

  it.each([' default ', 'DEFAULT'])(
    'refuses the built-in name "%s" in Save As and Rename, with no Replace to offer',
    async (typed) => {
      const { ui, typeName } = await startWithProfiles([{ profile: lake, text: lakeText }]);
      const clash = () => ui.container.querySelector('.name-clash')!.textContent;
      const buttons = () =>
        [...ui.container.querySelectorAll<HTMLButtonElement>('.modal-actions button')].map(
          (b) => `${b.textContent}${b.disabled ? ' (disabled)' : ''}`,
        );
      await ui.click('Save As…');
      typeName(typed);
      expect(clash()).toBe('A profile named \u201cDefault\u201d exists.');
      expect(buttons()).toEqual(['Cancel', 'Save (disabled)']);
      await ui.dialogClick('Cancel');
      await ui.chooseProfile('Lake');
      await ui.click('Rename…');
      typeName(typed);
      expect(buttons()).toEqual(['Cancel', 'Rename (disabled)']);
      expect(ui.bridge.callsOf('save_profile')).toEqual([]);
    },
  );

  it('renames the selected profile by F2 and by its button, keeping its id, text and edits', async () => {
    const { ui, nameBox, typeName } = await startWithProfiles([
      { profile: lake, text: lakeText },
      { profile: road, text: 'Format=NMEA\n' },
    ]);
    const entry = (name: string) =>
      [...ui.container.querySelectorAll<HTMLElement>('.profile-item')].find(
        (item) => item.querySelector('span')!.textContent === name,
      )!;
    expect(ui.button('Rename…').disabled).toBe(true);
    fireEvent.keyDown(entry('Default'), { key: 'F2' });
    expect(ui.dialogHeading()).toBeNull();
    await ui.chooseProfile('Lake');
    ui.select('File format', 'GPX');
    entry('Lake').focus();
    fireEvent.keyDown(entry('Lake'), { key: 'F2' });
    await settle();
    expect(ui.dialogHeading()).toBe('Rename profile');
    expect([nameBox().value, nameBox().selectionStart, nameBox().selectionEnd]).toEqual([
      'Lake',
      0,
      4,
    ]);
    typeName('road');
    expect(ui.button('Rename').disabled).toBe(true);
    typeName('Lakeside');
    fireEvent.keyDown(nameBox(), { key: 'Enter' });
    await settle();
    expect(ui.bridge.callsOf('save_profile')).toEqual([
      { deviceId, displayName: 'Lakeside', text: lakeText, profileId: 'p-lake' },
    ]);
    expect(ui.dialogHeading()).toBeNull();
    expect(document.activeElement).toBe(entry('Lakeside'));
    expect(ui.selected()).toBe('Lakeside');
    expect(ui.control('File format').value).toBe('GPX');
    await ui.click('Rename…');
    expect(nameBox().value).toBe('Lakeside');
    await ui.dialogClick('Cancel');
    expect(ui.bridge.callsOf('save_profile')).toHaveLength(1);
  });

  it.each([
    { from: 'Lake', text: lakeText, names: ['Lake copy', 'Lake copy 2'] },
    {
      from: 'Default',
      text: module.serialize(module.getDefaultModel()),
      names: ['Default copy', 'Default copy 2'],
    },
  ])('duplicates $from as a new selected profile with its stored text', async (row) => {
    const { ui } = await startWithProfiles([{ profile: lake, text: lakeText }]);
    await ui.chooseProfile(row.from);
    await ui.click('Duplicate');
    await ui.chooseProfile(row.from);
    await ui.click('Duplicate');
    expect(ui.bridge.callsOf('save_profile')).toEqual(
      row.names.map((displayName) => ({ deviceId, displayName, text: row.text, profileId: null })),
    );
    expect(ui.selected()).toBe(row.names[1]);
    expect(ui.control('Time zone').value).toBe(module.parse(row.text).model.TimeZone);
    expect(await ui.isDirty()).toBe(false);
  });

  it('exports the stored profile, not the unsaved edits, through the save dialog', async () => {
    const { ui } = await startWithProfiles([{ profile: lake, text: lakeText }]);
    const answers: (string | null)[] = [null, '/home/u/Desktop/CONFIG.TXT'];
    ui.bridge.handlers['plugin:dialog|save'] = () => answers.shift() ?? null;
    ui.bridge.handlers.write_text_file = () => null;
    await ui.chooseProfile('Lake');
    ui.select('File format', 'GPX');
    await ui.click('Export…');
    expect(ui.bridge.callsOf('write_text_file')).toEqual([]);
    await ui.click('Export…');
    expect(ui.bridge.callsOf('plugin:dialog|save')).toEqual([
      {
        options: { filters: [{ name: 'Config', extensions: ['txt'] }], defaultPath: 'CONFIG.TXT' },
      },
      {
        options: { filters: [{ name: 'Config', extensions: ['txt'] }], defaultPath: 'CONFIG.TXT' },
      },
    ]);
    expect(ui.bridge.callsOf('write_text_file')).toEqual([
      { path: '/home/u/Desktop/CONFIG.TXT', text: module.serialize(module.parse(lakeText).model) },
    ]);
    expect(ui.toast()).toBe('Exported to /home/u/Desktop/CONFIG.TXT');
    expect(ui.control('File format').value).toBe('GPX');
  });

  it('shows a failed export with the native sentence', async () => {
    const { ui } = await startWithProfiles([]);
    ui.bridge.handlers['plugin:dialog|save'] = () => '/home/u/Desktop';
    ui.bridge.handlers.write_text_file = () => {
      throw '/home/u/Desktop is a folder. Choose a file name.';
    };
    await ui.click('Export…');
    expect(ui.toast()).toBe('/home/u/Desktop is a folder. Choose a file name.');
  });

  it.each([
    { answer: true, imported: 1 },
    { answer: false, imported: 0 },
  ])(
    'asks before storing a file that names no setting; going on: $answer',
    async ({ answer, imported }) => {
      const { ui } = await startWithProfiles([]);
      ui.bridge.handlers[dialogOpen] = () => '/home/u/notes.txt';
      ui.bridge.handlers.read_text_file = () => 'Eggs\nMilk = 2 litres\n';
      ui.select('File format', 'CSV');
      confirmAnswers.push(true, answer);
      await ui.click('Load…');
      expect(confirmTexts[1]).toBe(
        '\u201cnotes.txt\u201d holds no R-7350 settings. Import it anyway?',
      );
      expect(ui.bridge.callsOf('import_profile')).toHaveLength(imported);
      expect(ui.selected()).toBe(answer ? 'notes' : 'Default');
    },
  );

  it('offers Cancel as the default answer to a file that names no setting', async () => {
    const { ui } = await startWithProfiles([]);
    ui.bridge.handlers[dialogOpen] = () => '/home/u/track.csv';
    ui.bridge.handlers.read_text_file = () => 'time,lat,lon\n2027-01-01T00:00:00Z,60.1,7.5\n';
    answerQuestions = false;
    await ui.click('Load…');
    expect(questionButtons()).toEqual(['primary:Cancel', 'secondary:Import']);
    // Enter answers through the button that has the focus.
    expect(document.activeElement!.textContent).toBe('Cancel');
    fireEvent.click(document.activeElement!);
    await settle();
    expect(document.querySelector('[role="alertdialog"]')).toBeNull();
    expect(ui.bridge.callsOf('import_profile')).toEqual([]);
    expect(ui.selected()).toBe('Default');
  });
});
