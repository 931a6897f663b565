// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, within } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  getDeviceModule,
  settingKeys,
  type ConfigModel,
  type DeviceModule,
  type SettingKey,
} from '../model';
import { ConfigForm, focusSetting } from './ConfigForm';

afterEach(cleanup);

const module = getDeviceModule();

function renderForm(changes: Partial<ConfigModel> = {}, rules: DeviceModule = module) {
  const model = { ...module.getDefaultModel(), ...changes };
  const onChange = vi.fn<(key: SettingKey, value: string, typed: boolean) => void>();
  const { container } = render(
    <ConfigForm module={rules} model={model} issues={module.validate(model)} onChange={onChange} />,
  );
  const fields = new Map(
    [...container.querySelectorAll<HTMLElement>('.field')].map((field) => [
      field.querySelector('label')!.textContent!,
      field,
    ]),
  );
  const field = (label: string) => fields.get(label)!;
  const controlOf = (label: string) =>
    field(label).querySelector<HTMLInputElement & HTMLSelectElement>('.field-control > *')!;
  const box = (label: string, cls: string) =>
    field(label).querySelector(`.${cls}`)?.textContent ?? null;
  return { container, onChange, field, controlOf, box };
}

describe('ConfigForm', () => {
  it('shows three sections with their headings, intros and fields in order', () => {
    const { container } = renderForm();
    const form = container.querySelector('div.config-form')!;
    const sections = [...form.querySelectorAll(':scope > section')].map((section) => [
      section.querySelector('h2')!.textContent,
      section.querySelector('.group-intro')!.textContent,
      [...section.querySelectorAll('.field label')].map((label) => label.textContent),
    ]);
    expect(sections).toEqual([
      ['Settings', 'Time zone and motion-related behavior.', ['Time zone', 'Motion detection']],
      [
        'Record',
        'What to save and how often to log points.',
        ['File format', 'Fusion content', 'Logging mode', 'Speed mask', 'One track per day'],
      ],
      [
        'Schedule',
        'Unattended wake-and-run schedule.',
        ['Scheduled power-on', 'Wake time', 'Duration'],
      ],
    ]);
  });

  it('draws the day of the schedule below its fields, from the values the form holds', () => {
    const { container, field } = renderForm({ Schedule: 'ON', Wake: '23:00', Duration: '02:00' });
    const pictures = within(container as HTMLElement).getAllByRole('img');
    expect(pictures.map((picture) => picture.getAttribute('aria-label'))).toEqual([
      'Awake from 23:00 to 01:00 the next day, 2 h a day.',
    ]);
    const bar = pictures[0]!.closest('.schedule-bar')!;
    expect(bar.previousElementSibling).toBe(field('Duration'));
    expect(bar.parentElement!.querySelector('h2')!.textContent).toBe('Schedule');
  });

  it('offers the catalogue choices', () => {
    const { controlOf } = renderForm();
    const zones = [...controlOf('Time zone').options];
    expect(zones).toHaveLength(42);
    expect([zones[0]!.value, zones[0]!.textContent]).toEqual(['-12:00', '-12:00']);
    expect([...controlOf('File format').options].map((o) => [o.value, o.textContent])).toEqual([
      ['FUSION', 'FUSION — Veltrana fusion track'],
      ['CSV', 'CSV — spreadsheet text'],
      ['GPX', 'GPX — interchange track'],
      ['NMEA', 'NMEA — raw sentences'],
    ]);
    const groups = [...controlOf('Logging mode').querySelectorAll('optgroup')];
    expect(groups.map((group) => [group.label, group.children.length])).toEqual([
      ['By update rate', 1],
      ['By distance (metric)', 5],
      ['By distance (imperial)', 5],
      ['Short time interval', 2],
      ['Long time interval', 83],
    ]);
    expect(controlOf('Speed mask').className).toBe('speed-mask-row');
    expect(controlOf('Wake time').placeholder).toBe('08:00');
    expect(controlOf('Duration').placeholder).toBe('01:00');
  });

  it('shows the model values as held', () => {
    const { controlOf } = renderForm({
      Schedule: 'ON',
      Wake: ' 8:05',
      Duration: '1:69',
      LogMode: '10min',
      TimeZone: '+05:45',
    });
    expect(controlOf('Wake time').value).toBe(' 8:05');
    expect(controlOf('Duration').value).toBe('1:69');
    expect(controlOf('Logging mode').value).toBe('10min');
    expect(controlOf('Time zone').value).toBe('+05:45');
    expect(controlOf('Scheduled power-on').value).toBe('ON');
  });

  // Values read from a file may be none of the choices; the form must not pretend another one is set.
  it.each([
    ['Time zone', 'TimeZone', '-00:00', 43],
    ['File format', 'Format', 'XML', 5],
    ['Logging mode', 'LogMode', '5M', 97],
    ['One track per day', 'OneTrackPerDay', 'YES', 3],
  ] as const)('shows the unlisted %s value %j as held', (label, key, value, count) => {
    const { controlOf, box } = renderForm({ [key]: value });
    expect(controlOf(label).value).toBe(value);
    expect(controlOf(label).options).toHaveLength(count);
    expect(box(label, 'field-err')).not.toBeNull();
  });

  it('offers no extra choice for a listed value', () => {
    const { controlOf } = renderForm({ LogMode: '24h' });
    expect(controlOf('Logging mode').options).toHaveLength(96);
  });

  // A screen reader names a control by what the label says, and reads the boxes under it.
  it.each([
    ['Time zone', 'combobox', ['field-l1']],
    ['Motion detection', 'combobox', ['field-l1', 'field-l4']],
    ['File format', 'combobox', ['field-l1']],
    ['Fusion content', 'combobox', ['field-l1']],
    ['Logging mode', 'combobox', ['field-l1']],
    ['One track per day', 'combobox', ['field-l1']],
    ['Scheduled power-on', 'combobox', ['field-l1']],
    ['Wake time', 'textbox', ['field-err', 'field-l1']],
    ['Duration', 'textbox', ['field-l1']],
  ] as const)('names the %s control by its caption and describes it', (label, role, boxes) => {
    const { container } = renderForm({ Schedule: 'ON', Wake: '24:00' });
    const control = within(container as HTMLElement).getByRole(role, { name: label });
    const field = control.closest('.field')!;
    const described = (control.getAttribute('aria-describedby') ?? '')
      .split(' ')
      .map((id) => container.querySelector(`[id="${id}"]`)?.className);
    const error = field.querySelector('.field-err');
    expect(described).toEqual(boxes);
    expect(control.getAttribute('aria-invalid')).toBe(error ? 'true' : null);
    expect(error?.getAttribute('role') ?? 'alert').toBe('alert');
  });

  it('names the speed mask group by its caption and each part by its own name', () => {
    const { container, field } = renderForm({ SpeedMask: '0KM' });
    const scope = within(container as HTMLElement);
    const group = scope.getByRole('group', { name: 'Speed mask' });
    expect(group).toBe(field('Speed mask').querySelector('.field-control'));
    const error = field('Speed mask').querySelector('.field-err')!;
    for (const [role, name] of [
      ['combobox', 'Speed mask mode'],
      ['spinbutton', 'Speed mask value'],
      ['combobox', 'Speed mask unit'],
    ] as const) {
      const part = within(group).getByRole(role, { name });
      expect(part.getAttribute('aria-describedby')!.split(' ')[0]).toBe(error.id);
      expect(part.getAttribute('aria-invalid')).toBe('true');
    }
    // The caption leads to the first part.
    expect(field('Speed mask').querySelector('label')!.htmlFor).toBe(
      scope.getByRole('combobox', { name: 'Speed mask mode' }).id,
    );
  });

  it('adds the open long help to what describes the control', () => {
    const { container } = renderForm();
    const scope = within(container as HTMLElement);
    fireEvent.click(scope.getByRole('button', { name: 'Help for Duration' }));
    const ids = scope.getByRole('textbox', { name: 'Duration' }).getAttribute('aria-describedby')!;
    expect(ids.split(' ').map((id) => container.querySelector(`[id="${id}"]`)!.className)).toEqual([
      'field-l1',
      'field-l3',
      'field-l4',
    ]);
  });

  it('disables the schedule times while the schedule is off, keeping their values', () => {
    const { field, controlOf, box } = renderForm({ Wake: '99:99' });
    for (const label of ['Wake time', 'Duration']) {
      expect(controlOf(label).disabled).toBe(true);
      expect(field(label).className).toBe('field field-disabled');
      expect(box(label, 'field-l4')).toBe(
        'Enable scheduled power-on to set wake time and duration.',
      );
    }
    expect(controlOf('Wake time').value).toBe('99:99');
    expect(controlOf('Motion detection').disabled).toBe(false);
  });

  it('disables motion detection while the schedule is on and shows errors there', () => {
    const { field, controlOf, box } = renderForm({
      Schedule: 'ON',
      MotionDetectionMode: 'H',
      Wake: '24:00',
    });
    expect(controlOf('Motion detection').disabled).toBe(true);
    expect(field('Motion detection').className).toBe('field field-disabled field-error');
    expect(box('Motion detection', 'field-l4')).toBe(
      'Turn off scheduled power-on to use motion detection. Schedule has priority on R-7350.',
    );
    expect(box('Motion detection', 'field-err')).toBe(
      'Motion detection must be Off while scheduled power-on is On.',
    );
    expect(field('Wake time').className).toBe('field field-error');
    expect(box('Wake time', 'field-err')).toBe('Wake time must be HH:MM (00:00–23:59).');
  });

  it.each([
    {
      changes: { Format: 'CSV' },
      label: 'Fusion content',
      reason: 'Fusion content is not used for this format.',
    },
    {
      changes: { Fusion: 'IMU' },
      label: 'Logging mode',
      reason: 'Logging mode is ignored (continuous IMU recording).',
    },
  ])('disables $label with its reason', ({ changes, label, reason }) => {
    const { controlOf, box } = renderForm(changes);
    expect(controlOf(label).disabled).toBe(true);
    expect(box(label, 'field-l4')).toBe(reason);
  });

  it('shows the time-zone remark only on the time zone, and never disables the time zone', () => {
    const { container, controlOf, box } = renderForm({ Format: 'NMEA', Schedule: 'ON' });
    expect(box('Time zone', 'field-info')).toBe('Time zone has no effect for this format.');
    expect(container.querySelectorAll('.field-info')).toHaveLength(1);
    expect(controlOf('Time zone').disabled).toBe(false);
  });

  it('shows the error of an invalid time zone beside its remark', () => {
    const { field, box } = renderForm({ Format: 'GPX', TimeZone: 'UTC' });
    expect(field('Time zone').className).toBe('field field-error');
    expect(box('Time zone', 'field-err')).toBe('Invalid time zone.');
    expect(box('Time zone', 'field-info')).toBe('Time zone has no effect for this format.');
  });

  it('reports every control change with the key, the new text, and whether it was typed', () => {
    const { controlOf, onChange } = renderForm({ Schedule: 'ON' });
    fireEvent.change(controlOf('Time zone'), { target: { value: '+01:00' } });
    fireEvent.change(controlOf('Logging mode'), { target: { value: '5s' } });
    fireEvent.change(controlOf('File format'), { target: { value: 'GPX' } });
    fireEvent.input(controlOf('Wake time'), { target: { value: '7:3' } });
    fireEvent.input(controlOf('Duration'), { target: { value: '' } });
    expect(onChange.mock.calls).toEqual([
      ['TimeZone', '+01:00', false],
      ['LogMode', '5s', false],
      ['Format', 'GPX', false],
      ['Wake', '7:3', true],
      ['Duration', '', true],
    ]);
  });

  // The form knows no field that the rules could not disable: it asks the rules about every one.
  it("takes every field's enabled state and reason from the field rules", () => {
    const nothingEditable: DeviceModule = {
      ...module,
      isFieldEnabled: () => false,
      fieldDisabledReason: (_model, key) => `No ${key} now.`,
    };
    const { container } = renderForm({}, nothingEditable);
    const frames = [...container.querySelectorAll<HTMLElement>('.field')];
    expect(frames.map((frame) => frame.querySelector('.field-l4')?.textContent)).toEqual(
      settingKeys.map((key) => `No ${key} now.`),
    );
    for (const frame of frames) {
      expect(frame.classList.contains('field-disabled')).toBe(true);
      const controls = frame.querySelectorAll<HTMLInputElement>(
        '.field-control select, .field-control input',
      );
      expect(controls.length).toBeGreaterThan(0);
      for (const control of controls) expect(control.disabled).toBe(true);
    }
  });
});

