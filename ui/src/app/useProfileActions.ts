import {
  deleteProfile,
  importProfile,
  loadProfile,
  openFileDialog,
  readTextFile,
  saveProfile,
} from '../bridge';
import type { DeviceModule } from '../model';
import type { VolumeInfo } from '../records';
import type { UiTexts } from '../texts/uiTexts';
import { defaultProfileId, profileNameFromPath } from './records';
import type { EditedSettings } from './useEditedSettings';
import type { ProfileList } from './useProfileList';
import type { Ask } from './useQuestion';
import type { SaveAsPrompt } from './useSaveAsPrompt';
import { useTransientText } from './useTransientText';

/** How long the note after a successful save stays. */
export const saveNoticeMs = 2500;

export interface ProfileActionsInput {
  module: DeviceModule;
  texts: UiTexts;
  settings: EditedSettings;
  list: ProfileList;
  /** The drive the poll found: Load… starts its chooser there. */
  volume: VolumeInfo;
  ask: Ask;
  saveAs: SaveAsPrompt;
  /** Shows a failure or a warning to the user. */
  show: (message: string) => void;
}

export interface ProfileActions {
  /** The short note after a successful save; empty while there is none. */
  saveNotice: string;
  /**
   * Whether the work that drops the current settings may go on: at once without unsaved edits,
   * otherwise after Discard, or after Save once the save succeeded.
   */
  settleUnsaved: () => Promise<boolean>;
  select: (id: string) => Promise<void>;
  load: () => Promise<void>;
  /** Resolves to whether the settings were saved. */
  save: () => Promise<boolean>;
  openSaveAs: () => Promise<boolean>;
  confirmSaveAs: (name: string) => Promise<void>;
  cancelSaveAs: () => void;
  remove: () => Promise<void>;
}

/** The profile workflows: select, Load…, Save, Save As…, Delete, and the unsaved-changes question. */
export function useProfileActions(input: ProfileActionsInput): ProfileActions {
  const { module, texts, settings, list, volume, ask, saveAs, show } = input;
  const [saveNotice, showSaveNotice] = useTransientText(saveNoticeMs);
  const selectedEntry = () => list.profiles.find((profile) => profile.id === settings.selectedId);

  const settleUnsaved = async (): Promise<boolean> => {
    if (!settings.dirty) return true;
    const answer = await ask({
      message: texts.unsaved,
      answers: [
        { answer: 'discard', text: texts.discard, kind: 'danger' },
        { answer: 'cancel', text: texts.cancel, kind: 'secondary' },
        { answer: 'save', text: texts.save, kind: 'primary' },
      ],
      cancel: 'cancel',
      focus: 'save',
    });
    if (answer === 'discard') return true;
    if (answer === 'save') return save();
    return false;
  };

  const select = async (id: string) => {
    if (id === settings.selectedId) return;
    if (!(await settleUnsaved())) return;
    if (id === defaultProfileId) {
      settings.open(module.getDefaultModel(), defaultProfileId);
      return;
    }
    try {
      const parsed = module.parse(await loadProfile(module.id, id));
      settings.open(parsed.model, id);
      if (parsed.warnings.length > 0) show(parsed.warnings.join(' '));
    } catch (error) {
      show(String(error));
    }
  };

  /**
   * A listed profile named `name` that holds exactly `text`: what an earlier Load… of the same file
   * made. A profile that cannot be read is no match.
   */
  const findSameImport = async (name: string, text: string) => {
    for (const profile of list.profiles) {
      if (profile.builtIn || profile.displayName !== name) continue;
      try {
        if ((await loadProfile(module.id, profile.id)) === text) return profile;
      } catch {
        // Not readable now: loading the file makes a new profile instead.
      }
    }
    return undefined;
  };

  const load = async () => {
    if (!(await settleUnsaved())) return;
    // The chooser starts on the logger's drive when there is exactly one.
    const drivePath = volume.present && !volume.ambiguous && volume.path ? volume.path : null;
    try {
      const path = await openFileDialog({
        multiple: false,
        filters: [{ name: 'Config', extensions: ['txt'] }],
        ...(drivePath ? { defaultPath: drivePath } : {}),
      });
      if (typeof path !== 'string' || path === '') return;
      const parsed = module.parse(await readTextFile(path));
      const name = profileNameFromPath(path);
      // The profile keeps the normalised text, so that is what an earlier import of this file holds.
      const normalised = module.serialize(parsed.model);
      const earlier = await findSameImport(name, normalised);
      const profile = earlier ?? (await importProfile(module.id, name, normalised));
      settings.replace(parsed.model);
      if (!earlier) await list.refresh();
      settings.select(profile.id);
      settings.markSaved();
      if (parsed.warnings.length > 0) show(parsed.warnings.join(' '));
    } catch (error) {
      show(String(error));
    }
  };

  const openSaveAs = (): Promise<boolean> => {
    if (!settings.valid) {
      show(texts.saveValidationFailed);
      return Promise.resolve(false);
    }
    return saveAs.request();
  };

  /**
   * The Save workflow: the selected profile under its own name, or through Save As for the Default
   * entry or a profile that is gone.
   */
  const save = async (): Promise<boolean> => {
    if (!settings.valid) {
      show(texts.saveValidationFailed);
      return false;
    }
    const entry = selectedEntry();
    if (!entry || entry.builtIn) return openSaveAs();
    try {
      await saveProfile(
        module.id,
        entry.displayName,
        module.serialize(settings.latest()),
        entry.id,
      );
      settings.markSaved();
      showSaveNotice(texts.profileSaved);
      await list.refresh();
      return true;
    } catch (error) {
      show(String(error));
      return false;
    }
  };

  const confirmSaveAs = async (name: string) => {
    try {
      const saved = await saveProfile(module.id, name, module.serialize(settings.latest()), null);
      saveAs.close();
      settings.markSaved();
      showSaveNotice(texts.profileSaved);
      await list.refresh();
      settings.select(saved.id);
      // Last, so that a workflow waiting for the prompt selects its entry after this one.
      saveAs.finish(true);
    } catch (error) {
      show(String(error));
    }
  };

  const cancelSaveAs = () => {
    saveAs.close();
    saveAs.finish(false);
  };

  const remove = async () => {
    const entry = selectedEntry();
    if (!entry || entry.builtIn) return;
    const answer = await ask({
      title: `Delete profile \u201c${entry.displayName}\u201d?`,
      answers: [
        { answer: 'cancel', text: texts.cancel, kind: 'secondary' },
        { answer: 'delete', text: texts.delete, kind: 'danger' },
      ],
      cancel: 'cancel',
      // Deleting cannot be undone: a hasty Enter keeps the profile.
      focus: 'cancel',
    });
    if (answer !== 'delete') return;
    try {
      await deleteProfile(module.id, entry.id);
      settings.open(module.getDefaultModel(), defaultProfileId);
      await list.refresh();
    } catch (error) {
      show(String(error));
    }
  };

  return {
    saveNotice,
    settleUnsaved,
    select,
    load,
    save,
    openSaveAs,
    confirmSaveAs,
    cancelSaveAs,
    remove,
  };
}
