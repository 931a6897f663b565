// @vitest-environment happy-dom
import { act, fireEvent, render } from '@testing-library/preact';
import { describe, expect, it } from 'vitest';
import { menuCommands, menuEnabledCommand } from '../bridge';
import {
  dialogOpen,
  installFakeBridge,
  logger,
  oneLogger,
  storedProfile,
  twoLoggers,
  withFakePollTimerPerTest,
  type CommandHandler,
} from '../testing/fakeBridge';
import { AppShell } from './AppShell';
import { commandOfKey, useMenuCommands } from './useMenuCommands';
import { createOpenDialogs } from '../views/openDialogs';

describe('commandOfKey', () => {
  it.each([
    { keys: { key: 's', ctrlKey: true }, command: 'save' },
    { keys: { key: 'S', ctrlKey: true, shiftKey: true }, command: 'saveAs' },
    { keys: { key: 'o', ctrlKey: true }, command: 'load' },
    { keys: { key: 'Enter', ctrlKey: true }, command: 'write' },
    { keys: { key: 'e', ctrlKey: true }, command: 'eject' },
    // The Help page and the form's history own these keys.
    { keys: { key: 'F1' }, command: null },
    { keys: { key: 'z', ctrlKey: true }, command: null },
    { keys: { key: 'Z', ctrlKey: true, shiftKey: true }, command: null },
    // Caps Lock gives the capital without Shift.
    { keys: { key: 'S', ctrlKey: true }, command: 'save' },
    { keys: { key: 's' }, command: null },
    { keys: { key: 's', ctrlKey: true, altKey: true }, command: null },
    { keys: { key: 'O', ctrlKey: true, shiftKey: true }, command: null },
    { keys: { key: 'E', ctrlKey: true, shiftKey: true }, command: null },
    { keys: { key: 'Enter', ctrlKey: true, shiftKey: true }, command: null },
    { keys: { key: 'Enter' }, command: null },
    { keys: { key: 'F1', ctrlKey: true }, command: null },
    { keys: { key: 'x', ctrlKey: true }, command: null },
  ])('$keys → $command', ({ keys, command }) => {
    expect(commandOfKey(new KeyboardEvent('keydown', keys))).toBe(command);
  });
});

withFakePollTimerPerTest();

const lake = storedProfile('p-lake', 'Lake');
const lakeText = '[SETTINGS]\nTimeZone=+02:00\n[RECORD]\nFormat=CSV\n';

function formatBox(container: Element): HTMLSelectElement {
  return [...container.querySelectorAll('.field')]
    .find((field) => field.querySelector('label')!.textContent === 'File format')!
    .querySelector('select')!;
}

async function settle() {
  for (let i = 0; i < 3; i++) {
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
  }
}

async function start(handlers: Record<string, CommandHandler> = {}, menus = true) {
  const bridge = installFakeBridge(
    { list_profiles: () => [lake], load_profile: () => lakeText, ...handlers },
    { menus },
  );
  const view = render(<AppShell />);
  await settle();
  const { container } = view;
  const button = (text: string) =>
    [...container.querySelectorAll<HTMLButtonElement>('button')].find(
      (b) => b.textContent === text,
    )!;
  const ui = {
    ...view,
    bridge,
    button,
    dialogHeading: () => container.querySelector('.modal h2')?.textContent ?? null,
    toast: () => container.querySelector('.toast-error')?.firstChild?.textContent ?? null,
    menu: async (command: unknown) => {
      act(() => bridge.emit('menu-command', { command }));
      await settle();
    },
    /** Presses a key where the focus is; whether the page took it from its default. */
    key: async (init: KeyboardEventInit) => {
      const target = document.activeElement ?? document.body;
      const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
      act(() => {
        target.dispatchEvent(event);
      });
      await settle();
      return event.defaultPrevented;
    },
    click: async (text: string) => {
      fireEvent.click(button(text));
      await settle();
    },
    chooseLake: async () => {
      const item = [...container.querySelectorAll('.profile-item')].find(
        (b) => b.querySelector('span')!.textContent === 'Lake',
      )!;
      fireEvent.click(item);
      await settle();
    },
    /** The menu's state as the shell holds it, for the commands named. */
    enabled: (...names: string[]) => Object.fromEntries(names.map((n) => [n, bridge.menu[n]])),
  };
  return ui;
}