describe('room for errors while typing', () => {
  // Which fields keep an error box's room (or show the box), by caption, for a few models, with the
  // focus on the control of the field captioned `focus`.
  const roomy = (changes: Partial<ConfigModel>, focus?: string) => {
    const { container, controlOf } = renderForm(changes);
    if (focus) {
      const control = controlOf(focus);
      // The speed mask's amount box is the part the user types into.
      act(() => (control.querySelector<HTMLElement>('input') ?? control).focus());
    }
    return [...container.querySelectorAll('.field')]
      .filter((field) => field.querySelector('.field-err, .field-err-room'))
      .map((field) => [
        field.querySelector('label')!.textContent,
        field.querySelector('.field-err-room') ? 'room' : 'error',
      ]);
  };

  it.each([
    { name: 'nothing is typed into', changes: { SpeedMask: 'OFF' }, expected: [] },
    // Without the focus the room would be an empty gap under the box.
    { name: 'schedule on, unfocused', changes: { SpeedMask: 'OFF', Schedule: 'ON' }, expected: [] },
    {
      name: 'schedule on, typing the wake time',
      changes: { SpeedMask: 'OFF', Schedule: 'ON' },
      focus: 'Wake time',
      expected: [['Wake time', 'room']],
    },
    {
      name: 'an error takes the room',
      changes: { SpeedMask: 'OFF', Schedule: 'ON', Wake: '7' },
      focus: 'Wake time',
      expected: [['Wake time', 'error']],
    },
    {
      name: 'an error stays while another box is typed into',
      changes: { SpeedMask: 'OFF', Schedule: 'ON', Wake: '7' },
      focus: 'Duration',
      expected: [
        ['Wake time', 'error'],
        ['Duration', 'room'],
      ],
    },
    { name: 'speed mask on, unfocused', changes: { SpeedMask: '20KM' }, expected: [] },
    {
      name: 'speed mask on, typing the amount',
      changes: { SpeedMask: '20KM' },
      focus: 'Speed mask',
      expected: [['Speed mask', 'room']],
    },
    // A choice shows its error the moment it is made, under the pointer, so it keeps no room.
    {
      name: 'a chosen value in error',
      changes: { SpeedMask: 'OFF', TimeZone: '+99:00' },
      focus: 'Time zone',
      expected: [['Time zone', 'error']],
    },
  ])('$name', ({ changes, focus, expected }) => {
    expect(roomy(changes, focus)).toEqual(expected);
  });

  it('gives the room back when the focus leaves the box, and keeps it between its parts', () => {
    const { field, controlOf } = renderForm({ SpeedMask: '20KM' });
    const room = () => field('Speed mask').querySelector('.field-err-room') !== null;
    const [amount, unit] = [
      field('Speed mask').querySelector<HTMLElement>('input')!,
      field('Speed mask').querySelector<HTMLElement>('select:last-child')!,
    ];
    act(() => amount.focus());
    expect(room()).toBe(true);
    act(() => unit.focus());
    expect(room()).toBe(true);
    act(() => controlOf('Time zone').focus());
    expect(room()).toBe(false);
  });
});

describe('the time-zone note', () => {
  it('sits beside the caption, so the fields below keep their place when a format is picked', () => {
    const { field } = renderForm({ Format: 'GPX' });
    const note = field('Time zone').querySelector('.field-info')!;
    expect(note.textContent).toBe('Time zone has no effect for this format.');
    expect(note.parentElement!.className).toBe('field-label-row');
    // Still what the drop-down says of itself.
    const described = field('Time zone').querySelector('select')!.getAttribute('aria-describedby')!;
    expect(described.split(' ')).toContain(note.id);
  });
});

describe('focusSetting', () => {
  it.each([
    { changes: { Schedule: 'ON' }, key: 'Wake' as const, focused: 'INPUT' },
    // A disabled control cannot take the focus; the field's help toggle does.
    { changes: {}, key: 'Wake' as const, focused: 'BUTTON' },
  ])('focuses $key or its help ($focused)', ({ changes, key, focused }) => {
    const { container, field } = renderForm(changes);
    expect(focusSetting(container, key)).toBe(true);
    expect(document.activeElement!.tagName).toBe(focused);
    expect(field('Wake time').contains(document.activeElement)).toBe(true);
  });
});
