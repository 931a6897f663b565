import { useMemo, useRef, useState } from 'preact/hooks';
import { getDeviceModule, motionTurnedOffMessage, type SettingKey } from '../model';
import { ConfigForm, focusSetting } from '../views/ConfigForm';
import { allowedDriveActions, DeviceBar, type DeviceBarState } from '../views/DeviceBar';
import { DriveContents } from '../views/DriveContents';
import { ErrorToast } from '../views/ErrorToast';
import { FleetWriteDialog } from '../views/FleetWriteDialog';
import { OffloadDialog } from '../views/OffloadDialog';
import { HelpPage } from '../views/HelpPage';
import { HistoryView } from '../views/HistoryView';
import { HowToApplyModal } from '../views/HowToApplyModal';
import { LoggerList } from '../views/LoggerList';
import { TagField } from '../views/TagField';
import { DeviceContext } from '../views/deviceContext';
import { TextsContext } from '../views/textsContext';
import { TranslatorContext, useTranslator } from '../views/translatorContext';
import { english, type Translator } from '../i18n/translator';
import { createOpenDialogs, OpenDialogsContext, type OpenDialogs } from '../views/openDialogs';
import { ProfileSidebar, selectionAllows } from '../views/ProfileSidebar';
import { QuestionDialog } from '../views/QuestionDialog';
import { SaveAsModal } from '../views/SaveAsModal';
import { SuccessModal } from '../views/SuccessModal';
import { ViewSwitch } from '../views/ViewSwitch';
import { Wordmark } from '../views/Wordmark';
import { pageZone, type ZoneOffset } from '../texts/shownTime';
import { receiptTaken } from './applyVerdict';
import { systemClock, type Clock } from './clock';
import { useQuitGuard } from './useQuitGuard';
import { builtInProfile, unmountedDrive, writeTargetReadOnly } from './records';
import { useDevicePoll } from './useDevicePoll';
import { useEditedSettings } from './useEditedSettings';
import { useFormHistoryKeys } from './useFormHistory';
import { useHelpPage } from './useHelpPage';
import { useMenuCommands } from './useMenuCommands';
import { useHostTexts } from './useHostTexts';
import { useLatest } from './useLatest';
import { historyTimeWriter, shownTime } from '../texts/shownTime';
import { loggerLabel } from '../texts/uiTexts';
import { useProfileActions } from './useProfileActions';
import { useProfileList } from './useProfileList';
import { useQuestion } from './useQuestion';
import { useSaveAsPrompt } from './useSaveAsPrompt';
import { useToast } from './useToast';
import {
  copiedRecordings,
  loggerRecordings,
  useTrackLook,
  type TrackLookState,
} from './useTrackLook';
import { useWindowTitle } from './useWindowTitle';
import { useWriteHistory } from './useWriteHistory';
import { useWrites } from './useWrites';
import { WithProductName } from '../views/WithProductName';

/** The window's stores, made once per window and provided to the views that record into them. */
export function AppShell({
  clock = systemClock,
  zone = pageZone,
  translator = english,
}: {
  clock?: Clock;
  zone?: ZoneOffset;
  /** The window's language (main.tsx makes it from the desktop's; English by default). */
  translator?: Translator;
}) {
  const [dialogs] = useState(createOpenDialogs);
  return (
    <OpenDialogsContext.Provider value={dialogs}>
      <TranslatorContext.Provider value={translator}>
        <AppWindow clock={clock} zone={zone} dialogs={dialogs} />
      </TranslatorContext.Provider>
    </OpenDialogsContext.Provider>
  );
}

/**
 * The application: it joins the hooks that hold the page's state and workflows, and draws the views.
 * A hook gets what it needs from another as an argument, so each can be tested alone. The clock is the
 * page's only source of the time of day, and the zone the one its history's times and days are in.
 */
