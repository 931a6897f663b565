// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, renderHook } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { getDeviceModule, type ConfigModel, type SettingKey } from '../model';
import { useEditedSettings, type EditedSettings } from './useEditedSettings';
import { ConfigForm } from '../views/ConfigForm';
import { createOpenDialogs, type OpenDialogs } from '../views/openDialogs';
import { historyKey, useFormHistoryKeys } from './useFormHistory';

const module = getDeviceModule();
const defaults = module.getDefaultModel();

afterEach(cleanup);

// One user action on the settings, written as data so that the cases below read as stories.
type Step =
  | ['choose', SettingKey, string]
  | ['type', SettingKey, string]
  | ['leave']
  | ['undo']
  | ['redo']
  | ['revert']
  | ['open', Partial<ConfigModel>]
  | ['drive', Partial<ConfigModel>]
  | ['save'];

function run(steps: readonly Step[]) {
  const { result } = renderHook(() => useEditedSettings(module));
  const s = (): EditedSettings => result.current;
  for (const step of steps) {
    act(() => {
      switch (step[0]) {
        case 'choose':
          s().edit(step[1], step[2]);
          break;
        case 'type':
          s().edit(step[1], step[2], true);
          break;
        case 'leave':
          s().settle();
          break;
        case 'undo':
        case 'redo':
        case 'revert':
          s().history[step[0]]();
          break;
        case 'open':
          s().open({ ...defaults, ...step[1] }, 'p-1');
          break;
        case 'drive':
          s().takeAsEdits({ ...defaults, ...step[1] });
          break;
        case 'save':
          s().markSaved();
          break;
      }
    });
  }
  const { canUndo, canRedo, canRevert } = s().history;
  return { model: s().model, dirty: s().dirty, canUndo, canRedo, canRevert };
}

describe('the form history', () => {
  it.each<
    [string, Step[], Partial<ConfigModel>, { dirty: boolean; canUndo: boolean; canRedo: boolean }]
  >([
    ['nothing done', [], {}, { dirty: false, canUndo: false, canRedo: false }],
    [
      'a choice taken back',
      [['choose', 'Format', 'CSV'], ['undo']],
      { Format: 'FUSION' },
      { dirty: false, canUndo: false, canRedo: true },
    ],
    [
      'a choice taken back and done again',
      [['choose', 'Format', 'CSV'], ['undo'], ['redo']],
      { Format: 'CSV' },
      { dirty: true, canUndo: true, canRedo: false },
    ],
    [
      'each choice in the same drop-down is a step',
      [['choose', 'TimeZone', '+01:00'], ['choose', 'TimeZone', '+02:00'], ['undo']],
      { TimeZone: '+01:00' },
      { dirty: true, canUndo: true, canRedo: true },
    ],
    [
      'typing in one box is one step',
      [
        ['choose', 'Schedule', 'ON'],
        ['type', 'Wake', '0'],
        ['type', 'Wake', '07'],
        ['type', 'Wake', '07:3'],
        ['undo'],
      ],
      { Schedule: 'ON', Wake: '08:00' },
      { dirty: true, canUndo: true, canRedo: true },
    ],
    [
      'typing after the box lost the focus is a new step',
      [
        ['choose', 'Schedule', 'ON'],
        ['type', 'Wake', '07:00'],
        ['leave'],
        ['type', 'Wake', '07:30'],
        ['undo'],
      ],
      { Schedule: 'ON', Wake: '07:00' },
      { dirty: true, canUndo: true, canRedo: true },
    ],
    [
      'typing in another box is a new step',
      [
        ['choose', 'Schedule', 'ON'],
        ['type', 'Wake', '07:00'],
        ['type', 'Duration', '02:00'],
        ['undo'],
      ],
      { Schedule: 'ON', Wake: '07:00', Duration: '01:00' },
      { dirty: true, canUndo: true, canRedo: true },
    ],
    [
      'a choice between two typed runs in one box splits them',
      [
        ['type', 'SpeedMask', '20KM'],
        ['choose', 'SpeedMask', '20MI'],
        ['type', 'SpeedMask', '30MI'],
        ['undo'],
        ['undo'],
      ],
      { SpeedMask: '20KM' },
      { dirty: true, canUndo: true, canRedo: true },
    ],
    [
      // The schedule's priority turned motion detection off with it: one step brings both back.
      'a change that changes another setting is undone whole',
      [['choose', 'MotionDetectionMode', 'H'], ['choose', 'Schedule', 'ON'], ['undo']],
      { MotionDetectionMode: 'H', Schedule: 'OFF' },
      { dirty: true, canUndo: true, canRedo: true },
    ],
    [
      'a new change drops what could be redone',
      [['choose', 'Format', 'CSV'], ['undo'], ['choose', 'Format', 'GPX']],
      { Format: 'GPX' },
      { dirty: true, canUndo: true, canRedo: false },
    ],
    [
      'a value chosen again is no step',
      [['choose', 'Format', 'FUSION']],
      {},
      { dirty: true, canUndo: false, canRedo: false },
    ],
    [
      'opening a profile forgets the steps',
      [['choose', 'Format', 'CSV'], ['open', { LogMode: '5s' }], ['undo']],
      { LogMode: '5s' },
      { dirty: false, canUndo: false, canRedo: false },
    ],
    [
      'saving forgets the steps, and the saved settings are where Revert goes',
      [['choose', 'Format', 'CSV'], ['save'], ['choose', 'LogMode', '5s'], ['revert']],
      { Format: 'CSV' },
      { dirty: false, canUndo: true, canRedo: false },
    ],
    [
      'Revert to saved is itself taken back',
      [
        ['open', { Format: 'GPX' }],
        ['choose', 'LogMode', '5s'],
        ['type', 'SpeedMask', '9KM'],
        ['revert'],
        ['undo'],
      ],
      { Format: 'GPX', LogMode: '5s', SpeedMask: '9KM' },
      { dirty: true, canUndo: true, canRedo: true },
    ],
    [
      "the drive's configuration taken into the form is a step",
      [['drive', { Format: 'NMEA' }], ['undo']],
      {},
      { dirty: false, canUndo: false, canRedo: true },
    ],
    [
      'undo and redo with nothing to do change nothing',
      [['undo'], ['redo']],
      {},
      { dirty: false, canUndo: false, canRedo: false },
    ],
  ])('%s', (_, steps, model, state) => {
    const result = run(steps);
    expect(result.model).toEqual({ ...defaults, ...model });
    expect(result).toMatchObject(state);
  });

  it.each<[string, Step[], boolean]>([
    ['nothing edited', [], false],
    ['an edit', [['choose', 'Format', 'CSV']], true],
    ['an edit taken back', [['choose', 'Format', 'CSV'], ['undo']], false],
    [
      'an edit chosen back by hand',
      [
        ['choose', 'Format', 'CSV'],
        ['choose', 'Format', 'FUSION'],
      ],
      false,
    ],
    ['an edit reverted', [['choose', 'Format', 'CSV'], ['revert']], false],
  ])('offers Revert to saved after %s: %s', (_, steps, canRevert) => {
    expect(run(steps).canRevert).toBe(canRevert);
  });
});

