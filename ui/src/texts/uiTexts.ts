// Every user-visible text of the views that is not a settings text. The record is built per host
// system and device: the host-independent texts, then the host's own, then the apply steps, each
// naming the device by the names its descriptor gives. AppShell builds it and provides it to every view.

import type { DeviceNames } from '../model';
import { sentences, type HostOs } from '../records';
import { english, type Translator } from '../i18n/translator';
import { message } from '../i18n/message';
import { profileTexts } from './profileTexts';

/** The texts of the window's frame and its device bar, naming `device`. */
export const baseTexts = (device: DeviceNames, tr: Translator = english) =>
  ({
    appTitle: tr.t('{fullName} Config Toolkit', { fullName: device.fullName }),
    profiles: tr.t('Profiles'),
    builtIn: tr.t('Built-in'),
    load: tr.t('Load…'),
    save: tr.t('Save'),
    saveAs: tr.t('Save As…'),
    delete: tr.t('Delete'),
    howToApply: tr.t('How to apply'),
    connected: tr.t('{name} connected', { name: device.displayName }),
    write: tr.t('Write CONFIG.TXT to {name}', { name: device.displayName }),
    confirmWriteTitle: tr.t('Write configuration to device?'),
    confirmWriteBody: tr.t(
      'This will write CONFIG.TXT to the root of {name}, replacing any existing CONFIG.TXT.',
      { name: device.displayName },
    ),
    successTitle: tr.t('Configuration written'),
    nextSteps: tr.t('Next steps (required order):'),
    eject: tr.t('Eject {name}', { name: device.displayName }),
    ejectOk: tr.t('{name} ejected. You can now long-press the power button.', {
      name: device.displayName,
    }),
    validationFailed: tr.t('Fix the highlighted fields before writing.'),
    notFound: sentences.driveNotFound({ label: device.volumeLabel }),
    unsaved: tr.t('You have unsaved changes. Save, discard, or cancel?'),
    settings: tr.t('Settings'),
    record: tr.t('Record'),
    schedule: tr.t('Schedule'),
    defaultProfile: tr.t('Default'),
    cancel: tr.t('Cancel'),
    confirm: tr.t('Write'),
    close: tr.t('Close'),
    discard: tr.t('Discard'),
    saveNamePrompt: tr.t('Profile display name'),
    writing: tr.t('Writing…'),
    multipleDrives: sentences.severalDrivesLabeled({ label: device.volumeLabel }),
    waitingDevice: tr.t(
      'Waiting for {name}… Plug in the device via USB. The volume label must be {label}.',
      { name: device.displayName, label: device.volumeLabel },
    ),
    pluggedInNotMounted: tr.t('{name} is plugged in but not mounted.', {
      name: device.displayName,
    }),
    mount: tr.t('Mount {name}', { name: device.displayName }),
    /** Names the list of loggers in the device bar while there are several. */
    drivesList: tr.t('{name} drives plugged in', { name: device.displayName }),
    /** Stands for the mount point of a logger in that list that is not mounted. */
    notMounted: tr.t('not mounted'),
    /** The bar's status while a drive query has gone unanswered for a while. */
    notAnswering: tr.t('{label} is not answering…', { label: device.volumeLabel }),
  }) as const;

/**
 * Short guidance beside the controls: the unsaved mark, the save note, why Write is disabled, the Eject
 * button while it runs.
 */
export const guidanceTexts = (device: DeviceNames, tr: Translator = english) =>
  ({
    ejecting: tr.t('Ejecting…'),
    mounting: tr.t('Mounting…'),
    edited: tr.t('edited'),
    profileSaved: tr.t('Profile saved'),
    plugInToWrite: tr.t('Plug in {name} to write', { name: device.displayName }),
    mountToWrite: tr.t('Mount {name} to write', { name: device.displayName }),
    unplugExtrasToWrite: tr.t('Unplug the extra {name} drives to write', {
      name: device.displayName,
    }),
    /**
     * Why the single Write is refused while "Write to all" is offered, and its toast when a press gets
     * through: several loggers are a fleet to write to, not a mistake to undo.
     */
    severalToWrite: tr.t(
      'Several {name} are connected: use Write to all, or connect one at a time.',
      { name: device.displayName },
    ),
  }) as const;

