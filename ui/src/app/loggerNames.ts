// How a logger is named to the user, in the loggers list, the fleet write and the history alike: by
// what identifies it, never by where it happens to be mounted while something better is known. A mount
// point is reused by the next logger plugged in, so a name made of it says so.

import { english, type Translator } from '../i18n/translator';
import { loggerNameTexts } from '../texts/uiTexts';

/** What the system told of a logger: a drive record's fields, or a receipt's. */
export interface LoggerFacts {
  driveName: string | null;
  serial: string | null;
  fileSystemUuid: string | null;
  /** Where it is (or was) mounted; null while it is not. */
  mountPoint: string | null;
}

/** A logger's name for the user, and whether it names the logger itself or only its place. */
export interface LoggerName {
  text: string;
  /** False when the name is its mount point: another logger may have that name tomorrow. */
  identified: boolean;
}

function known(value: string | null): string | null {
  const trimmed = value?.trim() ?? '';
  return trimmed === '' ? null : trimmed;
}

/**
 * The file system UUID as people read it off a label: a FAT or exFAT volume's serial ("1A2B-3C4D") is
 * short already, and a long UUID is cut to its first eight digits, as much as tells a fleet apart.
 */
export function shortUuid(uuid: string): string {
  return uuid.length <= 9 ? uuid.toUpperCase() : uuid.slice(0, 8).toUpperCase();
}

/**
 * The drive name and serial where the serial is known, else the file system's UUID (short form), else
 * the mount point with the note that it is no identity of its own. In English unless `tr` says: a
 * name that becomes a folder's stays the same in every language.
 */
export function loggerName(facts: LoggerFacts, tr: Translator = english): LoggerName {
  const driveName = known(facts.driveName);
  const serial = known(facts.serial);
  if (serial !== null) {
    return { text: loggerNameTexts.bySerial(driveName, serial, tr), identified: true };
  }
  const uuid = known(facts.fileSystemUuid);
  if (uuid !== null) {
    return { text: loggerNameTexts.byVolume(driveName, shortUuid(uuid), tr), identified: true };
  }
  const place = known(facts.mountPoint);
  return {
    text: place === null ? tr.known(loggerNameTexts.unnamed) : loggerNameTexts.byPlace(place, tr),
    identified: false,
  };
}
