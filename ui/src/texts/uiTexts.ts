// Every user-visible text of the views that is not a settings text. The record is built per host
// system and device: the host-independent texts, then the host's own, then the apply steps, each
// naming the device by the names its descriptor gives. AppShell builds it and provides it to every view.

import type { DeviceNames } from '../model';
import { sentences, type HostOs } from '../records';
import { profileTexts } from './profileTexts';

/** The texts of the window's frame and its device bar, naming `device`. */
export const baseTexts = (device: DeviceNames) =>
  ({
    appTitle: `${device.fullName} Config Toolkit`,
    profiles: 'Profiles',
    builtIn: 'Built-in',
    load: 'Load…',
    save: 'Save',
    saveAs: 'Save As…',
    delete: 'Delete',
    howToApply: 'How to apply',
    connected: `${device.displayName} connected`,
    write: `Write CONFIG.TXT to ${device.displayName}`,
    confirmWriteTitle: 'Write configuration to device?',
    confirmWriteBody: `This will write CONFIG.TXT to the root of ${device.displayName}, replacing any existing CONFIG.TXT.`,
    successTitle: 'Configuration written',
    nextSteps: 'Next steps (required order):',
    eject: `Eject ${device.displayName}`,
    ejectOk: `${device.displayName} ejected. You can now long-press the power button.`,
    validationFailed: 'Fix the highlighted fields before writing.',
    notFound: sentences.driveNotFound({ label: device.volumeLabel }),
    unsaved: 'You have unsaved changes. Save, discard, or cancel?',
    settings: 'Settings',
    record: 'Record',
    schedule: 'Schedule',
    defaultProfile: 'Default',
    cancel: 'Cancel',
    confirm: 'Write',
    close: 'Close',
    discard: 'Discard',
    saveNamePrompt: 'Profile display name',
    writing: 'Writing…',
    multipleDrives: sentences.severalDrivesLabeled({ label: device.volumeLabel }),
    waitingDevice: `Waiting for ${device.displayName}… Plug in the device via USB. The volume label must be ${device.volumeLabel}.`,
    pluggedInNotMounted: `${device.displayName} is plugged in but not mounted.`,
    mount: `Mount ${device.displayName}`,
    /** Names the list of loggers in the device bar while there are several. */
    drivesList: `${device.displayName} drives plugged in`,
    /** Stands for the mount point of a logger in that list that is not mounted. */
    notMounted: 'not mounted',
    /** Follows the device's label while a drive query has gone unanswered for a while. */
    notAnswering: ' is not answering…',
  }) as const;

/**
 * Short guidance beside the controls: the unsaved mark, the save note, why Write is disabled, the Eject
 * button while it runs.
 */
export const guidanceTexts = (device: DeviceNames) =>
  ({
    ejecting: 'Ejecting…',
    mounting: 'Mounting…',
    edited: 'edited',
    profileSaved: 'Profile saved',
    plugInToWrite: `Plug in ${device.displayName} to write`,
    mountToWrite: `Mount ${device.displayName} to write`,
    unplugExtrasToWrite: `Unplug the extra ${device.displayName} drives to write`,
    /**
     * Why the single Write is refused while "Write to all" is offered, and its toast when a press gets
     * through: several loggers are a fleet to write to, not a mistake to undo.
     */
    severalToWrite: `Several ${device.displayName} are connected: use Write to all, or connect one at a time.`,
  }) as const;

/** The write of one configuration to every mounted logger, and what the bar says of it. */
export const fleetTexts = {
  /** The fleet dialog's confirmation. */
  writeToAll: 'Write to all',
  ejectAll: 'Eject all',
  fleetWaiting: 'Waiting',
  fleetReadOnly: 'Read-only: the write to it will fail',
  fleetWritten: 'Written',
  fleetEjected: 'Ejected',
  /** Follows a logger's entry in the bar's list when it holds the form's configuration. */
  writtenMark: ' · written',
} as const;