/** The write of one configuration to every mounted logger, and what the bar says of it. */
export const fleetTexts = {
  /** The fleet dialog's confirmation. */
  writeToAll: message('Write to all'),
  ejectAll: message('Eject all'),
  fleetWaiting: message('Waiting'),
  fleetReadOnly: message('Read-only: the write to it will fail'),
  fleetWritten: message('Written'),
  fleetEjected: message('Ejected'),
  /** Follows a logger's entry in the bar's list when it holds the form's configuration. */
  writtenMark: message(' · written'),
} as const;

/** The copy of the loggers' recordings to a folder of this computer, and its report. */
export const offloadTexts = {
  copyRecordings: message('Copy recordings…'),
  offloadRunningTitle: message('Copying recordings'),
  offloadDoneTitle: message('Recordings copied'),
  offloadTotal: message('Total'),
  offloadClear: message('Clear the logger after a verified copy'),
  offloadClearing: message('Clearing…'),
  offloadClearAnswer: message('Clear'),
} as const;

/** Names one logger's progress bar for a screen reader. */
export function offloadLoggerProgressLabel(loggerName: string, tr: Translator = english): string {
  return tr.t('Copied so far: {logger}', { logger: loggerName });
}

/** One logger's files and bytes so far: "3 of 12 files, 1.2 MB of 40 MB". */
export function offloadProgressText(
  filesDone: number,
  filesTotal: number,
  bytesDone: number,
  bytesTotal: number,
  tr: Translator = english,
): string {
  // Translators: {done} and {total} are sizes such as "1.2 MB".
  return tr.t(
    '{filesTotal, plural, other {{filesDone} of {filesTotal} files, {done} of {total}}}',
    {
      filesDone,
      filesTotal,
      done: byteSize(bytesDone, tr),
      total: byteSize(bytesTotal, tr),
    },
  );
}

/** The loggers list's offer beside the copy of all: the loggers picked in their rows. */
export function copyPickedRecordings(count: number, tr: Translator = english): string {
  return tr.t(
    '{count, plural, one {Copy recordings of {count} logger…} other {Copy recordings of {count} loggers…}}',
    { count },
  );
}

/** The time a copy still needs, once its pace is known. */
export function offloadTimeLeft(seconds: number | null, tr: Translator = english): string {
  if (seconds === null) return tr.t('Time left: estimating');
  if (seconds < 60) {
    // Translators: "s" is the abbreviation of seconds.
    return tr.t('{seconds, plural, other {About {seconds} s left}}', { seconds });
  }
  // Translators: "min" is the abbreviation of minutes.
  return tr.t('{minutes, plural, other {About {minutes} min left}}', {
    minutes: Math.ceil(seconds / 60),
  });
}

/** `text`, a number as `toFixed` writes it, with the decimal sign of `locale`. */
function localDecimal(text: string, locale: string): string {
  const sign =
    new Intl.NumberFormat(locale).formatToParts(1.5).find((part) => part.type === 'decimal')
      ?.value ?? '.';
  return sign === '.' ? text : text.replace('.', sign);
}

/** A size as people read it, in powers of 1000 as file managers show it. */
export function byteSize(bytes: number, tr: Translator = english): string {
  if (bytes < 1000) {
    // Translators: a size in bytes; {value} is a number.
    return tr.t('{value} B', { value: bytes });
  }
  let value = bytes / 1000;
  let unit = 0;
  while (value >= 1000 && unit < 3) {
    value /= 1000;
    unit += 1;
  }
  const shown = localDecimal(value.toFixed(value < 10 ? 1 : 0), tr.locale);
  // Sizes in powers of 1000, as file managers show them.
  switch (unit) {
    case 0:
      // Translators: kilobytes (1000 bytes); {value} is a number.
      return tr.t('{value} kB', { value: shown });
    case 1:
      // Translators: megabytes (1000 kB); {value} is a number.
      return tr.t('{value} MB', { value: shown });
    case 2:
      // Translators: gigabytes (1000 MB); {value} is a number.
      return tr.t('{value} GB', { value: shown });
    default:
      // Translators: terabytes (1000 GB); {value} is a number.
      return tr.t('{value} TB', { value: shown });
  }
}

