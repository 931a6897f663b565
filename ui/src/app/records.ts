// The small rules the application state builds its records with, and the readers that take the
// native side's replies as records (types in ../records.ts).

import { CommandError } from '../commandError';
import {
  cutOffWriteOf,
  deviceFilesOf,
  driveRecordOf,
  isCount,
  isCutOffWrite,
  isDeviceFiles,
  isDriveRecord,
  isLoggerTag,
  isProfileInfo,
  isRecordedWrite,
  isUnlistedProfiles,
  isWriteReceipt,
  loggerTagOf,
  profileInfoOf,
  recordKeys,
  writeReceiptOf,
} from '../generated/bridgeSchema';
import type {
  CutOffWrite,
  DeviceFiles,
  DriveRecord,
  LoggerTag,
  ProfileInfo,
  ReceiptOutcome,
  UnlistedProfiles,
  VolumeInfo,
  WriteReceipt,
  WriteReceiptList,
} from '../records';
import { mountedLoggers } from './writtenLoggers';

/** The id of the built-in entry that stands for the device's default settings. */
export const defaultProfileId = 'default';

/** The list entry of the built-in profile; it is never stored on disk. */
export function builtInProfile(displayName: string): ProfileInfo {
  return { id: defaultProfileId, displayName, path: '', builtIn: true, updatedAt: null };
}

/** A volume answer that means no drive is there. */
export function emptyVolumeInfo(): VolumeInfo {
  return { present: false, path: null, label: null, matchCount: 0, ambiguous: false };
}

/**
 * What the drive actions and the device bar go by, made from the loggers plugged in. Several loggers
 * are ambiguous whether mounted or not: the user has to take the extras away before a write can know
 * which logger is meant.
 */
export function volumeOfDrives(drives: readonly DriveRecord[]): VolumeInfo {
  const mounted = drives.find((drive) => drive.mounted);
  if (!mounted && drives.length < 2) return emptyVolumeInfo();
  return {
    present: mounted !== undefined,
    path: mounted?.path ?? null,
    label: null,
    matchCount: drives.length,
    ambiguous: drives.length > 1,
  };
}

/**
 * Several loggers are plugged in but fewer than two are mounted: nothing can be written to them all,
 * and the single Write does not know which one is meant, so the user is told to take the extras away.
 * With two or more mounted they are a fleet to write to, and nothing warns.
 */
export function severalToUnplug(drives: readonly DriveRecord[]): boolean {
  return drives.length > 1 && mountedLoggers(drives).length < 2;
}

/** The one logger plugged in, when it is not mounted; null in every other case. */
export function unmountedDrive(drives: readonly DriveRecord[]): DriveRecord | null {
  const only = drives.length === 1 ? drives[0] : undefined;
  return only && !only.mounted ? only : null;
}

/**
 * Whether two drive lists say the same. The loggers are asked for every few seconds and nearly every
 * answer repeats the last one; keeping the old list then spares the window a redraw.
 */
export function sameDriveList(a: readonly DriveRecord[], b: readonly DriveRecord[]): boolean {
  return (
    a.length === b.length &&
    a.every((drive, i) => recordKeys.DriveRecord.every((key) => drive[key] === b[i][key]))
  );
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * The reply of `list_profiles` as profile records. The reply crosses the bridge as JSON, so the page
 * takes nothing on trust: a reply of any other shape throws, and the caller treats it as the command
 * having failed.
 */
export function profileListFrom(reply: unknown): ProfileInfo[] {
  if (!Array.isArray(reply) || !reply.every(isProfileInfo)) {
    throw new CommandError('', 'The profile list from the native side is malformed.');
  }
  return reply.map(profileInfoOf);
}

/**
 * The profile list as the window shows it and the command line names from it: the built-in entry
 * named `defaultName`, then the stored profiles of a listing in its order.
 */
export function profileEntries(listed: readonly ProfileInfo[], defaultName: string): ProfileInfo[] {
  const entries = [builtInProfile(defaultName)];
  for (const profile of listed) if (!profile.builtIn) entries.push(profile);
  return entries;
}

/** The profile list of a `list_profiles` reply, as `profileEntries` makes it. */
export function profileEntriesFrom(reply: unknown, defaultName: string): ProfileInfo[] {
  return profileEntries(profileListFrom(reply), defaultName);
}

/** The reply of `list_device_drives` as drive records, each with its own keys only; a reply of any other shape throws, as above. */
export function driveListFrom(reply: unknown): DriveRecord[] {
  if (!Array.isArray(reply) || !reply.every(isDriveRecord)) {
    throw new CommandError('', 'The drive list from the native side is malformed.');
  }
  return reply.map(driveRecordOf);
}

/**
 * The one logger a single Write goes to is read-only. Only then: with several loggers the user has
 * other things to sort out first, and the fleet write names each read-only logger in its own row.
 */
export function writeTargetReadOnly(drives: readonly DriveRecord[]): boolean {
  const only = drives.length === 1 ? drives[0] : undefined;
  return only !== undefined && only.mounted && only.readOnly;
}

/**
 * The reply of `count_unlisted_profiles`: null when nothing was left out, and for a reply of any other
 * shape a throw, which the caller treats as the command having failed.
 */
export function unlistedFrom(reply: unknown): UnlistedProfiles | null {
  if (!isUnlistedProfiles(reply)) {
    throw new CommandError('', 'The count of unlisted profiles from the native side is malformed.');
  }
  return reply.count > 0 ? { count: reply.count, folder: reply.folder } : null;
}

/**
 * How the receipts of one logger are asked for: by its file system's UUID, else its serial. A logger
 * with neither has no receipts that could be told apart from another's: null.
 */
export function receiptFilterOf(
  drive: DriveRecord,
): { fileSystemUuid: string } | { serial: string } | null {
  if (drive.fileSystemUuid) return { fileSystemUuid: drive.fileSystemUuid };
  if (drive.serial) return { serial: drive.serial };
  return null;
}

/** The reply of `read_device_files`; a reply of any other shape throws, as above. */
export function deviceFilesFrom(reply: unknown): DeviceFiles {
  if (!isDeviceFiles(reply)) {
    throw new CommandError('', "The logger's files from the native side are malformed.");
  }
  return deviceFilesOf(reply);
}

const receiptTimeShape = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})Z$/;
const monthDays = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

