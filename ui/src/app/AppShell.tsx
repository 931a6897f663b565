import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import {
  deleteProfile,
  findDeviceVolume,
  getHostOs,
  importProfile,
  invokeCommand,
  listProfiles,
  loadProfile,
  openFileDialog,
  revealPath,
  saveProfile,
  writeConfigToDevice,
  type ProfileInfo,
  type VolumeInfo,
} from '../bridge';
import {
  applyFieldChange,
  fieldsInError,
  getDeviceModule,
  motionTurnedOffMessage,
  type ConfigModel,
  type SettingKey,
} from '../model';
import { uiTextsFor } from '../texts/uiTexts';
import { ConfigForm, focusSetting } from '../views/ConfigForm';
import { DeviceBar } from '../views/DeviceBar';
import { ErrorToast } from '../views/ErrorToast';
import { HowToApplyModal } from '../views/HowToApplyModal';
import { ProfileSidebar } from '../views/ProfileSidebar';
import { SaveAsModal } from '../views/SaveAsModal';
import { SuccessModal } from '../views/SuccessModal';
import { wordmarkImage } from '../wordmark';
import {
  builtInProfile,
  defaultProfileId,
  emptyVolumeInfo,
  profileNameFromPath,
  profileListFrom,
  sameVolumeInfo,
  volumeInfoFrom,
} from './records';
import { useTransientText } from './useTransientText';

/** How often the page looks for the logger's drive. */
export const pollIntervalMs = 1500;

/** How long the note after a successful save stays. */
export const saveNoticeMs = 2500;