/** A logger's part of the report. */
export function offloadVerified(files: number, bytes: number, tr: Translator = english): string {
  // Translators: {size} is a size such as "1.2 MB".
  return tr.t('{count, plural, one {{count} file} other {{count} files}} verified ({size})', {
    count: files,
    size: byteSize(bytes, tr),
  });
}
export function offloadFailedCount(files: number, tr: Translator = english): string {
  return tr.t('{count, plural, one {{count} file} other {{count} files}} not copied:', {
    count: files,
  });
}
export function offloadFolderNote(folder: string, tr: Translator = english): string {
  // Translators: {folder} is a folder's path.
  return tr.t('Copied to {folder}', { folder });
}
/** A logger without an identity is named by its mount and the time of the copy. */
export function offloadUnnamedNote(folderName: string, tr: Translator = english): string {
  return tr.t(
    'This logger tells no identity, so its folder is named “{folder}” by its mount and the time.',
    { folder: folderName },
  );
}
export function offloadClearQuestion(
  loggerName: string,
  files: number,
  bytes: number,
  tr: Translator = english,
): string {
  // Translators: {size} is a size such as "1.2 MB"; {logger} is the logger's name.
  return tr.t(
    '{count, plural, one {Remove {count} verified file ({size}) from {logger}? CONFIG.TXT and INFO.TXT stay on the logger.} other {Remove {count} verified files ({size}) from {logger}? CONFIG.TXT and INFO.TXT stay on the logger.}}',
    { count: files, size: byteSize(bytes, tr), logger: loggerName },
  );
}
export function offloadCleared(files: number, tr: Translator = english): string {
  return tr.t(
    '{count, plural, one {{count} file} other {{count} files}} cleared from the logger.',
    {
      count: files,
    },
  );
}
export const quitWhileCopying = message(
  'Recordings are being copied. Quitting now stops the copy; only whole, verified files are kept.',
);

/** The section that shows what is on the logger's drive, and the Write question's note about it. */
export const driveTexts = (device: DeviceNames, tr: Translator = english) =>
  ({
    onDrive: tr.t('On {name}', { name: device.displayName }),
    refresh: tr.t('Refresh'),
    /** The look at the logger's recordings, opened on request. */
    tracks: tr.t('Tracks'),
    showTracks: tr.t('Show tracks'),
    readingTracks: tr.t('Reading the recordings…'),
    noRecordings: tr.t('No recordings on the logger.'),
    differences: tr.t('Differences'),
    /** The column of the differences table that names the setting. */
    setting: tr.t('Setting'),
    inTheForm: tr.t('In the form'),
    sameAsForm: tr.t('Same as the form'),
    loadIntoForm: tr.t('Load into the form'),
    copy: tr.t('Copy'),
    copied: tr.t('Copied'),
    /** Names the scrollable text of INFO.TXT for a screen reader. */
    reportLabel: tr.t('INFO.TXT on {name}', { name: device.displayName }),
    neitherFile: tr.t('No CONFIG.TXT or INFO.TXT on {name}.', { name: device.displayName }),
    reportDiffers: tr.t('The report differs from the last configuration written to this logger:'),
    notAppliedYet: tr.t('Not applied yet: unplug {name} and long-press power.', {
      name: device.displayName,
    }),
    replacesWaiting: tr.t('This replaces the configuration waiting on the drive.'),
    sameAsWaiting: tr.t('The configuration waiting on the drive is the same as the form.'),
    /** The logger holds a CONFIG.TXT other than the last one written to it from this computer. */
    differsFromLastWrite: tr.t(
      'The CONFIG.TXT waiting on {name} differs from the last one written to this logger.',
      { name: device.displayName },
    ),
  }) as const;

