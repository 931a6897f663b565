import { useState } from 'preact/hooks';
import {
  deleteProfile,
  importProfile,
  loadProfile,
  openFileDialog,
  readTextFile,
  saveFileDialog,
  saveProfile,
  writeTextFile,
} from '../bridge';
import { sentenceOf } from '../commandError';
import type { DeviceModule } from '../model';
import type { ProfileInfo, VolumeInfo } from '../records';
import { exportedTo, noSettingsIn } from '../texts/profileTexts';
import type { UiTexts } from '../texts/uiTexts';
import {
  copyName,
  importedName,
  isImportedNameOf,
  numberedName,
  profileNameFromPath,
  profileNamed,
} from './profileNames';
import { defaultProfileId } from './records';
import type { EditedSettings } from './useEditedSettings';
import type { ProfileList } from './useProfileList';
import type { Clock } from './clock';
import type { Ask } from './useQuestion';
import type { SaveAsPrompt } from './useSaveAsPrompt';
import { useTransientText } from './useTransientText';
import { useTranslator } from '../views/translatorContext';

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
  /** Shows a failure or warnings to the user; a list shows one line per entry. */
  show: (message: string | readonly string[]) => void;
  /** Tells the user that something they asked for is done. */
  inform: (message: string) => void;
  /** Today, for the name of a file loaded under a name already taken. */
  now: Clock;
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
  /** Saves under a new name; a name a stored profile has gets " (2)", " (3)"… (Keep both). */
  confirmSaveAs: (name: string) => Promise<void>;
  /** Saves over the stored profile of that name, keeping its id. */
  replaceSaveAs: (name: string) => Promise<void>;
  cancelSaveAs: () => void;
  /** The name of the stored profile `name` clashes with, if any; `exceptId` is not counted. */
  existingName: (name: string, exceptId?: string) => string | undefined;
  /** Whether Save As may save over the profile `name` clashes with: a stored one, not the built-in. */
  replaceable: (name: string) => boolean;
  /** The profile the rename prompt is open for, or null. */
  renaming: ProfileInfo | null;
  /** Opens the rename prompt for the selected profile; the built-in entry has no name to change. */
  rename: () => void;
  confirmRename: (name: string) => Promise<void>;
  cancelRename: () => void;
  /** Stores a copy of the selected profile's stored settings as "<name> copy" and selects it. */
  duplicate: () => Promise<void>;
  /** Writes the selected profile's stored settings, as CONFIG.TXT text, to a file the user picks. */
  exportProfile: () => Promise<void>;
  remove: () => Promise<void>;
}

/**
 * The profile workflows: select, Load…, Save, Save As…, Rename, Duplicate, Export…, Delete, and the
 * unsaved-changes question.
 */