/** The copy of the loggers' recordings to a folder of this computer, and its report. */
export const offloadTexts = {
  copyRecordings: 'Copy recordings…',
  offloadRunningTitle: 'Copying recordings',
  offloadDoneTitle: 'Recordings copied',
  offloadTotal: 'Total',
  offloadClear: 'Clear the logger after a verified copy',
  offloadClearing: 'Clearing…',
  offloadClearAnswer: 'Clear',
  offloadProgressLabel: 'Copied so far',
} as const;

/** One logger's files and bytes so far: "3 of 12 files, 1.2 MB of 40 MB". */
export function offloadProgressText(
  filesDone: number,
  filesTotal: number,
  bytesDone: number,
  bytesTotal: number,
): string {
  return `${filesDone} of ${filesTotal} files, ${byteSize(bytesDone)} of ${byteSize(bytesTotal)}`;
}

/** The loggers list's offer beside the copy of all: the loggers picked in their rows. */
export function copyPickedRecordings(count: number): string {
  return count === 1 ? 'Copy recordings of 1 logger…' : `Copy recordings of ${count} loggers…`;
}

/** The time a copy still needs, once its pace is known. */
export function offloadTimeLeft(seconds: number | null): string {
  if (seconds === null) return 'Time left: estimating';
  if (seconds < 60) return `About ${seconds} s left`;
  return `About ${Math.ceil(seconds / 60)} min left`;
}

/** A size as people read it, in powers of 1000 as file managers show it. */
export function byteSize(bytes: number): string {
  if (bytes < 1000) return `${bytes} B`;
  const units = ['kB', 'MB', 'GB', 'TB'];
  let value = bytes / 1000;
  let unit = 0;
  while (value >= 1000 && unit < units.length - 1) {
    value /= 1000;
    unit += 1;
  }
  return `${value.toFixed(value < 10 ? 1 : 0)} ${units[unit]}`;
}

/** A logger's part of the report. */
export function offloadVerified(files: number, bytes: number): string {
  return `${files} ${files === 1 ? 'file' : 'files'} verified (${byteSize(bytes)})`;
}
export function offloadFailedCount(files: number): string {
  return `${files} ${files === 1 ? 'file' : 'files'} not copied:`;
}
export function offloadFolderNote(folder: string): string {
  return `Copied to ${folder}`;
}
/** A logger without an identity is named by its mount and the time of the copy. */
export function offloadUnnamedNote(folderName: string): string {
  return `This logger tells no identity, so its folder is named “${folderName}” by its mount and the time.`;
}
export function offloadClearQuestion(loggerName: string, files: number, bytes: number): string {
  return `Remove ${files} verified ${files === 1 ? 'file' : 'files'} (${byteSize(bytes)}) from ${loggerName}? CONFIG.TXT and INFO.TXT stay on the logger.`;
}
export function offloadCleared(files: number): string {
  return `${files} ${files === 1 ? 'file' : 'files'} cleared from the logger.`;
}
export const quitWhileCopying =
  'Recordings are being copied. Quitting now stops the copy; only whole, verified files are kept.';

/** The section that shows what is on the logger's drive, and the Write question's note about it. */
export const driveTexts = (device: DeviceNames) =>
  ({
    onDrive: `On ${device.displayName}`,
    refresh: 'Refresh',
    /** The look at the logger's recordings, opened on request. */
    tracks: 'Tracks',
    showTracks: 'Show tracks',
    readingTracks: 'Reading the recordings…',
    noRecordings: 'No recordings on the logger.',
    differences: 'Differences',
    /** The column of the differences table that names the setting. */
    setting: 'Setting',
    inTheForm: 'In the form',
    sameAsForm: 'Same as the form',
    loadIntoForm: 'Load into the form',
    copy: 'Copy',
    copied: 'Copied',
    /** Names the scrollable text of INFO.TXT for a screen reader. */
    reportLabel: `INFO.TXT on ${device.displayName}`,
    neitherFile: `No CONFIG.TXT or INFO.TXT on ${device.displayName}.`,
    reportDiffers: 'The report differs from the last configuration written to this logger:',
    notAppliedYet: `Not applied yet: unplug ${device.displayName} and long-press power.`,
    replacesWaiting: 'This replaces the configuration waiting on the drive.',
    sameAsWaiting: 'The configuration waiting on the drive is the same as the form.',
    /** The logger holds a CONFIG.TXT other than the last one written to it from this computer. */
    differsFromLastWrite: `The CONFIG.TXT waiting on ${device.displayName} differs from the last one written to this logger.`,
  }) as const;

