import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import {
  countUnlistedProfiles,
  deleteProfile,
  findDeviceVolume,
  getHostOs,
  importProfile,
  invokeCommand,
  listProfiles,
  loadProfile,
  openFileDialog,
  ejectDeviceVolume,
  revealPath,
  saveProfile,
  writeConfigToDevice,
} from '../bridge';
import type { ProfileInfo, UnlistedProfiles, VolumeInfo } from '../records';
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
import { QuestionDialog, type Question } from '../views/QuestionDialog';
import { SaveAsModal } from '../views/SaveAsModal';
import { SuccessModal } from '../views/SuccessModal';
import { wordmarkImage } from '../wordmark';
import {
  builtInProfile,
  defaultProfileId,
  unlistedFrom,
  emptyVolumeInfo,
  profileNameFromPath,
  profileListFrom,
  sameVolumeInfo,
  volumeInfoFrom,
} from './records';
import { useTransientText } from './useTransientText';

declare global {
  interface Window {
    /**
     * Asks the unsaved-changes question when there are unsaved edits, and resolves to whether the
     * window may close: true after Discard or a successful Save, false after Cancel. The shell calls
     * it before it closes the window.
     */
    __VELTRANA_CONFIRM_CLOSE__?: () => Promise<boolean>;
  }
}

/** A question on screen, and where its answer goes. */
interface PendingQuestion {
  question: Question<string>;
  answer: (answer: string) => void;
}

/** The drive record while no drive is found. */
const noVolume = Object.freeze(emptyVolumeInfo());

/** How often the page looks for the logger's drive. */
export const pollIntervalMs = 1500;