export function useProfileActions(input: ProfileActionsInput): ProfileActions {
  const { module, texts, settings, list, volume, ask, saveAs, show, inform, now } = input;
  const tr = useTranslator();
  const configFiles = {
    // Translators: the file chooser's name for CONFIG.TXT files.
    name: tr.t('Config'),
    extensions: ['txt'],
  };
  const [saveNotice, showSaveNotice] = useTransientText(saveNoticeMs);
  const [renaming, setRenaming] = useState<ProfileInfo | null>(null);
  const selectedEntry = () => list.profiles.find((profile) => profile.id === settings.selectedId);
  // The built-in entry's name is taken like any stored one (the command line finds Default by it),
  // but the entry itself is never saved over.
  const stored = () => list.profiles.filter((profile) => !profile.builtIn);

  /** The stored text of a profile, as CONFIG.TXT would hold it; the defaults for the built-in entry. */
  const storedText = async (profile: ProfileInfo) =>
    profile.builtIn
      ? module.serialize(module.getDefaultModel())
      : await loadProfile(module.id, profile.id);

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
      const parsed = module.parse(await loadProfile(module.id, id), tr);
      settings.open(parsed.model, id);
      if (parsed.warnings.length > 0) show(parsed.warnings);
    } catch (error) {
      show(sentenceOf(error));
    }
  };

  /**
   * A listed profile named after `base` (as a Load… names it) that holds exactly `text`: what an
   * earlier Load… of the same file made. A profile that cannot be read is no match.
   */
  const findSameImport = async (base: string, text: string) => {
    for (const profile of list.profiles) {
      if (profile.builtIn || !isImportedNameOf(profile.displayName, base)) continue;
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
        filters: [configFiles],
        ...(drivePath ? { defaultPath: drivePath } : {}),
      });
      if (typeof path !== 'string' || path === '') return;
      const text = await readTextFile(path);
      if (!module.namesAnySetting(text)) {
        // A shopping list would otherwise become a profile of the default settings. Such a file is
        // rarely meant as a configuration, so Cancel is the answer the question offers by default.
        const fileName = path.split(/[/\\]/).pop() ?? path;
        const answer = await ask({
          message: noSettingsIn(fileName, module, tr),
          answers: [
            { answer: 'cancel', text: texts.cancel, kind: 'primary' },
            { answer: 'import', text: texts.importAnyway, kind: 'secondary' },
          ],
          cancel: 'cancel',
          focus: 'cancel',
        });
        if (answer !== 'import') return;
      }
      const parsed = module.parse(text, tr);
      // The profile keeps the normalised text, so that is what an earlier import of this file holds.
      const normalised = module.serialize(parsed.model);
      const earlier = await findSameImport(profileNameFromPath(path), normalised);
      const profile =
        earlier ??
        (await importProfile(module.id, importedName(list.profiles, path, now()), normalised));
      settings.replace(parsed.model);
      if (!earlier) await list.refresh();
      settings.select(profile.id);
      settings.markSaved();
      if (parsed.warnings.length > 0) show(parsed.warnings);
    } catch (error) {
      show(sentenceOf(error));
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
      show(sentenceOf(error));
      return false;
    }
  };

  /** Saves the form's settings as the profile `profileId` (a new one for null) named `name`. */
  const saveAsProfile = async (name: string, profileId: string | null) => {
    try {
      const saved = await saveProfile(
        module.id,
        name,
        module.serialize(settings.latest()),
        profileId,
      );
      saveAs.close();
      settings.markSaved();
      showSaveNotice(texts.profileSaved);
      await list.refresh();
      settings.select(saved.id);
      // Last, so that a workflow waiting for the prompt selects its entry after this one.
      saveAs.finish(true);
    } catch (error) {
      show(sentenceOf(error));
    }
  };

  const confirmSaveAs = (name: string) => saveAsProfile(numberedName(list.profiles, name), null);

  const replaceSaveAs = async (name: string) => {
    const target = profileNamed(stored(), name);
    await saveAsProfile(name, target ? target.id : null);
  };

  const cancelSaveAs = () => {
    saveAs.close();
    saveAs.finish(false);
  };

  const existingName = (name: string, exceptId?: string) =>
    profileNamed(list.profiles, name, exceptId)?.displayName;

  const replaceable = (name: string) => profileNamed(list.profiles, name)?.builtIn !== true;

  const rename = () => {
    const entry = selectedEntry();
    if (entry && !entry.builtIn) setRenaming(entry);
  };

  const confirmRename = async (name: string) => {
    const target = renaming;
    if (!target) return;
    try {
      // The stored text goes back as it is: unsaved edits stay edits of the renamed profile.
      await saveProfile(module.id, name, await loadProfile(module.id, target.id), target.id);
      setRenaming(null);
      await list.refresh();
    } catch (error) {
      show(sentenceOf(error));
    }
  };

  const duplicate = async () => {
    const entry = selectedEntry();
    if (!entry) return;
    if (!(await settleUnsaved())) return;
    try {
      const text = await storedText(entry);
      const copy = await saveProfile(
        module.id,
        copyName(list.profiles, entry.displayName, texts.copySuffix),
        text,
        null,
      );
      await list.refresh();
      settings.open(module.parse(text).model, copy.id);
    } catch (error) {
      show(sentenceOf(error));
    }
  };

  const exportProfile = async () => {
    const entry = selectedEntry();
    if (!entry) return;
    try {
      // The stored settings, not the form's: an export is of the profile as the list holds it.
      const text = module.serialize(module.parse(await storedText(entry)).model);
      const path = await saveFileDialog({
        filters: [configFiles],
        defaultPath: module.configFileName,
      });
      if (typeof path !== 'string' || path === '') return;
      await writeTextFile(path, text);
      inform(exportedTo(path, tr));
    } catch (error) {
      show(sentenceOf(error));
    }
  };

  const remove = async () => {
    const entry = selectedEntry();
    if (!entry || entry.builtIn) return;
    const answer = await ask({
      title: tr.t('Delete profile “{name}”?', { name: entry.displayName }),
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
      show(sentenceOf(error));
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
    replaceSaveAs,
    cancelSaveAs,
    existingName,
    replaceable,
    renaming,
    rename,
    confirmRename,
    cancelRename: () => setRenaming(null),
    duplicate,
    exportProfile,
    remove,
  };
}