/** The sentences that name `device` and take the details of the moment. */
export const deviceSentences = (device: DeviceNames) => ({
  /** A configuration on the drive that the logger has not applied yet, and when it was written there. */
  configWaiting(time: string): string {
    return `A configuration is waiting on ${device.displayName}, written ${time}. The logger applies it when you unplug it and long-press power.`;
  },
  /**
   * CONFIG.TXT is gone but INFO.TXT does not show a newer report: the time of the INFO.TXT there is, or
   * null when there is none. Only the logger's LED tells the user more.
   */
  unconfirmedNote(infoTime: string | null): string {
    const info =
      infoTime === null
        ? 'and there is no INFO.TXT'
        : `but INFO.TXT has not changed since ${infoTime}`;
    return `CONFIG.TXT is no longer on ${device.displayName}, ${info}. Blue LED ×3 = success; red = rejected.`;
  },
  /**
   * A logger that tells neither its serial nor its file system UUID: what its files show, and that no
   * receipt can be its own. Receipts know a logger by those two alone; a mount point is taken by whichever
   * logger is plugged in next, so matching by it would claim another logger's write.
   */
  unidentifiedNote(files: { config: boolean; info: boolean }): string {
    const shown = files.config
      ? `A CONFIG.TXT is waiting on ${device.displayName} and not applied yet.`
      : files.info
        ? `${device.displayName} holds no CONFIG.TXT; INFO.TXT is its latest report.`
        : `${device.displayName} holds neither CONFIG.TXT nor INFO.TXT.`;
    return `${shown} It tells neither its serial nor its file system UUID, so which write it holds cannot be told.`;
  },
  /**
   * A write that was under way when the program ended, told at the next start: where it went and what, as
   * far as its marker says.
   */
  cutOffWrite(mountPoint: string | null, profileName: string | null): string {
    const what = profileName === null ? 'A write' : `A write of “${profileName}”`;
    const where =
      mountPoint === null
        ? `the ${device.displayName}`
        : `the ${device.displayName} at ${mountPoint}`;
    return `${what} to ${where} was cut off when the program ended. Check the logger's CONFIG.TXT and write it again.`;
  },
});

/** The heading of the logger's report, with the time INFO.TXT was written. */
export function reportHeading(time: string): string {
  return `The logger's report (INFO.TXT, ${time})`;
}

/** The logger took the newest configuration written to it: its profile's name and when. */
export function appliedNote(profileName: string, time: string): string {
  return `Applied: the logger took “${profileName}” written ${time}.`;
}

/** No receipt names the logger: nothing written from this computer is known to be on it. */
export const noWriteRecorded = 'No write is recorded for this logger.';

/** One setting the report gives another value than the last configuration written. */
export function reportDifference(caption: string, reported: string, written: string): string {
  return `${caption}: ${reported} vs ${written}`;
}

/** One setting a write changes on the drive: its value waiting there, then the form's. */
export function writeChange(caption: string, onDrive: string, inForm: string): string {
  return `${caption}: ${onDrive} → ${inForm}`;
}

/** The toast when a write succeeded and only its record failed: the write stands. */
export function receiptNotSaved(sentence: string): string {
  return `The configuration was written, but the record of it could not be saved: ${sentence}`;
}

/** Why Write is disabled while settings have errors: how many, and where the first one is. */
export function fixSettingsToWrite(count: number, firstCaption: string): string {
  return count === 1
    ? `Fix 1 setting to write: ${firstCaption}`
    : `Fix ${count} settings to write, starting with ${firstCaption}`;
}

/** The device bar's offer while several loggers are mounted. */
export function writeToAllLoggers(count: number): string {
  return `Write to all ${count} loggers`;
}