/** The sentences that name `device` and take the details of the moment. */
export const deviceSentences = (device: DeviceNames, tr: Translator = english) => ({
  /** The one logger mounted, and where. */
  connectedAt(path: string): string {
    return tr.t('{name} connected ({path})', { name: device.displayName, path });
  },
  /** A configuration on the drive that the logger has not applied yet, and when it was written there. */
  configWaiting(time: string): string {
    // Translators: {time} is a date and time.
    return tr.t(
      'A configuration is waiting on {name}, written {time}. The logger applies it when you unplug it and long-press power.',
      { name: device.displayName, time },
    );
  },
  /**
   * CONFIG.TXT is gone but INFO.TXT does not show a newer report: the time of the INFO.TXT there is, or
   * null when there is none. Only the logger's LED tells the user more.
   */
  unconfirmedNote(infoTime: string | null): string {
    const name = device.displayName;
    if (infoTime === null) {
      return tr.t(
        'CONFIG.TXT is no longer on {name}, and there is no INFO.TXT. Blue LED ×3 = success; red = rejected.',
        { name },
      );
    }
    // Translators: {time} is a date and time.
    return tr.t(
      'CONFIG.TXT is no longer on {name}, but INFO.TXT has not changed since {time}. Blue LED ×3 = success; red = rejected.',
      { name, time: infoTime },
    );
  },
  /**
   * A logger that tells neither its serial nor its file system UUID: what its files show, and that no
   * receipt can be its own. Receipts know a logger by those two alone; a mount point is taken by whichever
   * logger is plugged in next, so matching by it would claim another logger's write.
   */
  unidentifiedNote(files: { config: boolean; info: boolean }): string {
    const name = device.displayName;
    if (files.config) {
      return tr.t(
        'A CONFIG.TXT is waiting on {name} and not applied yet. It tells neither its serial nor its file system UUID, so which write it holds cannot be told.',
        { name },
      );
    }
    if (files.info) {
      return tr.t(
        '{name} holds no CONFIG.TXT; INFO.TXT is its latest report. It tells neither its serial nor its file system UUID, so which write it holds cannot be told.',
        { name },
      );
    }
    return tr.t(
      '{name} holds neither CONFIG.TXT nor INFO.TXT. It tells neither its serial nor its file system UUID, so which write it holds cannot be told.',
      { name },
    );
  },
  /**
   * A write that was under way when the program ended, told at the next start: where it went and what, as
   * far as its marker says.
   */
  cutOffWrite(mountPoint: string | null, profileName: string | null): string {
    const name = device.displayName;
    if (profileName === null && mountPoint === null) {
      return tr.t(
        "A write to the {name} was cut off when the program ended. Check the logger's CONFIG.TXT and write it again.",
        { name },
      );
    }
    if (profileName === null) {
      // Translators: {mountPoint} is the path where the logger was mounted.
      return tr.t(
        "A write to the {name} at {mountPoint} was cut off when the program ended. Check the logger's CONFIG.TXT and write it again.",
        { name, mountPoint: mountPoint ?? '' },
      );
    }
    if (mountPoint === null) {
      // Translators: {profile} is a profile's name.
      return tr.t(
        "A write of “{profile}” to the {name} was cut off when the program ended. Check the logger's CONFIG.TXT and write it again.",
        { name, profile: profileName },
      );
    }
    // Translators: {profile} is a profile's name, {mountPoint} the path where the logger was mounted.
    return tr.t(
      "A write of “{profile}” to the {name} at {mountPoint} was cut off when the program ended. Check the logger's CONFIG.TXT and write it again.",
      { name, profile: profileName, mountPoint },
    );
  },
  /** The logger took the newest configuration written to it: its profile's name and when. */
  appliedNote(profileName: string, time: string): string {
    return appliedNote(profileName, time, tr);
  },
});

/** The heading of the logger's report, with the time INFO.TXT was written. */
export function reportHeading(time: string, tr: Translator = english): string {
  // Translators: {time} is a date and time.
  return tr.t("The logger's report (INFO.TXT, {time})", { time });
}

/** The logger took the newest configuration written to it: its profile's name and when. */
export function appliedNote(profileName: string, time: string, tr: Translator = english): string {
  // Translators: {profile} is a profile's name, {time} a date and time.
  return tr.t('Applied: the logger took “{profile}” written {time}.', {
    profile: profileName,
    time,
  });
}

/** No receipt names the logger: nothing written from this computer is known to be on it. */
export const noWriteRecorded = message('No write is recorded for this logger.');

/** One setting the report gives another value than the last configuration written. */
export function reportDifference(
  caption: string,
  reported: string,
  written: string,
  tr: Translator = english,
): string {
  // Translators: {setting} is a setting's caption; {reported} the value INFO.TXT gives, {written}
  // the value last written.
  return tr.t('{setting}: {reported} vs {written}', { setting: caption, reported, written });
}