describe('menu commands', () => {
  it.each([
    { command: 'write', drives: oneLogger, heading: 'Write configuration to device?' },
    { command: 'saveAs', drives: [], heading: 'Save As…' },
    { command: 'history', drives: [], heading: 'History', view: true },
    { command: 'help', drives: [], heading: 'Help' },
  ])('$command opens what its button opens', async ({ command, drives, heading, view }) => {
    const ui = await start({ list_device_drives: () => drives });
    await ui.menu(command);
    // The history is a view of the window in place of the form, not a dialog.
    const shown = ui.container.querySelector(view ? '.history-view h2' : '.modal h2');
    expect(shown?.textContent).toBe(heading);
  });

  it('saves the selected profile, loads through the chooser, ejects and reveals the logger', async () => {
    const ui = await start({
      list_device_drives: () => oneLogger,
      save_profile: () => lake,
      [dialogOpen]: () => null,
      eject_device_volume: () => null,
      reveal_path: () => null,
    });
    await ui.chooseLake();
    await ui.menu('save');
    expect(ui.bridge.callsOf('save_profile')).toHaveLength(1);
    await ui.menu('load');
    expect(ui.bridge.callsOf(dialogOpen)).toHaveLength(1);
    await ui.menu('reveal');
    expect(ui.bridge.callsOf('reveal_path')).toEqual([{ path: '/media/R-7350' }]);
    await ui.menu('eject');
    expect(ui.bridge.callsOf('eject_device_volume')).toHaveLength(1);
  });

  it('opens the rename prompt for the selected profile', async () => {
    const ui = await start();
    await ui.chooseLake();
    await ui.menu('rename');
    expect(ui.dialogHeading()).toBe('Rename profile');
  });

  it('asks before deleting, as its button does', async () => {
    const ui = await start();
    await ui.chooseLake();
    await ui.menu('delete');
    expect(document.querySelector('[role="alertdialog"] h2')!.textContent).toBe(
      'Delete profile “Lake”?',
    );
    expect(ui.bridge.callsOf('delete_profile')).toEqual([]);
  });

  it.each([
    { name: 'Write without a logger', command: 'write', drives: [] },
    { name: 'Write to a read-only logger', command: 'write', drives: [logger({ readOnly: true })] },
    { name: 'Eject without a logger', command: 'eject', drives: [] },
    { name: 'Reveal without a logger', command: 'reveal', drives: [] },
    { name: 'Write to all with one logger', command: 'writeAll', drives: oneLogger },
    { name: 'Delete of the Default entry', command: 'delete', drives: [] },
    { name: 'Save of the Default entry', command: 'save', drives: [] },
    { name: 'Rename of the Default entry', command: 'rename', drives: [] },
    { name: 'Undo with nothing to undo', command: 'undo', drives: [] },
    { name: 'Revert with nothing edited', command: 'revert', drives: [] },
    { name: 'a name the page does not know', command: 'format', drives: [] },
    { name: 'a payload without a name', command: undefined, drives: [] },
  ])('does nothing for $name, as its disabled button', async ({ command, drives }) => {
    const ui = await start({ list_device_drives: () => drives });
    const sent = ui.bridge.calls.length;
    await ui.menu(command);
    expect(ui.dialogHeading()).toBeNull();
    expect(document.querySelector('[role="alertdialog"]')).toBeNull();
    expect(ui.toast()).toBeNull();
    expect(ui.bridge.calls.slice(sent)).toEqual([]);
  });

  it('waits while a dialog is open, and the keys stay the dialog’s', async () => {
    const ui = await start({ list_device_drives: () => oneLogger, save_profile: () => lake });
    await ui.chooseLake();
    await ui.click('How to apply');
    expect(ui.dialogHeading()).toBe('How to apply');
    const sent = ui.bridge.calls.length;
    await ui.menu('save');
    await ui.menu('write');
    expect(await ui.key({ key: 's', ctrlKey: true })).toBe(false);
    expect(ui.bridge.calls.slice(sent)).toEqual([]);
    expect(ui.dialogHeading()).toBe('How to apply');
    expect(document.querySelector('[role="alertdialog"]')).toBeNull();
  });
});

describe('the form history from the menu', () => {
  it('undoes and redoes a drop-down change, reverts to the saved settings, and enables the items', async () => {
    const ui = await start();
    await ui.chooseLake();
    const format = formatBox(ui.container);
    expect(format.value).toBe('CSV');
    fireEvent.change(format, { target: { value: 'GPX' } });
    await settle();
    expect(ui.enabled('undo', 'redo', 'revert')).toEqual({ undo: true, redo: false, revert: true });

    await ui.menu('undo');
    expect(format.value).toBe('CSV');
    expect(ui.enabled('undo', 'redo', 'revert')).toEqual({
      undo: false,
      redo: true,
      revert: false,
    });
    await ui.menu('redo');
    expect(format.value).toBe('GPX');
    await ui.menu('revert');
    expect(format.value).toBe('CSV');
    expect(ui.enabled('revert')).toEqual({ revert: false });
  });
});

describe('the keys in the page', () => {
  it('carry out the commands by the same rules and take the key from its default only then', async () => {
    const ui = await start({ list_device_drives: () => oneLogger, save_profile: () => lake });
    await ui.chooseLake();
    expect(await ui.key({ key: 's', ctrlKey: true })).toBe(true);
    expect(ui.bridge.callsOf('save_profile')).toHaveLength(1);
    // The form's history takes Ctrl+Z from the text box's own undo, even with nothing to undo.
    expect(await ui.key({ key: 'z', ctrlKey: true })).toBe(true);
    expect(await ui.key({ key: 'Enter', ctrlKey: true })).toBe(true);
    expect(document.querySelector('[role="alertdialog"] h2')!.textContent).toBe(
      'Write configuration to device?',
    );
  });

  it('run a held key’s command once', async () => {
    const ui = await start({ save_profile: () => lake });
    await ui.chooseLake();
    expect(await ui.key({ key: 's', ctrlKey: true })).toBe(true);
    expect(await ui.key({ key: 's', ctrlKey: true, repeat: true })).toBe(true);
    expect(ui.bridge.callsOf('save_profile')).toHaveLength(1);
  });
});

