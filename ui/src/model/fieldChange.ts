// What one edit in the form does to the settings: the new value, and what the schedule priority rule
// makes of it at once. A pure function of the model; the page decides what to tell the user.

import { defaultModel } from './catalogue';
import { applySchedulePriority } from './configText';
import { isScheduleOn } from './fieldRules';
import type { ConfigModel, SettingKey } from './types';

/** The settings after one edit. */
export interface FieldChange {
  /** A new model; the one passed in is never changed. */
  model: ConfigModel;
  /** The edit switched the schedule on while motion detection was on, and turned motion detection off. */
  motionTurnedOff: boolean;
}

/**
 * Sets one setting to a new value. Switching the scheduled power-on on also turns motion detection off
 * (the schedule has priority on the logger) and gives an emptied wake time or duration its default
 * back, so the schedule starts from usable times. Switching it off changes nothing else.
 */
export function applyFieldChange(model: ConfigModel, key: SettingKey, value: string): FieldChange {
  const next: ConfigModel = { ...model, [key]: value };
  if (key !== 'Schedule' || !isScheduleOn(next)) return { model: next, motionTurnedOff: false };
  if (next.Wake === '') next.Wake = defaultModel.Wake;
  if (next.Duration === '') next.Duration = defaultModel.Duration;
  return { model: next, motionTurnedOff: applySchedulePriority(next) };
}