/** One setting a write changes on the drive: its value waiting there, then the form's. */
export function writeChange(
  caption: string,
  onDrive: string,
  inForm: string,
  tr: Translator = english,
): string {
  // Translators: {setting} is a setting's caption; the value on the logger, then the form's.
  return tr.t('{setting}: {onDrive} → {inForm}', { setting: caption, onDrive, inForm });
}

/** The toast when a write succeeded and only its record failed: the write stands. */
export function receiptNotSaved(sentence: string, tr: Translator = english): string {
  // Translators: {sentence} is the reason, one sentence.
  return tr.t(
    'The configuration was written, but the record of it could not be saved: {sentence}',
    { sentence },
  );
}

/** Why Write is disabled while settings have errors: how many, and where the first one is. */
export function fixSettingsToWrite(
  count: number,
  firstCaption: string,
  tr: Translator = english,
): string {
  // Translators: {first} is the caption of the first setting in error, as the form shows it.
  return tr.t(
    '{count, plural, one {Fix {count} setting to write: {first}} other {Fix {count} settings to write, starting with {first}}}',
    { count, first: firstCaption },
  );
}

/** The device bar's offer while several loggers are mounted. */
export function writeToAllLoggers(count: number, tr: Translator = english): string {
  // Translators: only shown for two loggers or more.
  return tr.t('{count, plural, other {Write to all {count} loggers}}', { count });
}

/** The device bar's second offer once some of the mounted loggers hold the form's configuration. */
export function writeNotYetWritten(count: number, tr: Translator = english): string {
  return tr.t('{count, plural, other {Write to the {count} not yet written}}', { count });
}

/** The device bar's status while several loggers are plugged in and "Write to all" is offered. */
export function loggersConnected(count: number, tr: Translator = english): string {
  // Translators: only shown for two loggers or more.
  return tr.t('{count, plural, other {{count} loggers connected.}}', { count });
}

/**
 * The fleet dialog's heading before it starts and while it runs. Skipping the loggers already written
 * can leave a single one to write.
 */
export function fleetAskTitle(count: number, tr: Translator = english): string {
  return tr.t(
    '{count, plural, one {Write to {count} logger?} other {Write to all {count} loggers?}}',
    {
      count,
    },
  );
}

export function fleetRunningTitle(count: number, tr: Translator = english): string {
  return tr.t(
    '{count, plural, one {Writing to {count} logger…} other {Writing to {count} loggers…}}',
    {
      count,
    },
  );
}

/** The fleet dialog's heading once every logger has had its turn. */
export function fleetDoneTitle(written: number, total: number, tr: Translator = english): string {
  if (written === total) {
    return tr.t(
      '{total, plural, one {Written to {total} logger} other {Written to all {total} loggers}}',
      {
        total,
      },
    );
  }
  return tr.t(
    '{total, plural, one {Written to {written} of {total} logger} other {Written to {written} of {total} loggers}}',
    {
      written,
      total,
    },
  );
}

/**
 * What the fleet dialog writes: the configuration by its profile's name, marked when the form holds
 * edits not saved in that profile, since those go to the loggers too.
 */
export function fleetLead(configName: string, edited: boolean, tr: Translator = english): string {
  if (edited) {
    // Translators: {name} is a profile's name.
    return tr.t(
      'CONFIG.TXT with “{name}” (edited) goes to the root of each logger below, replacing any CONFIG.TXT there.',
      { name: configName },
    );
  }
  // Translators: {name} is a profile's name.
  return tr.t(
    'CONFIG.TXT with “{name}” goes to the root of each logger below, replacing any CONFIG.TXT there.',
    { name: configName },
  );
}

/** A logger whose write failed, with the native side's sentence about it. */
export function fleetFailed(sentence: string, tr: Translator = english): string {
  // Translators: {sentence} is the reason, one sentence.
  return tr.t('Failed: {sentence}', { sentence });
}

/** How many of the loggers plugged in hold the form's configuration. */
export function fleetCount(written: number, total: number, tr: Translator = english): string {
  return tr.t('{written} of {total} written', { written, total });
}