describe('the menu items the shell enables', () => {
  const wired = ['save', 'saveAs', 'load', 'delete', 'write', 'writeAll', 'eject', 'reveal'];

  it('follow what is allowed, name every item, and are told only of a change', async () => {
    let drives = oneLogger;
    const ui = await start({ list_device_drives: () => drives });
    // Every item is named.
    expect(Object.keys(ui.bridge.menuRequests.at(-1)!).sort()).toEqual([...menuCommands].sort());
    // Nothing edited yet: nothing to undo, redo or revert; Help is always there.
    expect(ui.enabled('revert', 'undo', 'redo', 'help')).toEqual({
      revert: false,
      undo: false,
      redo: false,
      help: true,
    });
    expect(ui.enabled('rename', 'duplicate', 'export')).toEqual({
      rename: false,
      duplicate: true,
      export: true,
    });
    expect(ui.enabled(...wired, 'history')).toEqual({
      save: false,
      saveAs: true,
      load: true,
      delete: false,
      write: true,
      writeAll: false,
      eject: true,
      reveal: true,
      history: true,
    });
    await ui.chooseLake();
    expect(ui.enabled('save', 'delete', 'rename')).toEqual({
      save: true,
      delete: true,
      rename: true,
    });
    // An edit gives Undo and Revert something to do.
    fireEvent.change(formatBox(ui.container), { target: { value: 'NMEA' } });
    await settle();
    expect(ui.container.querySelector('.profile-item.active em:not(.unmarked)')).not.toBeNull();
    expect(ui.enabled('undo', 'revert')).toEqual({ undo: true, revert: true });
    // A poll that finds the same logger redraws the window, and changes nothing in the menu.
    const requests = ui.bridge.menuRequests.length;
    ui.bridge.emit('device-drives-changed', { deviceId: 'r7350' });
    await settle();
    expect(ui.bridge.menuRequests).toHaveLength(requests);
    drives = [logger({ readOnly: true })];
    ui.bridge.emit('device-drives-changed', { deviceId: 'r7350' });
    await settle();
    expect(ui.enabled('write', 'eject')).toEqual({ write: false, eject: true });
    drives = twoLoggers;
    ui.bridge.emit('device-drives-changed', { deviceId: 'r7350' });
    await settle();
    expect(ui.enabled('write', 'writeAll', 'eject')).toEqual({
      write: false,
      writeAll: true,
      eject: false,
    });
  });

  it('are all disabled while a dialog is open, and back after', async () => {
    const ui = await start({ list_device_drives: () => oneLogger });
    await ui.click('How to apply');
    expect(Object.values(ui.bridge.menu).every((on) => !on)).toBe(true);
    await ui.click('Close');
    expect(ui.enabled('saveAs', 'write', 'history')).toEqual({
      saveAs: true,
      write: true,
      history: true,
    });
  });

  it('are sent to a shell without menus to no harm', async () => {
    const ui = await start({ list_device_drives: () => oneLogger }, false);
    expect(ui.bridge.callsOf(menuEnabledCommand)).not.toEqual([]);
    expect(ui.toast()).toBeNull();
    await ui.menu('saveAs');
    expect(ui.dialogHeading()).toBe('Save As…');
  });
});

describe('the window’s open dialogs', () => {
  it('hold back the commands and their keys and disable the shell’s items, with nothing redrawn', async () => {
    const bridge = installFakeBridge();
    // What the store says counts, not the document: nothing here draws a dialog.
    const dialogs = createOpenDialogs();
    const ran: string[] = [];
    let renders = 0;
    function Page() {
      renders += 1;
      useMenuCommands(dialogs, {
        save: { run: () => ran.push('save'), allowed: true },
        load: { run: () => ran.push('load'), allowed: true },
      });
      return null;
    }
    render(<Page />);
    await settle();
    const pressCtrlO = () => !fireEvent.keyDown(document.body, { key: 'o', ctrlKey: true });
    const items = () => ({ save: bridge.menu.save, load: bridge.menu.load });
    expect(items()).toEqual({ save: true, load: true });

    let close = () => {};
    act(() => void (close = dialogs.register('question')));
    await settle();
    expect(items()).toEqual({ save: false, load: false });
    act(() => bridge.emit('menu-command', { command: 'save' }));
    expect(pressCtrlO()).toBe(false);
    expect(ran).toEqual([]);

    act(close);
    await settle();
    expect(items()).toEqual({ save: true, load: true });
    act(() => bridge.emit('menu-command', { command: 'save' }));
    expect(pressCtrlO()).toBe(true);
    expect(ran).toEqual(['save', 'load']);
    expect(renders).toBe(1);
  });
});