/** How long a drive query may go unanswered before the device bar says the drive is not answering. */
export const driveSlowMs = 2000;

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
  // The profile files the last listing had to leave out, while there are any.
  const [unlisted, setUnlisted] = useState<UnlistedProfiles | null>(null);
  const [listingFailure, setListingFailure] = useState<string | null>(null);
  const [volume, setVolume] = useState<VolumeInfo>(noVolume);
  // A drive query has gone unanswered for driveSlowMs; the bar says so until an answer comes.
  const [driveSlow, setDriveSlow] = useState(false);
  const shownSlow = useRef(driveSlow);
  // The drive record on screen, kept beside the state so that a poll that finds the same drive again
  // neither allocates an update nor asks for a redraw.
  const shownVolume = useRef(volume);
  // Whether a drive query is unanswered. One query at a time: the native side answers drive commands
  // one after another, so a query sent while the last is unanswered would only queue behind it, and a
  // drive that hangs would collect a backlog that keeps the drive worker busy long after it is back.
  const driveQueryOpen = useRef(false);
  const [writing, setWriting] = useState(false);
  const [ejecting, setEjecting] = useState(false);
  const [revealing, setRevealing] = useState(false);
  // The drive actions under way, also between a press and the redraw it causes: each waits for its
  // own reply, which may be long behind a slow drive, and a second press meanwhile does nothing.
  const driveActions = useRef({ write: false, eject: false, reveal: false });
  const [successOpen, setSuccessOpen] = useState(false);
  const [howToOpen, setHowToOpen] = useState(false);
  const [saveAsOpen, setSaveAsOpen] = useState(false);
  const [errorText, setErrorText] = useState<string | null>(null);
  const [pendingQuestion, setPendingQuestion] = useState<PendingQuestion | null>(null);
  // The workflow waiting for the name prompt: told whether a profile was saved.
  const saveAsDone = useRef<((saved: boolean) => void) | null>(null);
  // The button that started the last write; the next-steps dialog gives the focus back to it.
  const writeOpener = useRef<HTMLElement | null>(null);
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
      if (!alive.current) return;
      setProfiles([builtIn, ...stored.filter((profile) => !profile.builtIn)]);
      setListingFailure(null);
    } catch (error) {
      if (!alive.current) return;
      setProfiles([builtIn]);
      setUnlisted(null);
      // No toast, as for all background work; but a list that shrank to Default says why, in place.
      setListingFailure(error instanceof Error ? error.message : String(error));
      return;
    }
    // Background work like the listing itself: a failure shows nothing.
    try {
      const unlisted = unlistedFrom(await countUnlistedProfiles(module.id));
      if (alive.current) setUnlisted(unlisted);
    } catch {
      if (alive.current) setUnlisted(null);
    }
  }, [module.id, texts.defaultProfile]);

  useLayoutEffect(() => {
    void refreshProfiles();
  }, [refreshProfiles]);

  const multipleDrives = texts.multipleDrives;
  useLayoutEffect(() => {
    let gone = false;
    let slowTimer: ReturnType<typeof setTimeout> | undefined;
    // The poll runs every 1500 ms for as long as the window is open, so it is one promise chain with
    // callbacks made once, and an unchanged answer changes nothing: in the idle window, each promise,
    // closure and state update of a poll was measurable CPU time in the web process.
    const showVolume = (found: VolumeInfo) => {
      if (sameVolumeInfo(shownVolume.current, found)) return;
      shownVolume.current = found;
      setVolume(found);
    };
    // Like the drive record, the slow state only asks for a redraw when it changes.
    const showSlow = (slow: boolean) => {
      if (shownSlow.current === slow) return;
      shownSlow.current = slow;
      setDriveSlow(slow);
    };
    const answered = () => {
      driveQueryOpen.current = false;
      clearTimeout(slowTimer);
      if (!gone) showSlow(false);
    };
    const showNone = () => {
      answered();
      if (gone) return;
      showVolume(noVolume);
      ambiguousShown.current = false;
    };
    const showFound = (reply: unknown) => {
      answered();
      if (gone) return;
      let found: VolumeInfo;
      try {
        found = volumeInfoFrom(reply);
      } catch {
        showNone();
        return;
      }
      showVolume(found);
      if (found.ambiguous && !ambiguousShown.current) setErrorText(multipleDrives);
      ambiguousShown.current = found.ambiguous;
    };
    const markSlow = () => {
      if (!gone) showSlow(true);
    };
    const pollDevice = () => {
      if (driveQueryOpen.current) return;
      driveQueryOpen.current = true;
      slowTimer = setTimeout(markSlow, driveSlowMs);
      findDeviceVolume(module.id).then(showFound, showNone);
    };
    pollDevice();
    const timer = setInterval(pollDevice, pollIntervalMs);
    return () => {
      gone = true;
      clearInterval(timer);
      clearTimeout(slowTimer);
    };
  }, [module.id, multipleDrives]);

  const handleFieldChange = (key: SettingKey, value: string) => {
    const change = applyFieldChange(latestModel.current, key, value);
    changeModel(change.model);
    if (change.motionTurnedOff) show(motionTurnedOffMessage);
    setDirty(true);
  };

  /** Shows a question in the page's own dialog and resolves to the answer given. */
  const ask = <A extends string>(question: Question<A>) =>
    new Promise<A>((resolve) => {
      setPendingQuestion({
        question,
        answer: (answer) => {
          setPendingQuestion(null);
          resolve(answer as A);
        },
      });
    });

  /**
   * Whether the work that drops the current settings may go on: at once without unsaved edits,
   * otherwise after Discard, or after Save once the save succeeded.
   */
  const settleUnsaved = async (): Promise<boolean> => {
    if (!dirty) return true;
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
    if (answer === 'save') return saveSettings();
    return false;
  };
  const latestSettleUnsaved = useRef(settleUnsaved);
  latestSettleUnsaved.current = settleUnsaved;
  useEffect(() => {
    window.__VELTRANA_CONFIRM_CLOSE__ = () => latestSettleUnsaved.current();
    return () => {
      delete window.__VELTRANA_CONFIRM_CLOSE__;
    };
  }, []);

  const handleSelectProfile = async (id: string) => {
    if (id === selectedId) return;
    if (!(await settleUnsaved())) return;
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

  /** Opens the name prompt; resolves to whether a profile was saved through it. */
  const openSaveAs = (): Promise<boolean> => {
    if (!canWrite) {
      show(texts.validationFailed);
      return Promise.resolve(false);
    }
    setSaveAsOpen(true);
    return new Promise((resolve) => {
      saveAsDone.current?.(false);
      saveAsDone.current = resolve;
    });
  };

  /** Tells the workflow waiting for the name prompt how it ended. */
  const finishSaveAs = (saved: boolean) => {
    const done = saveAsDone.current;
    saveAsDone.current = null;
    done?.(saved);
  };

  const handleSaveAs = () => void openSaveAs();

  /**
   * The Save workflow: the selected profile under its own name, or through Save As for the Default
   * entry or a profile that is gone. Resolves to whether the settings were saved.
   */
  const saveSettings = async (): Promise<boolean> => {
    if (!canWrite) {
      show(texts.validationFailed);
      return false;
    }
    const entry = profiles.find((profile) => profile.id === selectedId);
    if (!entry || entry.builtIn) return openSaveAs();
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
      return true;
    } catch (error) {
      show(String(error));
      return false;
    }
  };

  const handleSave = () => void saveSettings();

  const handleSaveAsConfirm = async (name: string) => {
    try {
      const saved = await saveProfile(module.id, name, module.serialize(latestModel.current), null);
      setSaveAsOpen(false);
      setDirty(false);
      showSaveNotice(texts.profileSaved);
      await refreshProfiles();
      setSelectedId(saved.id);
      finishSaveAs(true);
    } catch (error) {
      show(String(error));
    }
  };

  const handleDelete = async () => {
    const entry = profiles.find((profile) => profile.id === selectedId);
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
      setSelectedId(defaultProfileId);
      changeModel(module.getDefaultModel());
      setDirty(false);
      await refreshProfiles();
    } catch (error) {
      show(String(error));
    }
  };

  const handleWrite = async () => {
    const opener = document.activeElement;
    if (volume.ambiguous) return show(texts.multipleDrives);
    if (!volume.present) return show(texts.notFound);
    if (!canWrite) return show(texts.validationFailed);
    // A write must not race an eject of the same drive.
    if (driveActions.current.write || driveActions.current.eject) return;
    const answer = await ask({
      title: texts.confirmWriteTitle,
      message: texts.confirmWriteBody,
      answers: [
        { answer: 'cancel', text: texts.cancel, kind: 'secondary' },
        { answer: 'write', text: texts.confirm, kind: 'primary' },
      ],
      cancel: 'cancel',
      focus: 'write',
    });
    if (answer !== 'write' || driveActions.current.write || driveActions.current.eject) return;
    writeOpener.current = opener instanceof HTMLElement ? opener : null;
    driveActions.current.write = true;
    setWriting(true);
    try {
      await writeConfigToDevice(module.id, module.serialize(latestModel.current));
      setSuccessOpen(true);
    } catch (error) {
      show(String(error));
    } finally {
      driveActions.current.write = false;
      setWriting(false);
    }
  };

  const handleShowFirstError = () => {
    const first = errorFields[0];
    if (first && formArea.current) focusSetting(formArea.current, first);
  };

  // The drive leaves the bar at the next poll; the dialog that offered the eject has done its part.
  const handleEject = async () => {
    if (!volume.present || volume.ambiguous) return;
    if (driveActions.current.write || driveActions.current.eject) return;
    driveActions.current.eject = true;
    setEjecting(true);
    try {
      await ejectDeviceVolume(module.id);
      setSuccessOpen(false);
    } catch (error) {
      show(String(error));
    } finally {
      driveActions.current.eject = false;
      setEjecting(false);
    }
  };

  const handleReveal = async () => {
    const path = volume.path;
    if (!path || volume.ambiguous || driveActions.current.reveal) return;
    driveActions.current.reveal = true;
    setRevealing(true);
    try {
      await revealPath(path);
    } catch (error) {
      show(String(error));
    } finally {
      driveActions.current.reveal = false;
      setRevealing(false);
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
          unlisted={unlisted}
          listingFailure={listingFailure}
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
        deviceLabel={module.volumeLabel}
        notAnswering={driveSlow}
        writing={writing}
        ejecting={ejecting}
        revealing={revealing}
        errorFields={errorFields}
        onWrite={() => void handleWrite()}
        onShowError={handleShowFirstError}
        onReveal={() => void handleReveal()}
        onEject={() => void handleEject()}
      />
      <SuccessModal
        open={successOpen}
        texts={texts}
        onClose={() => setSuccessOpen(false)}
        returnFocusTo={writeOpener.current}
        ejecting={ejecting}
        onEject={() => void handleEject()}
      />
      <HowToApplyModal open={howToOpen} texts={texts} onClose={() => setHowToOpen(false)} />
      <SaveAsModal
        open={saveAsOpen}
        texts={texts}
        onCancel={() => {
          setSaveAsOpen(false);
          finishSaveAs(false);
        }}
        onConfirm={(name) => void handleSaveAsConfirm(name)}
      />
      {pendingQuestion && (
        <QuestionDialog question={pendingQuestion.question} onAnswer={pendingQuestion.answer} />
      )}
      <ErrorToast message={errorText} texts={texts} onClose={() => setErrorText(null)} />
    </div>
  );
}