/** The device bar's second offer once some of the mounted loggers hold the form's configuration. */
export function writeNotYetWritten(count: number): string {
  return `Write to the ${count} not yet written`;
}

/** The device bar's status while several loggers are plugged in and "Write to all" is offered. */
export function loggersConnected(count: number): string {
  return `${count} loggers connected.`;
}

/**
 * The fleet dialog's heading before it starts and while it runs. Skipping the loggers already written
 * can leave a single one to write.
 */
export function fleetAskTitle(count: number): string {
  return count === 1 ? 'Write to 1 logger?' : `Write to all ${count} loggers?`;
}

export function fleetRunningTitle(count: number): string {
  return count === 1 ? 'Writing to 1 logger…' : `Writing to ${count} loggers…`;
}

/** The fleet dialog's heading once every logger has had its turn. */
export function fleetDoneTitle(written: number, total: number): string {
  if (total === 1) return written === 1 ? 'Written to 1 logger' : 'Written to 0 of 1 logger';
  return written === total
    ? `Written to all ${total} loggers`
    : `Written to ${written} of ${total} loggers`;
}

/**
 * What the fleet dialog writes: the configuration by its profile's name, marked when the form holds
 * edits not saved in that profile, since those go to the loggers too.
 */
export function fleetLead(configName: string, edited: boolean): string {
  const name = `“${configName}”${edited ? ' (edited)' : ''}`;
  return `CONFIG.TXT with ${name} goes to the root of each logger below, replacing any CONFIG.TXT there.`;
}

/** A logger whose write failed, with the native side's sentence about it. */
export function fleetFailed(sentence: string): string {
  return `Failed: ${sentence}`;
}

/** How many of the loggers plugged in hold the form's configuration. */
export function fleetCount(written: number, total: number): string {
  return `${written} of ${total} written`;
}

/** One logger in the device bar's list: where it is mounted, then its drive name and serial if known. */
export function driveListEntry(
  place: string,
  driveName: string | null,
  serial: string | null,
): string {
  return [place, driveName, serial === null ? null : `serial ${serial}`]
    .filter((part) => part !== null && part !== '')
    .join(' · ');
}

/**
 * The note below the profile list about files the listing had to leave out: with no valid UTF-8 name,
 * no id could name the file, so the user can only see it again by renaming it.
 */
export function unlistedProfilesNote(count: number, folder: string): string {
  return count === 1
    ? `1 file in the profile folder is not listed: its name is not valid UTF-8. Rename it in ${folder} to see it here.`
    : `${count} files in the profile folder are not listed: their names are not valid UTF-8. Rename them in ${folder} to see them here.`;
}

/**
 * The note below the profile list when the listing failed: only Default is left in the list, and
 * without a word the user would take the profiles for lost. The sentence is the native side's, which
 * names the folder.
 */
export function profilesNotListedNote(sentence: string): string {
  return `The profiles could not be listed: ${sentence}`;
}

/** The history of writes: the view switch of the top bar, the view, its filters and its controls. */
export const historyTexts = {
  history: 'History',
  /** The view switch: the form and its profiles, or the history. */
  viewSwitch: 'View',
  settingsView: 'Settings',
  onlyConnectedLogger: 'Only the connected logger',
  showText: 'Show text',
  exportCsv: 'Export CSV…',
  exportTexts: 'Export texts…',
  noWritesYet: 'No configuration has been written yet.',
  noMatchingWrites: 'No write matches the filters.',
  showMore: 'Show more',
  /** The columns; the logger, tag, profile and day name their filters too. */
  timeColumn: 'Time',
  loggerColumn: 'Logger',
  tagColumn: 'Tag',
  profileColumn: 'Profile',
  outcomeColumn: 'Outcome',
  takenColumn: 'Taken by the logger',
  textColumn: 'Text',
  dayFilter: 'Day',
  /** The first entry of each filter. */
  allLoggers: 'All loggers',
  allTags: 'All tags',
  allProfiles: 'All profiles',
  allDays: 'All days',
  /** The tag filter's entry for the writes to loggers without a tag. */
  noTag: 'No tag',
  /** A row's outcome. */
  written: 'Written',
  failed: 'Failed',
  /**
   * Whether the logger took the write, known only while it is plugged in and its files have been read:
   * INFO.TXT came after the write, or the text still waits as CONFIG.TXT.
   */
  taken: 'Yes',
  notTakenYet: 'Not yet',
} as const;