/** The application: all page state, and the workflows behind every button. */
export function AppShell() {
  const module = useMemo(() => getDeviceModule(), []);
  const [hostOs, setHostOs] = useState<string>('other');
  const texts = useMemo(() => uiTextsFor(hostOs), [hostOs]);
  const [model, setModel] = useState<ConfigModel>(() => module.getDefaultModel());
  const [dirty, setDirty] = useState(false);
  const [profiles, setProfiles] = useState<ProfileInfo[]>(() => [
    builtInProfile(uiTextsFor('other').defaultProfile),
  ]);
  const [selectedId, setSelectedId] = useState(defaultProfileId);
  const [volume, setVolume] = useState<VolumeInfo>(emptyVolumeInfo);
  const [writing, setWriting] = useState(false);
  const [successOpen, setSuccessOpen] = useState(false);
  const [howToOpen, setHowToOpen] = useState(false);
  const [saveAsOpen, setSaveAsOpen] = useState(false);
  const [errorText, setErrorText] = useState<string | null>(null);
  // Whether the previous poll found several drives; it only decides about the warning, so it
  // lives outside the rendered state.
  const ambiguousShown = useRef(false);
  // The latest model, also between an edit and the redraw it causes, so quick edits build on
  // each other.
  const latestModel = useRef(model);
  const alive = useRef(true);

  const issues = useMemo(() => module.validate(model), [model]);
  const errorFields = useMemo(() => fieldsInError(issues), [issues]);
  const canWrite = errorFields.length === 0;
  const [saveNotice, showSaveNotice] = useTransientText(saveNoticeMs);
  const formArea = useRef<HTMLDivElement>(null);

  const show = (message: string) => setErrorText(message);
  const changeModel = (next: ConfigModel) => {
    latestModel.current = next;
    setModel(next);
  };

  // The start-up work (host system, profile list, device polling) runs right after the first render,
  // not after the first paint: a plain effect waits for the next frame, which costs the first command
  // up to 100 ms at every start.
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  useLayoutEffect(() => {
    let gone = false;
    getHostOs()
      .then((answer) => !gone && setHostOs(answer))
      .catch(() => !gone && setHostOs('other'));
    return () => {
      gone = true;
    };
  }, []);

  const refreshProfiles = useCallback(async () => {
    const builtIn = builtInProfile(texts.defaultProfile);
    try {
      const stored = profileListFrom(await listProfiles(module.id));
      if (alive.current) setProfiles([builtIn, ...stored.filter((profile) => !profile.builtIn)]);
    } catch {
      if (alive.current) setProfiles([builtIn]);
    }
  }, [module.id, texts.defaultProfile]);

  useLayoutEffect(() => {
    void refreshProfiles();
  }, [refreshProfiles]);

  const multipleDrives = texts.multipleDrives;
  useLayoutEffect(() => {
    let gone = false;
    const pollDevice = async () => {
      try {
        const found = volumeInfoFrom(await findDeviceVolume(module.id));
        if (gone) return;
        const ambiguous = found.ambiguous === true;
        setVolume((current) => (sameVolumeInfo(current, found) ? current : found));
        if (ambiguous && !ambiguousShown.current) setErrorText(multipleDrives);
        ambiguousShown.current = ambiguous;
      } catch {
        if (gone) return;
        const none = emptyVolumeInfo();
        setVolume((current) => (sameVolumeInfo(current, none) ? current : none));
        ambiguousShown.current = false;
      }
    };
    void pollDevice();
    const timer = setInterval(() => void pollDevice(), pollIntervalMs);
    return () => {
      gone = true;
      clearInterval(timer);
    };
  }, [module.id, multipleDrives]);

  const handleFieldChange = (key: SettingKey, value: string) => {
    const change = applyFieldChange(latestModel.current, key, value);
    changeModel(change.model);
    if (change.motionTurnedOff) show(motionTurnedOffMessage);
    setDirty(true);
  };

  const confirmDiscard = () => !dirty || window.confirm(texts.unsaved);

  const handleSelectProfile = async (id: string) => {
    if (id === selectedId) return;
    if (!confirmDiscard()) return;
    if (id === defaultProfileId) {
      changeModel(module.getDefaultModel());
      setSelectedId(defaultProfileId);
      setDirty(false);
      return;
    }
    try {
      const parsed = module.parse(await loadProfile(module.id, id));
      changeModel(parsed.model);
      setSelectedId(id);
      setDirty(false);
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
    for (const profile of profiles) {
      if (profile.builtIn || profile.displayName !== name) continue;
      try {
        if ((await loadProfile(module.id, profile.id)) === text) return profile;
      } catch {
        // Not readable now: loading the file makes a new profile instead.
      }
    }
    return undefined;
  };

  const handleLoad = async () => {
    if (!confirmDiscard()) return;
    // The chooser starts on the logger's drive when there is exactly one.
    const drivePath = volume.present && !volume.ambiguous && volume.path ? volume.path : null;
    try {
      const path = await openFileDialog({
        multiple: false,
        filters: [{ name: 'Config', extensions: ['txt'] }],
        ...(drivePath ? { defaultPath: drivePath } : {}),
      });
      if (typeof path !== 'string' || path === '') return;
      const text = await invokeCommand<string>('read_text_file', { path });
      const parsed = module.parse(text);
      const name = profileNameFromPath(path);
      // The profile keeps the normalised text, so that is what an earlier import of this file holds.
      const normalised = module.serialize(parsed.model);
      const earlier = await findSameImport(name, normalised);
      const profile = earlier ?? (await importProfile(module.id, name, normalised));
      changeModel(parsed.model);
      if (!earlier) await refreshProfiles();
      setSelectedId(profile.id);
      setDirty(false);
      if (parsed.warnings.length > 0) show(parsed.warnings.join(' '));
    } catch (error) {
      show(String(error));
    }
  };

  const handleSaveAs = () => {
    if (!canWrite) show(texts.validationFailed);
    else setSaveAsOpen(true);
  };

  const handleSave = async () => {
    if (!canWrite) {
      show(texts.validationFailed);
      return;
    }
    const entry = profiles.find((profile) => profile.id === selectedId);
    if (!entry || entry.builtIn) {
      handleSaveAs();
      return;
    }
    try {
      await saveProfile(
        module.id,
        entry.displayName,
        module.serialize(latestModel.current),
        entry.id,
      );
      setDirty(false);
      showSaveNotice(texts.profileSaved);
      await refreshProfiles();
    } catch (error) {
      show(String(error));
    }
  };

  const handleSaveAsConfirm = async (name: string) => {
    try {
      const saved = await saveProfile(module.id, name, module.serialize(latestModel.current), null);
      setSaveAsOpen(false);
      setDirty(false);
      showSaveNotice(texts.profileSaved);
      await refreshProfiles();
      setSelectedId(saved.id);
    } catch (error) {
      show(String(error));
    }
  };

  const handleDelete = async () => {
    const entry = profiles.find((profile) => profile.id === selectedId);
    if (!entry || entry.builtIn) return;
    if (!window.confirm(`Delete profile \u201c${entry.displayName}\u201d?`)) return;
    try {
      await deleteProfile(module.id, entry.id);
      setSelectedId(defaultProfileId);
      changeModel(module.getDefaultModel());
      setDirty(false);
      await refreshProfiles();
    } catch (error) {
      show(String(error));
    }
  };

  const handleWrite = async () => {
    if (volume.ambiguous) return show(texts.multipleDrives);
    if (!volume.present) return show(texts.notFound);
    if (!canWrite) return show(texts.validationFailed);
    if (!window.confirm(`${texts.confirmWriteTitle}\n\n${texts.confirmWriteBody}`)) return;
    setWriting(true);
    try {
      await writeConfigToDevice(module.id, module.serialize(latestModel.current));
      setSuccessOpen(true);
    } catch (error) {
      show(String(error));
    } finally {
      setWriting(false);
    }
  };

  const handleShowFirstError = () => {
    const first = errorFields[0];
    if (first && formArea.current) focusSetting(formArea.current, first);
  };

  const handleReveal = async () => {
    const path = volume.path;
    if (!path || volume.ambiguous) return;
    try {
      await revealPath(path);
    } catch (error) {
      show(String(error));
    }
  };

  return (
    <div class="app-shell">
      <header class="top-bar">
        <div class="brand">
          {/* The drawing's own size, so its place is kept before the picture is decoded. */}
          <img src={wordmarkImage} alt="Veltrana" width={320} height={48} />
          <strong>{texts.appTitle}</strong>
        </div>
        <div class="top-actions">
          <button type="button" class="secondary" onClick={() => setHowToOpen(true)}>
            {texts.howToApply}
          </button>
        </div>
      </header>
      <div class="main">
        <ProfileSidebar
          profiles={profiles}
          texts={texts}
          selectedId={selectedId}
          dirty={dirty}
          notice={saveNotice}
          onSelect={(id) => void handleSelectProfile(id)}
          onLoad={() => void handleLoad()}
          onSave={() => void handleSave()}
          onSaveAs={handleSaveAs}
          onDelete={() => void handleDelete()}
        />
        <div class="form-scroll" ref={formArea}>
          <ConfigForm
            module={module}
            texts={texts}
            model={model}
            issues={issues}
            onChange={handleFieldChange}
          />
        </div>
      </div>
      <DeviceBar
        volume={volume}
        texts={texts}
        writing={writing}
        errorFields={errorFields}
        onWrite={() => void handleWrite()}
        onShowError={handleShowFirstError}
        onReveal={() => void handleReveal()}
      />
      <SuccessModal open={successOpen} texts={texts} onClose={() => setSuccessOpen(false)} />
      <HowToApplyModal open={howToOpen} texts={texts} onClose={() => setHowToOpen(false)} />
      <SaveAsModal
        open={saveAsOpen}
        texts={texts}
        onCancel={() => setSaveAsOpen(false)}
        onConfirm={(name) => void handleSaveAsConfirm(name)}
      />
      {errorText !== null && (
        <ErrorToast message={errorText} texts={texts} onClose={() => setErrorText(null)} />
      )}
    </div>
  );
}
