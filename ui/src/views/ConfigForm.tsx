import type { JSX } from 'preact';
import { useMemo } from 'preact/hooks';
import {
  groupIntros,
  logModeGroups,
  splitSpeedMask,
  timeZoneOffsets,
  type ConfigModel,
  type DeviceModule,
  type FieldOption,
  type IssueLevel,
  type LogModeGroup,
  type SettingKey,
  type ValidationIssue,
} from '../model';
import { FieldFrame, type FieldControlProps } from './FieldFrame';
import { ScheduleBar } from './ScheduleBar';
import { SpeedMaskControl } from './SpeedMaskControl';
import { WithProductName } from './WithProductName';
import { useFieldTexts } from './deviceContext';
import { useTexts } from './textsContext';
import { useTranslator } from './translatorContext';

interface ConfigFormProps {
  module: DeviceModule;
  model: ConfigModel;
  issues: readonly ValidationIssue[];
  /** `typed` when the value was typed into a box rather than chosen. */
  onChange: (key: SettingKey, value: string, typed: boolean) => void;
  /** The focus left one of the form's controls. */
  onLeaveControl?: () => void;
  /** The profile whose settings the form holds, and whether they hold unsaved edits. */
  heading?: { name: string; edited: boolean };
}

// Built once: the choices never change while the page runs.
const timeZoneOptions: readonly FieldOption[] = timeZoneOffsets.map((zone) => ({
  value: zone,
  label: zone,
}));

/**
 * The choices for a value. A value read from a file may be none of them; it is offered as it is, so
 * the form shows what the settings hold beside the field's error, not some other choice.
 */
function choicesFor(options: readonly FieldOption[], value: string): readonly FieldOption[] {
  if (options.some((option) => option.value === value)) return options;
  return [{ value, label: value }, ...options];
}

/** Whether a value is one of the grouped logging modes. */
function isListedLogMode(groups: readonly LogModeGroup[], value: string): boolean {
  return groups.some((group) => group.values.includes(value));
}

/** Whether the user types into the field's control (so an error can appear while they type). */
function isTypedField(key: SettingKey, model: ConfigModel, enabled: boolean): boolean {
  if (key === 'Wake' || key === 'Duration') return enabled;
  return key === 'SpeedMask' && splitSpeedMask(model.SpeedMask).mode === 'ON';
}

/**
 * Brings the field of `key` into view inside `root` and puts the focus on its first usable control
 * (on its help toggle when the control is disabled). Returns false when the field is not shown.
 */
export function focusSetting(root: ParentNode, key: SettingKey): boolean {
  const frame = root.querySelector<HTMLElement>(`.field[data-setting="${key}"]`);
  if (!frame) return false;
  frame.scrollIntoView({ block: 'center' });
  const target =
    frame.querySelector<HTMLElement>('.field-control :is(select, input):not(:disabled)') ??
    frame.querySelector<HTMLElement>('.help-btn');
  target?.focus({ preventScroll: true });
  return true;
}

/** The message of the first issue with this key and level, if any. */
export function issueMessage(
  issues: readonly ValidationIssue[],
  key: SettingKey,
  level: IssueLevel,
): string | undefined {
  return issues.find((issue) => issue.key === key && issue.level === level)?.message;
}

export function ConfigForm({
  module,
  model,
  issues,
  onChange,
  onLeaveControl,
  heading,
}: ConfigFormProps) {
  const texts = useTexts();
  const tr = useTranslator();
  const fieldTexts = useFieldTexts(module);
  const logModeOptionGroups = useMemo(() => logModeGroups(tr), [tr]);
  const { settingGroups } = module;
  const defaults = module.getDefaultModel();
  const control = (key: SettingKey, enabled: boolean, a11y: FieldControlProps): JSX.Element => {
    const value = model[key];
    const change = (event: JSX.TargetedEvent<HTMLSelectElement | HTMLInputElement>) =>
      onChange(key, event.currentTarget.value, event.currentTarget instanceof HTMLInputElement);
    switch (key) {
      case 'SpeedMask':
        return (
          <SpeedMaskControl
            control={a11y}
            value={value}
            enabled={enabled}
            onChange={(next, typed) => onChange(key, next, typed)}
          />
        );
      case 'Wake':
      case 'Duration':
        // An empty box shows the default time that switching the schedule on puts there.
        return (
          <input
            {...a11y}
            type="text"
            value={value}
            placeholder={defaults[key]}
            disabled={!enabled}
            onInput={change}
          />
        );
      case 'LogMode':
        return (
          <select {...a11y} value={value} disabled={!enabled} onChange={change}>
            {!isListedLogMode(logModeOptionGroups, value) && <option value={value}>{value}</option>}
            {logModeOptionGroups.map((group) => (
              <optgroup key={group.label} label={group.label}>
                {group.values.map((mode) => (
                  <option key={mode} value={mode}>
                    {mode}
                  </option>
                ))}
              </optgroup>
            ))}
          </select>
        );
      default: {
        const options = choicesFor(
          key === 'TimeZone' ? timeZoneOptions : (fieldTexts[key].options ?? []),
          value,
        );
        return (
          <select {...a11y} value={value} disabled={!enabled} onChange={change}>
            {options.map((option) => (
              <option key={option.value} value={option.value}>
                {option.label}
              </option>
            ))}
          </select>
        );
      }
    }
  };

  return (
    <div class="config-form" onFocusOut={onLeaveControl}>
      {heading && (
        <h1 class="form-heading">
          {/* A profile loaded from the logger's drive is named after it. A long name is cut after two
              lines; the whole name is there on hover and to assistive technology. */}
          <span title={heading.name}>
            <WithProductName text={heading.name} />
          </span>
          {/* Its room is kept, as in the list, so the first keystroke moves nothing. */}
          <em
            class={heading.edited ? 'profile-edited' : 'profile-edited unmarked'}
            aria-hidden={!heading.edited}
          >
            {texts.edited}
          </em>
        </h1>
      )}
      {settingGroups.map(({ id, keys }) => (
        <section key={id}>
          <h2>{texts[id]}</h2>
          <p class="group-intro">{tr.known(groupIntros[id])}</p>
          {keys.map((key) => {
            const { label, l1, l3 } = fieldTexts[key];
            const enabled = module.isFieldEnabled(model, key);
            return (
              <FieldFrame
                key={key}
                name={key}
                label={label}
                l1={l1}
                l3={l3}
                enabled={enabled}
                disabledReason={module.fieldDisabledReason(model, key, tr)}
                error={issueMessage(issues, key, 'error')}
                info={issueMessage(issues, key, 'info')}
                grouped={key === 'SpeedMask'}
                keepErrorRoom={isTypedField(key, model, enabled)}
              >
                {(a11y) => control(key, enabled, a11y)}
              </FieldFrame>
            );
          })}
          {id === 'schedule' && <ScheduleBar model={model} />}
        </section>
      ))}
    </div>
  );
}