/** A logger's state in its row and in the command line's status; `time` writes a receipt's time. */
export function loggerStateText(
  state:
    | { kind: 'notMounted' | 'ready' | 'readOnly' | 'writing' | 'differs' }
    | { kind: 'written' | 'applied'; profileName: string; writtenAt: string }
    | { kind: 'failed'; sentence: string },
  time: (iso: string) => string,
): string {
  switch (state.kind) {
    case 'notMounted':
      return 'Not mounted';
    case 'ready':
      return 'Ready';
    case 'readOnly':
      return 'Read-only';
    case 'writing':
      return 'Writing…';
    case 'differs':
      return 'A configuration is waiting that differs from the form';
    case 'written':
      return `Written: “${state.profileName}”, ${time(state.writtenAt)}`;
    case 'applied':
      return `Applied: “${state.profileName}”, written ${time(state.writtenAt)}`;
    case 'failed':
      return `Failed: ${state.sentence}`;
  }
}

/** The loggers list: one row per logger plugged in, with what can be done to it. */
export const loggerListTexts = {
  heading: 'Loggers',
  showFiles: 'Show files',
  mount: 'Mount',
  write: 'Write',
  eject: 'Eject',
  reveal: 'Reveal',
  holdsForm: 'Holds the form’s configuration',
  tag: 'Tag',
  noTag: 'No tag',
  addTag: 'Add a tag',
  untaggable:
    'This logger tells neither its serial nor its file system UUID, so a tag could not find it again.',
} as const;

/** The accessible name of a logger's tag field. */
export function tagFieldLabel(loggerName: string): string {
  return `Tag of ${loggerName}`;
}

/** A logger as the section of its files names it: its name, and its tag where it has one. */
export function loggerLabel(name: string, tag: string | null): string {
  return tag ? `${name} · ${tag}` : name;
}

/** The accessible name of a row's button, which names its logger: "Write: Volume 1A2B-3C4D". */
export function loggerActionLabel(action: string, loggerName: string): string {
  return `${action}: ${loggerName}`;
}

/** The words of a logger's name (app/loggerNames.ts picks which one fits). */
export const loggerNameTexts = {
  bySerial: (driveName: string | null, serial: string) =>
    driveName === null ? `Serial ${serial}` : `${driveName}, serial ${serial}`,
  byVolume: (driveName: string | null, uuid: string) =>
    driveName === null ? `Volume ${uuid}` : `${driveName}, volume ${uuid}`,
  byPlace: (mountPoint: string) => `${mountPoint} (no identity of its own)`,
  unnamed: 'Logger not identified',
} as const;

/** The note under the history when the native side could not read some of its stored lines. */
export function skippedLinesNote(count: number): string {
  return count === 1
    ? '1 line of the history could not be read and was skipped.'
    : `${count} lines of the history could not be read and were skipped.`;
}

/**
 * The note in the history after its export; with the count when the filters showed fewer writes than
 * were listed, since only those were written.
 */
export function historyExported(path: string, written?: { count: number; of: number }): string {
  if (written === undefined || written.count === written.of) return `History exported to ${path}.`;
  const writes = written.of === 1 ? 'write' : 'writes';
  return `History exported to ${path}: the ${written.count} of ${written.of} ${writes} that the filters show.`;
}

/** The day filter's entry for the page's today. */
export function todayEntry(day: string): string {
  return `Today, ${day}`;
}

/** The note below the rows when the list shows only the first of those the filters let through. */
export function shownRowsNote(shown: number, of: number): string {
  return `The first ${shown} of ${of} writes are shown.`;
}

/** Why a write in the history failed: the sentence the user was told then. */
export function failedWriteNote(sentence: string): string {
  return `The write failed: ${sentence}`;
}