/**
 * A receipt's time as the native store writes it: "YYYY-MM-DDTHH:MM:SSZ", a day of the Gregorian
 * calendar, no leap second. The store holds the same rule (`is_receipt_time` in
 * src/receipts/receipt_store.cpp) and both are tried on tests/receipts/receipt_times.jsonl, so that the
 * page never turns down a record the store lists. Not `Date.parse`: what it takes differs from one
 * engine to another (the window's, the command line's, the tests').
 */
function isReceiptTime(time: string): boolean {
  const parts = receiptTimeShape.exec(time);
  if (!parts) return false;
  const [year, month, day, hour, minute, second] = parts.slice(1).map(Number);
  if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) return false;
  const leap = year % 4 === 0 && (year % 100 !== 0 || year % 400 === 0);
  return day <= monthDays[month - 1] + (month === 2 && leap ? 1 : 0);
}

/**
 * A receipt's outcome as the store writes it: none (a record stored before writes had one), "written",
 * or "failed" with its sentence. The store holds the same rule (`has_outcome_shape` in
 * src/receipts/receipt_store.cpp), and both are tried on tests/receipts/receipt_outcomes.jsonl.
 */
function hasOutcomeShape(value: WriteReceipt): boolean {
  if (value.outcome === undefined || value.outcome === 'written') return !('failure' in value);
  return value.failure !== undefined;
}

/**
 * A receipt as the store writes it: the schema's keys (a logger's tag is absent in receipts stored
 * before loggers had tags; the store's `is_record` in src/receipts/receipt_store.cpp holds the same
 * rule, and both are tried on tests/receipts/receipt_tags.jsonl), a time of `isReceiptTime`, and
 * its outcome by `hasOutcomeShape`.
 */
function isStoredReceipt(value: unknown): value is WriteReceipt {
  return isWriteReceipt(value) && isReceiptTime(value.time) && hasOutcomeShape(value);
}

/** How the write of a receipt ended; a record from before writes had an outcome was written. */
export function receiptOutcome(receipt: WriteReceipt): ReceiptOutcome {
  return receipt.outcome ?? 'written';
}

/**
 * The receipt as one line of the history's texts export: exactly the line the store keeps, since the
 * record holds its keys in the store's order and JSON has one way of writing each of its values here.
 */
export function receiptLine(receipt: WriteReceipt): string {
  return JSON.stringify(receipt);
}

/**
 * The receipt in the reply of a write (`write_config_to_device`, `write_config_to_drive`), which the
 * native side stored before it answered. Throws with the native side's sentence when the receipt could
 * not be kept, and when the reply is of another shape; the write stands either way.
 */
export function writeReceiptFrom(reply: unknown): WriteReceipt {
  if (isObject(reply) && typeof reply.receiptFailure === 'string') {
    throw new CommandError('', reply.receiptFailure);
  }
  if (!isRecordedWrite(reply) || !isStoredReceipt(reply.receipt)) {
    throw new CommandError('', 'The record of the write from the native side is malformed.');
  }
  return writeReceiptOf(reply.receipt);
}

/** The reply of `take_cut_off_writes`; a reply of any other shape throws. */
export function cutOffWritesFrom(reply: unknown): CutOffWrite[] {
  if (!Array.isArray(reply) || !reply.every(isCutOffWrite)) {
    throw new CommandError('', 'The writes cut off from the native side are malformed.');
  }
  return reply.map(cutOffWriteOf);
}

/**
 * The reply of `list_write_receipts`, newest first. A record the page cannot read is skipped and
 * counted with the lines the store skipped, as the store does, so that one odd record never hides the
 * others; a reply of any other shape throws.
 */
export function receiptListFrom(reply: unknown): WriteReceiptList {
  if (!isObject(reply) || !Array.isArray(reply.records) || !isCount(reply.skipped)) {
    throw new CommandError('', 'The records of writes from the native side are malformed.');
  }
  const records = reply.records.filter(isStoredReceipt).map(writeReceiptOf);
  return {
    records,
    skipped: reply.skipped + reply.records.length - records.length,
  };
}

/** The reply of `list_logger_tags`, each entry with its own keys only; a reply of any other shape throws. */
export function loggerTagsFrom(reply: unknown): LoggerTag[] {
  if (!Array.isArray(reply) || !reply.every(isLoggerTag)) {
    throw new CommandError('', 'The tags of loggers from the native side are malformed.');
  }
  return reply.map(loggerTagOf);
}

/** The reply of `set_logger_tag`: the stored entry, or null when the tag was removed; else it throws. */
export function loggerTagFrom(reply: unknown): LoggerTag | null {
  if (reply === null) return null;
  if (!isLoggerTag(reply))
    throw new CommandError('', 'The tag of the logger from the native side is malformed.');
  return loggerTagOf(reply);
}