/** One logger in the device bar's list: where it is mounted, then its drive name and serial if known. */
export function driveListEntry(
  place: string,
  driveName: string | null,
  serial: string | null,
  tr: Translator = english,
): string {
  // Translators: a part of a logger's entry in a list, after its mount point and drive name.
  return [place, driveName, serial === null ? null : tr.t('serial {serial}', { serial })]
    .filter((part) => part !== null && part !== '')
    .join(' · ');
}

/**
 * The note below the profile list about files the listing had to leave out: with no valid UTF-8 name,
 * no id could name the file, so the user can only see it again by renaming it.
 */
export function unlistedProfilesNote(
  count: number,
  folder: string,
  tr: Translator = english,
): string {
  // Translators: {folder} is the profile folder's path.
  return tr.t(
    '{count, plural, one {{count} file in the profile folder is not listed: its name is not valid UTF-8. Rename it in {folder} to see it here.} other {{count} files in the profile folder are not listed: their names are not valid UTF-8. Rename them in {folder} to see them here.}}',
    { count, folder },
  );
}

/**
 * The note below the profile list when the listing failed: only Default is left in the list, and
 * without a word the user would take the profiles for lost. The sentence is the native side's, which
 * names the folder.
 */
export function profilesNotListedNote(sentence: string, tr: Translator = english): string {
  // Translators: {sentence} is the reason, one sentence that names the folder.
  return tr.t('The profiles could not be listed: {sentence}', { sentence });
}

/** The history of writes: the view switch of the top bar, the view, its filters and its controls. */
export const historyTexts = {
  history: message('History'),
  /** The view switch: the form and its profiles, or the history. */
  viewSwitch: message('View'),
  settingsView: message('Settings'),
  onlyConnectedLogger: message('Only the connected logger'),
  showText: message('Show text'),
  exportCsv: message('Export CSV…'),
  exportTexts: message('Export texts…'),
  noWritesYet: message('No configuration has been written yet.'),
  noMatchingWrites: message('No write matches the filters.'),
  showMore: message('Show more'),
  /** The columns; the logger, tag, profile and day name their filters too. */
  timeColumn: message('Time'),
  loggerColumn: message('Logger'),
  tagColumn: message('Tag'),
  profileColumn: message('Profile'),
  outcomeColumn: message('Outcome'),
  takenColumn: message('Taken by the logger'),
  textColumn: message('Text'),
  dayFilter: message('Day'),
  /** The first entry of each filter. */
  allLoggers: message('All loggers'),
  allTags: message('All tags'),
  allProfiles: message('All profiles'),
  allDays: message('All days'),
  /** The tag filter's entry for the writes to loggers without a tag. */
  noTag: message('No tag'),
  /** A row's outcome. */
  written: message('Written'),
  failed: message('Failed'),
  /**
   * Whether the logger took the write, known only while it is plugged in and its files have been read:
   * INFO.TXT came after the write, or the text still waits as CONFIG.TXT.
   */
  taken: message('Yes'),
  notTakenYet: message('Not yet'),
} as const;

/**
 * A logger's state in its row and in the command line's status, said by `tr`; `time` writes a
 * receipt's time.
 */
export function loggerStateText(
  state:
    | { kind: 'notMounted' | 'ready' | 'readOnly' | 'writing' | 'differs' }
    | { kind: 'written' | 'applied'; profileName: string; writtenAt: string }
    | { kind: 'failed'; sentence: string },
  time: (iso: string) => string,
  tr: Translator = english,
): string {
  switch (state.kind) {
    case 'notMounted':
      return tr.t('Not mounted');
    case 'ready':
      return tr.t('Ready');
    case 'readOnly':
      return tr.t('Read-only');
    case 'writing':
      return tr.t('Writing…');
    case 'differs':
      return tr.t('A configuration is waiting that differs from the form');
    case 'written':
      // Translators: {profile} is a profile's name, {time} a date and time.
      return tr.t('Written: “{profile}”, {time}', {
        profile: state.profileName,
        time: time(state.writtenAt),
      });
    case 'applied':
      // Translators: {profile} is a profile's name, {time} a date and time.
      return tr.t('Applied: “{profile}”, written {time}', {
        profile: state.profileName,
        time: time(state.writtenAt),
      });
    case 'failed':
      // Translators: {sentence} is the reason, one sentence.
      return tr.t('Failed: {sentence}', { sentence: state.sentence });
  }
}

