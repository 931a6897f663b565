// A second logger model that exists in the tests only: the R-9000, an R-7350 with one setting more,
// AltitudeUnit in [RECORD]. Built from the same parts a shipped device is built from (the reader and
// writer made from its catalogue, the R-7350's rules for the settings they share), so that the model,
// its types and the command line's text model are seen to take a device other than the R-7350.

import {
  configTextOf,
  fieldDisabledReason,
  fieldTextsFor,
  getDefaultModel,
  isFieldEnabled,
  isWritten,
  normalizeValue,
  settingGroups,
  settingKeys,
  settleSchedulePriority,
  upper,
  validate,
  type ConfigModel,
  type DeviceModule,
  type FieldText,
  type ModelTranslator,
  type SettingGroup,
  type SettingKey,
  type ValidationIssue,
} from '../model';

export type R9000Key = SettingKey | 'AltitudeUnit';

const label = 'R-9000';
const altitudeUnits: readonly string[] = ['M', 'FT'];

const keys: readonly R9000Key[] = [...settingKeys, 'AltitudeUnit'];

const groups: readonly SettingGroup<R9000Key>[] = settingGroups.map((group) =>
  group.id === 'record' ? { ...group, keys: [...group.keys, 'AltitudeUnit'] } : group,
);

const defaults = (): ConfigModel<R9000Key> => ({ ...getDefaultModel(), AltitudeUnit: 'M' });

const text = configTextOf<R9000Key>({
  keys,
  groups,
  defaults,
  normalizeValue: (key, value) =>
    key === 'AltitudeUnit' ? upper(value) : normalizeValue(key, value),
  isWritten: (model, key) => key === 'AltitudeUnit' || isWritten(model, key),
  settle: settleSchedulePriority,
});

function validateR9000(
  model: ConfigModel<R9000Key>,
  tr?: ModelTranslator,
): ValidationIssue<R9000Key>[] {
  const issues: ValidationIssue<R9000Key>[] = validate(model, tr);
  if (!altitudeUnits.includes(model.AltitudeUnit)) {
    issues.push({ key: 'AltitudeUnit', level: 'error', message: 'Invalid altitude unit.' });
  }
  return issues;
}

// The test device's own setting stays English: no catalogue holds a test's texts.
function fieldTextsOf(tr?: ModelTranslator): Record<R9000Key, FieldText> {
  return {
    ...fieldTextsFor(label, tr),
    AltitudeUnit: {
      label: 'Altitude unit',
      l1: 'The unit of the altitude in the track.',
      l3: 'M for metres, FT for feet.',
      options: [
        { value: 'M', label: 'Metres (M)' },
        { value: 'FT', label: 'Feet (FT)' },
      ],
    },
  };
}

export const r9000: DeviceModule<R9000Key> = Object.freeze({
  id: 'r9000',
  displayName: label,
  fullName: `Veltrana ${label}`,
  volumeLabel: label,
  configFileName: 'CONFIG.TXT',
  settingGroups: groups,
  fieldTexts: fieldTextsOf(),
  fieldTextsIn: fieldTextsOf,
  getDefaultModel: defaults,
  getDefaultText: () => text.serialize(defaults()),
  parse: text.parse,
  serialize: text.serialize,
  validate: validateR9000,
  namesAnySetting: text.namesAnySetting,
  isFieldEnabled,
  fieldDisabledReason: (model: ConfigModel<R9000Key>, key: string, tr?: ModelTranslator) =>
    fieldDisabledReason(model, key, label, tr),
});