describe('historyKey', () => {
  const press = (key: string, mods: Partial<KeyboardEventInit> = {}) =>
    historyKey(new KeyboardEvent('keydown', { key, ...mods }));
  it.each<[string, Partial<KeyboardEventInit>, 'undo' | 'redo' | null]>([
    ['z', { ctrlKey: true }, 'undo'],
    ['Z', { ctrlKey: true, shiftKey: true }, 'redo'],
    ['y', { ctrlKey: true }, 'redo'],
    ['z', { metaKey: true }, 'undo'],
    ['z', {}, null],
    ['z', { ctrlKey: true, altKey: true }, null],
    ['Y', { ctrlKey: true, shiftKey: true }, null],
    ['s', { ctrlKey: true }, null],
  ])('reads %s with %j as %s', (key, mods, action) => {
    expect(press(key, mods)).toBe(action);
  });
});

describe('the history keys in the page', () => {
  function Form({ dialogs }: { dialogs: OpenDialogs }) {
    const settings = useEditedSettings(module);
    useFormHistoryKeys(settings.history, dialogs);
    return (
      <div>
        <ConfigForm
          module={module}
          model={settings.model}
          issues={settings.issues}
          onChange={(key, value, typed) => void settings.edit(key, value, typed)}
          onLeaveControl={settings.settle}
        />
        <input type="text" aria-label="Filter profiles" class="other-box" />
      </div>
    );
  }

  function page(modal = false) {
    // The window's record of its dialogs is what counts, not what the document shows.
    const dialogs = createOpenDialogs();
    if (modal) dialogs.register('question');
    const { container, rerender } = render(<Form dialogs={dialogs} />);
    const control = (label: string) =>
      [...container.querySelectorAll('.field')]
        .find((field) => field.querySelector('label')!.textContent === label)!
        .querySelector<HTMLInputElement & HTMLSelectElement>('.field-control > *')!;
    /** Presses a key on `target`; says whether the page took it over from the browser. */
    const press = (target: Element, key: string, mods: Partial<KeyboardEventInit> = {}) => {
      let taken = false;
      act(() => void (taken = !fireEvent.keyDown(target, { key, ...mods })));
      return taken;
    };
    const type = (label: string, text: string) =>
      act(() => void fireEvent.input(control(label), { target: { value: text } }));
    const choose = (label: string, value: string) =>
      act(() => void fireEvent.change(control(label), { target: { value } }));
    return { container, rerender, control, press, type, choose };
  }

  it('undo and redo the typing of a box and a drop-down choice, in place of the box', () => {
    const { control, press, type, choose } = page();
    choose('Scheduled power-on', 'ON');
    act(() => control('Wake time').focus());
    for (const text of ['7', '7:', '7:30']) type('Wake time', text);
    const wake = control('Wake time');
    expect(press(wake, 'z', { ctrlKey: true })).toBe(true);
    expect([control('Scheduled power-on').value, control('Wake time').value]).toEqual([
      'ON',
      '08:00',
    ]);
    press(wake, 'z', { ctrlKey: true });
    expect(control('Scheduled power-on').value).toBe('OFF');
    press(document.body, 'Z', { ctrlKey: true, shiftKey: true });
    expect(control('Scheduled power-on').value).toBe('ON');
    press(document.body, 'y', { ctrlKey: true });
    expect(control('Wake time').value).toBe('7:30');
  });

  it.each([
    { where: 'a text box outside the form', modal: false, target: '.other-box' },
    { where: 'an open dialog', modal: true, target: '.config-form select' },
  ])('leave Ctrl+Z alone in $where', ({ modal, target }) => {
    const { container, press, choose, control } = page(modal);
    choose('File format', 'CSV');
    expect(press(container.querySelector(target)!, 'z', { ctrlKey: true })).toBe(false);
    expect(control('File format').value).toBe('CSV');
  });
});