/** The loggers list: one row per logger plugged in, with what can be done to it. */
export const loggerListTexts = {
  heading: message('Loggers'),
  showFiles: message('Show files'),
  mount: message('Mount'),
  write: message('Write'),
  eject: message('Eject'),
  reveal: message('Reveal'),
  holdsForm: message('Holds the form’s configuration'),
  tag: message('Tag'),
  noTag: message('No tag'),
  addTag: message('Add a tag'),
  untaggable: message(
    'This logger tells neither its serial nor its file system UUID, so a tag could not find it again.',
  ),
} as const;

/** The accessible name of a logger's tag field. */
export function tagFieldLabel(loggerName: string, tr: Translator = english): string {
  return tr.t('Tag of {logger}', { logger: loggerName });
}

/** A logger as the section of its files names it: its name, and its tag where it has one. */
export function loggerLabel(name: string, tag: string | null): string {
  return tag ? `${name} · ${tag}` : name;
}

/** The accessible name of a row's button, which names its logger: "Write: Volume 1A2B-3C4D". */
export function loggerActionLabel(
  action: string,
  loggerName: string,
  tr: Translator = english,
): string {
  // Translators: {action} is a button's text (Write, Eject, …), {logger} the logger's name.
  return tr.t('{action}: {logger}', { action, logger: loggerName });
}

/** The words of a logger's name (app/loggerNames.ts picks which one fits). */
export const loggerNameTexts = {
  // Translators: {driveName} is the drive's model as the system names it.
  bySerial: (driveName: string | null, serial: string, tr: Translator = english) =>
    driveName === null
      ? tr.t('Serial {serial}', { serial })
      : tr.t('{driveName}, serial {serial}', { driveName, serial }),
  // Translators: {uuid} is the start of the file system's UUID.
  byVolume: (driveName: string | null, uuid: string, tr: Translator = english) =>
    driveName === null
      ? tr.t('Volume {uuid}', { uuid })
      : tr.t('{driveName}, volume {uuid}', { driveName, uuid }),
  byPlace: (mountPoint: string, tr: Translator = english) =>
    tr.t('{mountPoint} (no identity of its own)', { mountPoint }),
  unnamed: message('Logger not identified'),
} as const;

/** The note under the history when the native side could not read some of its stored lines. */
export function skippedLinesNote(count: number, tr: Translator = english): string {
  return tr.t(
    '{count, plural, one {{count} line of the history could not be read and was skipped.} other {{count} lines of the history could not be read and were skipped.}}',
    { count },
  );
}

/**
 * The note in the history after its export; with the count when the filters showed fewer writes than
 * were listed, since only those were written.
 */
export function historyExported(
  path: string,
  written?: { count: number; of: number },
  tr: Translator = english,
): string {
  if (written === undefined || written.count === written.of) {
    // Translators: {path} is the exported file's path.
    return tr.t('History exported to {path}.', { path });
  }
  // Translators: {path} is the exported file's path; {count} of {of} listed writes were exported.
  return tr.t(
    '{of, plural, one {History exported to {path}: the {count} of {of} write that the filters show.} other {History exported to {path}: the {count} of {of} writes that the filters show.}}',
    { path, count: written.count, of: written.of },
  );
}

/** The day filter's entry for the page's today. */
export function todayEntry(day: string, tr: Translator = english): string {
  // Translators: {day} is the date, as 2027-01-02.
  return tr.t('Today, {day}', { day });
}

/** The note below the rows when the list shows only the first of those the filters let through. */
export function shownRowsNote(shown: number, of: number, tr: Translator = english): string {
  return tr.t('{of, plural, other {The first {shown} of {of} writes are shown.}}', { shown, of });
}

/** Why a write in the history failed: the sentence the user was told then. */
export function failedWriteNote(sentence: string, tr: Translator = english): string {
  // Translators: {sentence} is the reason, one sentence.
  return tr.t('The write failed: {sentence}', { sentence });
}