function AppWindow({
  clock,
  zone,
  dialogs,
}: {
  clock: Clock;
  zone: ZoneOffset;
  dialogs: OpenDialogs;
}) {
  const module = useMemo(() => getDeviceModule(), []);
  const tr = useTranslator();
  const texts = useHostTexts(module, tr);
  const loggerTime = useMemo(() => historyTimeWriter(tr.locale, zone), [tr, zone]);
  const toast = useToast();
  const [howToOpen, setHowToOpen] = useState(false);
  const formArea = useRef<HTMLDivElement>(null);
  const show = toast.show;

  const settings = useEditedSettings(module);
  const list = useProfileList(module.id, texts.defaultProfile);
  const { volume, drives, notAnswering, refresh } = useDevicePoll(module.id, (warn) =>
    warn ? show(texts.multipleDrives) : toast.dismiss(texts.multipleDrives),
  );
  const unmounted = unmountedDrive(drives);
  const question = useQuestion();
  const saveAs = useSaveAsPrompt();
  const { ask } = question;
  const profileActions = useProfileActions({
    module,
    texts,
    settings,
    list,
    volume,
    ask,
    saveAs,
    show,
    inform: toast.inform,
    now: clock,
  });
  // The text the form would write now: the marks and the count in the bar follow every edit.
  const currentText = useMemo(() => module.serialize(settings.model), [module, settings.model]);
  const selectedProfile =
    list.profiles.find((profile) => profile.id === settings.selectedId) ??
    builtInProfile(texts.defaultProfile);
  const shownName = selectedProfile.builtIn ? texts.defaultProfile : selectedProfile.displayName;
  useWindowTitle(
    texts.appTitle,
    selectedProfile.builtIn ? null : selectedProfile.displayName,
    settings.dirty,
  );
  // Each write's receipt names the profile as it is when the write starts, long before the reply.
  const receiptProfile = useLatest({
    id: selectedProfile.id,
    displayName: selectedProfile.displayName,
    builtIn: selectedProfile.builtIn,
  });
  const writes = useWrites({
    module,
    clock,
    texts,
    settings,
    device: { volume, drives, unmounted, refresh },
    receiptProfile,
    configName: selectedProfile.displayName,
    formText: currentText,
    settleUnsaved: profileActions.settleUnsaved,
    ask,
    show,
  });
  const { fleet, drive, loggerActions, tags, loggers, driveFiles, offload, writtenCount } = writes;
  const history = useWriteHistory({
    deviceId: module.id,
    drives,
    show,
    clock,
    zone,
    writing: writes.writing,
  });
  useQuitGuard({
    writeUnderWay: writes.writeUnderWay,
    copyUnderWay: offload.underWay,
    settleUnsaved: profileActions.settleUnsaved,
    ask,
    texts,
  });
  useFormHistoryKeys(settings.history, dialogs);
  const help = useHelpPage(module.id, dialogs);
  const shownPath = driveFiles.logger?.path ?? null;
  const trackLook = useTrackLook(shownPath);
  // The tracks of a logger's copy, opened from its row of the copy's report, which they go with.
  const copyLook = useTrackLook(
    offload.dialog?.phase === 'finished' ? offload.dialog.batchId : null,
  );

  const readOnly = writeTargetReadOnly(drives);
  // One state for the bar and the menu bar's commands: a key never does what its button would refuse.
  const deviceState: DeviceBarState = {
    volume,
    drives,
    unmounted,
    readOnly,
    errorFields: settings.errorFields,
    writing: drive.writing,
    ejecting: drive.ejecting,
    revealing: drive.revealing,
    mounting: drive.mounting,
    fleetBusy: fleet.busy,
    deviceLabel: module.volumeLabel,
    notAnswering,
    notYetWritten: writtenCount.notYetWritten.length,
  };
  const driveAllows = allowedDriveActions(deviceState);
  const selectionAllowed = selectionAllows(list.profiles, settings.selectedId);
  // The menu bar's commands, each allowed by its button's rule; the ones left out stay disabled.
  useMenuCommands(dialogs, {
    save: { run: () => void profileActions.save(), allowed: selectionAllowed.save },
    saveAs: { run: () => void profileActions.openSaveAs(), allowed: true },
    load: { run: () => void profileActions.load(), allowed: true },
    delete: { run: () => void profileActions.remove(), allowed: selectionAllowed.delete },
    rename: { run: profileActions.rename, allowed: selectionAllowed.rename },
    duplicate: {
      run: () => void profileActions.duplicate(),
      allowed: selectionAllowed.duplicate,
    },
    export: { run: () => void profileActions.exportProfile(), allowed: selectionAllowed.export },
    write: { run: () => void drive.write(), allowed: driveAllows.write },
    writeAll: { run: () => fleet.start(), allowed: driveAllows.writeAll },
    eject: { run: () => void drive.eject(), allowed: driveAllows.eject },
    reveal: { run: () => void drive.reveal(), allowed: driveAllows.reveal },
    history: { run: history.open, allowed: true },
    undo: { run: settings.history.undo, allowed: settings.history.canUndo },
    redo: { run: settings.history.redo, allowed: settings.history.canRedo },
    revert: { run: settings.history.revert, allowed: settings.history.canRevert },
    help: { run: help.open, allowed: true },
  });

  const handleFieldChange = (key: SettingKey, value: string, typed: boolean) => {
    if (settings.edit(key, value, typed)) toast.inform(tr.known(motionTurnedOffMessage));
  };

  const handleShowFirstError = () => {
    const first = settings.errorFields[0];
    const focusFirst = () => {
      if (first && formArea.current) focusSetting(formArea.current, first);
    };
    if (!history.isOpen) return focusFirst();
    // The form comes back first: a field hidden with the history cannot take the focus.
    history.close();
    setTimeout(focusFirst, 0);
  };

  return (
    <DeviceContext.Provider value={module}>
      <TextsContext.Provider value={texts}>
        <div class="app-shell">
          <header class="top-bar">
            <div class="brand">
              <Wordmark />
              <strong>
                <WithProductName text={texts.appTitle} />
              </strong>
            </div>
            <div class="top-actions">
              <button type="button" class="secondary" onClick={() => setHowToOpen(true)}>
                {texts.howToApply}
              </button>
              <ViewSwitch
                view={history.isOpen ? 'history' : 'settings'}
                onChoose={(view) => (view === 'history' ? history.open() : history.close())}
              />
            </div>
          </header>
          {/* Kept while the history is shown, so that the form is as it was when the window comes back. */}
          <div class="main" hidden={history.isOpen}>
            <ProfileSidebar
              profiles={list.profiles}
              selectedId={settings.selectedId}
              dirty={settings.dirty}
              notice={profileActions.saveNotice}
              unlisted={list.unlisted}
              listingFailure={list.listingFailure}
              onSelect={(id) => void profileActions.select(id)}
              onLoad={() => void profileActions.load()}
              onSave={() => void profileActions.save()}
              onSaveAs={() => void profileActions.openSaveAs()}
              onDelete={() => void profileActions.remove()}
              onRename={profileActions.rename}
              onDuplicate={() => void profileActions.duplicate()}
              onExport={() => void profileActions.exportProfile()}
            />
            <div class="form-scroll" ref={formArea}>
              <ConfigForm
                module={module}
                model={settings.model}
                issues={settings.issues}
                onChange={handleFieldChange}
                onLeaveControl={settings.settle}
                heading={{ name: shownName, edited: settings.dirty }}
              />
            </div>
          </div>
          {history.isOpen && (
            <HistoryView
              list={history.list}
              failure={history.failure}
              rows={history.rows}
              filters={history.filters}
              entries={history.entries}
              onFilter={history.setFilter}
              taken={receiptTaken(driveFiles.result, driveFiles.verdict)}
              canNarrow={history.canNarrow}
              narrowed={history.narrowed}
              exporting={history.exporting}
              notice={history.notice}
              onOnlyConnected={history.setOnlyConnected}
              onExportCsv={() => void history.exportShown('csv')}
              onExportTexts={() => void history.exportShown('texts')}
              onClose={history.close}
            />
          )}
          {/* One logger keeps the single-drive flow: the bar has its actions, the section its name. The
          history takes their room while it is shown; the bar stays. */}
          {drives.length > 1 && !history.isOpen && (
            <LoggerList
              rows={loggers.rows}
              selectedKey={loggers.selectedKey}
              rowActions={drives.length > 1}
              allowed={{
                write: settings.errorFields.length === 0 && !fleet.busy && !drive.writing,
                other: !fleet.busy,
                ejectAll: !fleet.busy && !drive.writing && !drive.ejecting,
              }}
              written={writtenCount.written}
              time={loggerTime}
              onSelect={loggers.select}
              onAction={(action, logger) => void loggerActions.run(action, logger)}
              onEjectAll={() => void loggerActions.ejectAll(drives)}
              onCopyRecordings={(which) => void offload.start(which)}
              onTag={tags.setTag}
            />
          )}
          {driveFiles.logger && !history.isOpen && (
            <DriveContents
              loggerLabel={
                loggers.selectedRow
                  ? drives.length > 1
                    ? loggerLabel(loggers.selectedRow.name.text, loggers.selectedRow.tag)
                    : loggers.selectedRow.name.text
                  : undefined
              }
              tagField={
                // One logger has no row: its tag is given here.
                loggers.selectedRow?.taggable && drives.length === 1 ? (
                  <TagField
                    loggerName={loggers.selectedRow.name.text}
                    tag={loggers.selectedRow.tag}
                    taggable={loggers.selectedRow.taggable}
                    onSet={(tag) => tags.setTag(loggers.selectedRow!.drive, tag)}
                  />
                ) : undefined
              }
              // One logger has no list: its copy is offered beside its section's actions.
              onCopyRecordings={
                drives.length === 1 && loggers.selectedRow
                  ? () => void offload.start([loggers.selectedRow!.drive])
                  : undefined
              }
              result={driveFiles.result}
              differences={driveFiles.differences}
              reportDifferences={driveFiles.reportDifferences}
              verdict={driveFiles.verdict}
              copied={driveFiles.copied}
              onRefresh={driveFiles.refresh}
              onLoad={() => {
                history.close();
                void driveFiles.loadIntoForm();
              }}
              onCopy={() => void driveFiles.copyReport()}
              tracksShown={trackLook.state.kind !== 'closed'}
              onShowTracks={() => {
                if (shownPath !== null) trackLook.show(loggerRecordings(module.id, shownPath));
              }}
              tracks={trackLookView(trackLook.state, tr)}
            />
          )}
          <DeviceBar
            state={deviceState}
            on={{
              write: () => void drive.write(),
              writeAll: () => fleet.start(),
              writeNotYetWritten: () => fleet.start('notYetWritten'),
              showError: handleShowFirstError,
              reveal: () => void drive.reveal(),
              eject: () => void drive.eject(),
              mount: () => void drive.mount(),
            }}
          />
          <SuccessModal
            open={drive.written}
            onClose={drive.closeWritten}
            returnFocusTo={drive.writeOpener}
            ejecting={drive.ejecting}
            onEject={() => void drive.eject()}
          />
          {offload.dialog && (
            <OffloadDialog
              state={offload.dialog}
              onCancel={offload.cancel}
              onClear={(path) => void offload.clear(path)}
              onClose={offload.close}
              tracksOf={copyLook.state.kind === 'closed' ? null : copyLook.state.key}
              tracks={trackLookView(copyLook.state, tr)}
              onShowTracks={(path) =>
                copyLook.show(copiedRecordings(module.id, offload.dialog!.batchId, path))
              }
            />
          )}
          {fleet.dialog && (
            <FleetWriteDialog
              phase={fleet.dialog.phase}
              rows={fleet.dialog.rows}
              configName={fleet.dialog.configName}
              edited={fleet.dialog.edited}
              returnFocusTo={fleet.dialog.opener}
              onConfirm={() => void fleet.confirm()}
              onClose={fleet.close}
              onEjectAll={() => void fleet.ejectAll()}
            />
          )}
          <HowToApplyModal open={howToOpen} onClose={() => setHowToOpen(false)} />
          <HelpPage open={help.isOpen} profilesFolder={help.profilesFolder} onClose={help.close} />
          <SaveAsModal
            open={saveAs.isOpen}
            existing={profileActions.existingName}
            replaceable={profileActions.replaceable}
            onReplace={(name) => void profileActions.replaceSaveAs(name)}
            onCancel={profileActions.cancelSaveAs}
            onConfirm={(name) => void profileActions.confirmSaveAs(name)}
          />
          <SaveAsModal
            open={profileActions.renaming !== null}
            initialName={profileActions.renaming?.displayName}
            title={texts.renameTitle}
            confirmText={texts.renameConfirm}
            existing={(name) => profileActions.existingName(name, profileActions.renaming?.id)}
            onCancel={profileActions.cancelRename}
            onConfirm={(name) => void profileActions.confirmRename(name)}
          />
          {question.pending && (
            <QuestionDialog
              question={question.pending.question}
              onAnswer={question.pending.answer}
            />
          )}
          <ErrorToast
            message={toast.message}
            kind={toast.kind}
            onClose={toast.close}
            onHold={toast.hold}
          />
        </div>
      </TextsContext.Provider>
    </DeviceContext.Provider>
  );
}

/**
 * The look at the recordings once opened: its chunk's section, its times written as `tr`'s locale
 * writes them, or why the chunk could not load.
 */
function trackLookView(state: TrackLookState, tr: Translator) {
  if (state.kind === 'closed') return null;
  if (state.kind === 'failed') return <p class="tracks-failure">{state.sentence}</p>;
  const { TracksSection } = state.chunk;
  return <TracksSection look={state.look} time={(when) => shownTime(when, tr)} />;
}