/** The label of a receipt's text, which a keyboard scrolls once it has the focus. */
export function receiptTextLabel(time: string): string {
  return `CONFIG.TXT written ${time}`;
}

/** What the page says before a write or a save it refuses, and around the write's next steps. */
export const writeGuardTexts = (device: DeviceNames) =>
  ({
    /** Why Write is disabled while the one logger is read-only. */
    readOnlyToWrite: `${device.displayName} is read-only. Check the drive's lock switch, or mount it writable.`,
    /** Save and Save As… with settings in error; Write keeps `validationFailed`. */
    saveValidationFailed: 'Fix the highlighted fields before saving.',
    /** Above the write's next steps where the dialog offers Eject: which comes first. */
    ejectFirst: `Eject ${device.displayName} first, then unplug it.`,
  }) as const;

/** The question when Quit or Close comes while CONFIG.TXT is being written, and its answers. */
export const quitTexts = (device: DeviceNames) =>
  ({
    quitWhileWriting: `CONFIG.TXT is being written to the ${device.displayName}. Quit anyway?`,
    wait: 'Wait',
    quitAnyway: 'Quit anyway',
  }) as const;

/** The toast of a failed single Write, with the native side's sentence. */
export function writeFailed(sentence: string): string {
  return `CONFIG.TXT was not written: ${sentence}`;
}

interface HostText {
  /** The Reveal button. A failed eject needs no text here: the native side's sentence names the tool. */
  reveal: string;
}

/** Each host's texts; none names the device. */
const hostTexts: Readonly<Record<HostOs, HostText>> = {
  macos: { reveal: 'Reveal in Finder' },
  other: { reveal: 'Reveal in file manager' },
};

/** The numbered list of the how-to-apply dialog. */
export function aboutApply(device: DeviceNames): readonly string[] {
  return [
    `Plug in ${device.displayName} so it mounts as a drive with volume label ${device.volumeLabel}.`,
    `Edit settings and click ${baseTexts(device).write}.`,
    'Unplug USB (required).',
    'Long-press power. Blue LED ×3 = success; red = rejected.',
  ];
}

/** The numbered list of the write-success dialog, the same for every host. */
export const nextStepsList: readonly string[] = [
  'Unplug USB — do not power on while the drive is still connected to the computer.',
  'Long-press the power button on the device.',
  'Blue LED blinks 3× = success; red = rejected.',
  'On success the device deletes CONFIG.TXT and creates INFO.TXT.',
];

/** The texts of one group, each a plain string: a test may give any of them another text. */
type Strings<Texts> = { readonly [K in keyof Texts]: string };

export type UiTexts = Strings<ReturnType<typeof baseTexts>> &
  Strings<ReturnType<typeof guidanceTexts>> &
  Strings<typeof fleetTexts> &
  Strings<typeof offloadTexts> &
  Strings<ReturnType<typeof driveTexts>> &
  Strings<typeof historyTexts> &
  Strings<ReturnType<typeof writeGuardTexts>> &
  Strings<ReturnType<typeof quitTexts>> &
  Strings<typeof profileTexts> &
  Readonly<HostText> &
  ReturnType<typeof deviceSentences> & {
    readonly aboutApply: readonly string[];
  };

function isHostOs(hosts: Readonly<Record<HostOs, HostText>>, host: string): host is HostOs {
  return Object.prototype.hasOwnProperty.call(hosts, host);
}

/**
 * The texts for a host key and the device the window configures; a key the page does not know gets the
 * texts of "other".
 */
export function uiTextsFor(host: string, device: DeviceNames): UiTexts {
  const own = isHostOs(hostTexts, host) ? hostTexts[host] : hostTexts.other;
  return {
    ...baseTexts(device),
    ...guidanceTexts(device),
    ...fleetTexts,
    ...offloadTexts,
    ...driveTexts(device),
    ...historyTexts,
    ...writeGuardTexts(device),
    ...quitTexts(device),
    ...profileTexts,
    ...own,
    ...deviceSentences(device),
    aboutApply: aboutApply(device),
  };
}