/** The label of a receipt's text, which a keyboard scrolls once it has the focus. */
export function receiptTextLabel(time: string, tr: Translator = english): string {
  // Translators: {time} is a date and time.
  return tr.t('CONFIG.TXT written {time}', { time });
}

/** What the page says before a write or a save it refuses, and around the write's next steps. */
export const writeGuardTexts = (device: DeviceNames, tr: Translator = english) =>
  ({
    /** Why Write is disabled while the one logger is read-only. */
    readOnlyToWrite: tr.t(
      "{name} is read-only. Check the drive's lock switch, or mount it writable.",
      { name: device.displayName },
    ),
    /** Save and Save As… with settings in error; Write keeps `validationFailed`. */
    saveValidationFailed: tr.t('Fix the highlighted fields before saving.'),
    /** Above the write's next steps where the dialog offers Eject: which comes first. */
    ejectFirst: tr.t('Eject {name} first, then unplug it.', { name: device.displayName }),
  }) as const;

/** The question when Quit or Close comes while CONFIG.TXT is being written, and its answers. */
export const quitTexts = (device: DeviceNames, tr: Translator = english) =>
  ({
    quitWhileWriting: tr.t('CONFIG.TXT is being written to the {name}. Quit anyway?', {
      name: device.displayName,
    }),
    wait: tr.t('Wait'),
    quitAnyway: tr.t('Quit anyway'),
  }) as const;

/** The toast of a failed single Write, with the native side's sentence. */
export function writeFailed(sentence: string, tr: Translator = english): string {
  // Translators: {sentence} is the reason, one sentence.
  return tr.t('CONFIG.TXT was not written: {sentence}', { sentence });
}

interface HostText {
  /** The Reveal button. A failed eject needs no text here: the native side's sentence names the tool. */
  reveal: string;
}

/** Each host's texts; none names the device. */
const hostTexts: Readonly<Record<HostOs, HostText>> = {
  macos: { reveal: message('Reveal in Finder') },
  other: { reveal: message('Reveal in file manager') },
};

/** The numbered list of the how-to-apply dialog. */
export function aboutApply(device: DeviceNames, tr: Translator = english): readonly string[] {
  return [
    tr.t('Plug in {name} so it mounts as a drive with volume label {label}.', {
      name: device.displayName,
      label: device.volumeLabel,
    }),
    // Translators: {write} is the Write button's text.
    tr.t('Edit settings and click {write}.', { write: baseTexts(device, tr).write }),
    tr.t('Unplug USB (required).'),
    tr.t('Long-press power. Blue LED ×3 = success; red = rejected.'),
  ];
}

/**
 * The numbered list of the write-success dialog, the same for every host; marked, as the Help page
 * takes part of it.
 */
export const nextStepsList: readonly string[] = [
  message('Unplug USB — do not power on while the drive is still connected to the computer.'),
  message('Long-press the power button on the device.'),
  message('Blue LED blinks 3× = success; red = rejected.'),
  message('On success the device deletes CONFIG.TXT and creates INFO.TXT.'),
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

/** A record of marked texts in the translator's language. */
function translated<Texts extends object>(texts: Texts, tr: Translator): Strings<Texts> {
  const out: Record<string, string> = {};
  for (const [key, text] of Object.entries(texts)) out[key] = tr.known(String(text));
  return out as Strings<Texts>;
}

function isHostOs(hosts: Readonly<Record<HostOs, HostText>>, host: string): host is HostOs {
  return Object.prototype.hasOwnProperty.call(hosts, host);
}

/**
 * The texts for a host key and the device the window configures; a key the page does not know gets the
 * texts of "other".
 */
export function uiTextsFor(host: string, device: DeviceNames, tr: Translator = english): UiTexts {
  const own = isHostOs(hostTexts, host) ? hostTexts[host] : hostTexts.other;
  return {
    ...baseTexts(device, tr),
    ...guidanceTexts(device, tr),
    ...translated(fleetTexts, tr),
    ...translated(offloadTexts, tr),
    ...driveTexts(device, tr),
    ...translated(historyTexts, tr),
    ...writeGuardTexts(device, tr),
    ...quitTexts(device, tr),
    ...translated(profileTexts, tr),
    ...translated(own, tr),
    ...deviceSentences(device, tr),
    aboutApply: aboutApply(device, tr),
  };
}
