import { useMemo, useRef, useState } from 'preact/hooks';
import {
  applyFieldChange,
  fieldsInError,
  type ConfigModel,
  type DeviceModule,
  type SettingKey,
  type ValidationIssue,
} from '../model';
import { useTranslator } from '../views/translatorContext';
import { defaultProfileId } from './records';
import { useFormHistory, type FormHistory } from './useFormHistory';

export interface EditedSettings {
  /** The settings in the form. */
  model: ConfigModel;
  /** The settings differ from the selected profile's, as far as the page knows. */
  dirty: boolean;
  /** The profile list entry the settings came from. */
  selectedId: string;
  issues: ValidationIssue[];
  /** The settings with an error, in form order. */
  errorFields: SettingKey[];
  /** No setting has an error: the settings may be saved and written. */
  valid: boolean;
  /** The latest settings, also between an edit and the redraw it causes. */
  latest: () => ConfigModel;
  /**
   * One edit in the form; returns whether it turned motion detection off. `typed` for a box the user
   * types into: its edits make one step of the history until it loses the focus.
   */
  edit: (key: SettingKey, value: string, typed?: boolean) => boolean;
  /** The box being typed into lost the focus. */
  settle: () => void;
  /** Undo, redo and Revert to saved of the edits since the settings were opened or saved. */
  history: FormHistory;
  /** Shows `model` as the stored settings of the entry `id`. */
  open: (model: ConfigModel, id: string) => void;
  /** Puts `model` in the form and leaves the selection and the unsaved state alone. */
  replace: (model: ConfigModel) => void;
  /** Puts `model` in the form as unsaved edits of the selected entry. */
  takeAsEdits: (model: ConfigModel) => void;
  /** Selects the entry `id` and leaves the settings alone. */
  select: (id: string) => void;
  /** The settings on screen are now stored. */
  markSaved: () => void;
}

/** The settings being edited, where they came from, and whether they are saved. */
export function useEditedSettings(module: DeviceModule): EditedSettings {
  const [model, setModel] = useState<ConfigModel>(() => module.getDefaultModel());
  const [dirty, setDirty] = useState(false);
  const [selectedId, setSelectedId] = useState(defaultProfileId);
  // The latest model, also between an edit and the redraw it causes, so quick edits build on
  // each other.
  const latestModel = useRef(model);
  const tr = useTranslator();
  const issues = useMemo(() => module.validate(model, tr), [module, model, tr]);
  const errorFields = useMemo(() => fieldsInError(issues), [issues]);

  const put = (next: ConfigModel) => {
    latestModel.current = next;
    setModel(next);
  };
  const history = useFormHistory(
    model,
    () => latestModel.current,
    (next, edited) => {
      put(next);
      setDirty(edited);
    },
  );
  // Every change of the form that is not an opening or a save is a step the user can take back.
  const change = (next: ConfigModel, key: SettingKey | null = null, typed = false) => {
    const before = latestModel.current;
    put(next);
    history.record(before, key, typed);
  };
  const formHistory: FormHistory = {
    undo: history.undo,
    redo: history.redo,
    revert: history.revert,
    canUndo: history.canUndo,
    canRedo: history.canRedo,
    canRevert: history.canRevert,
  };
  return {
    model,
    dirty,
    selectedId,
    issues,
    errorFields,
    valid: errorFields.length === 0,
    latest: () => latestModel.current,
    edit: (key, value, typed = false) => {
      const edited = applyFieldChange(latestModel.current, key, value);
      change(edited.model, key, typed);
      setDirty(true);
      return edited.motionTurnedOff;
    },
    settle: history.settle,
    history: formHistory,
    open: (next, id) => {
      put(next);
      history.reset(next);
      setSelectedId(id);
      setDirty(false);
    },
    replace: (next) => change(next),
    takeAsEdits: (next) => {
      change(next);
      setDirty(true);
    },
    select: setSelectedId,
    markSaved: () => {
      history.reset(latestModel.current);
      setDirty(false);
    },
  };
}
