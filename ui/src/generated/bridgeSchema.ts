// Written by tools/schema/generate.mjs from schema/bridge.json: change the schema and run
// `npm run generate`, never this file.

/** The host systems whose texts the page knows; any other host is "other". */
export type HostOs = 'macos' | 'other';
export const hostOsValues: readonly HostOs[] = ['macos', 'other'];
export function isHostOs(value: unknown): value is HostOs {
  return (hostOsValues as readonly unknown[]).includes(value);
}

/** How a write ended: the text is on the logger, or the write failed. */
export type ReceiptOutcome = 'written' | 'failed';
export const receiptOutcomeValues: readonly ReceiptOutcome[] = ['written', 'failed'];
export function isReceiptOutcome(value: unknown): value is ReceiptOutcome {
  return (receiptOutcomeValues as readonly unknown[]).includes(value);
}

/** A device model the program knows, as `list_device_modules` names it. */
export interface DeviceModule {
  id: string;
  displayName: string;
}

/** What the search for the logger's drive found. */
export interface VolumeInfo {
  present: boolean;
  path: string | null;
  label: string | null;
  matchCount: number;
  ambiguous: boolean;
}

/**
 * One logger plugged into the computer, mounted or not. The identity fields are null for a logger
 * known only from its mount point, and wherever the system does not say.
 */
export interface DriveRecord {
  /** The mount point, or null while the logger is not mounted. */
  path: string | null;
  mounted: boolean;
  /** The block device, such as "/dev/sdb1". */
  device: string | null;
  /** Vendor and model, as the system names the drive. */
  driveName: string | null;
  serial: string | null;
  fileSystemUuid: string | null;
  /** In bytes. */
  size: number | null;
  canMount: boolean;
  canEject: boolean;
  /**
   * The logger is mounted read-only, or the system says its block device is; false where unknown. A
   * write there can only fail, so the page refuses it beforehand with the reason.
   */
  readOnly: boolean;
}

/** One profile as the page sees it. */
export interface ProfileInfo {
  id: string;
  displayName: string;
  path: string;
  builtIn: boolean;
  updatedAt: string | null;
}

/** Profile files the listing left out, and the folder they are in. */
export interface UnlistedProfiles {
  count: number;
  folder: string;
}

/** One of the logger's own files at its drive's root, as `read_device_files` answers with it. */
export interface DeviceFile {
  text: string;
  /** Whole seconds since the epoch, as a decimal string; negative before 1970. */
  modifiedAt: string;
}

/** CONFIG.TXT and INFO.TXT of one logger; null where the file is not there. */
export interface DeviceFiles {
  config: DeviceFile | null;
  info: DeviceFile | null;
}

/**
 * One recording of a logger, as the copy-off chooses them: its path below the drive's root, its
 * size in bytes and when it was last changed.
 */
export interface Recording {
  file: string;
  size: number;
  /** Whole seconds since the epoch, as a decimal string; negative before 1970. */
  modifiedAt: string;
}

/** The recordings of one logger, and one sentence for each entry that could not be looked at. */
export interface RecordingList {
  recordings: Recording[];
  unreadable: string[];
}

/**
 * A part of one recording as text, ending on a whole character; `next` is where the next part
 * starts, `size` the file's size in bytes.
 */
export interface RecordingPart {
  text: string;
  next: number;
  size: number;
}

/** Which logger a write went to, from its drive record; null wherever the system did not say. */
export interface ReceiptLogger {
  fileSystemUuid: string | null;
  serial: string | null;
  driveName: string | null;
  mountPoint: string | null;
  /**
   * The tag the user gave the logger on this computer (a collar, animal or site id) when it was
   * written; absent in receipts kept before loggers had tags.
   */
  tag?: string | null;
}

/**
 * A tag the user gave a logger, kept on this computer (never on the logger) under the identity the
 * logger told then: found again by its file system's UUID, else its serial.
 */
export interface LoggerTag {
  fileSystemUuid: string | null;
  serial: string | null;
  tag: string;
}

/** The profile a written configuration came from; the built-in entry for the default settings. */
export interface ReceiptProfile {
  id: string;
  displayName: string;
  builtIn: boolean;
}

/** A write that was under way when the program that made it ended, before its receipt was kept. */
export interface CutOffWrite {
  /** Where the logger was mounted; null when it was not mounted yet. */
  mountPoint: string | null;
  /** The profile written; null where that could not be read back. */
  profile: ReceiptProfile | null;
}

/**
 * The stored record of one write attempt, with the keys the store wrote, in its order: a record
 * stored before writes had an outcome has none, and stands for a write that was written
 * (`receiptOutcome`).
 */
export interface WriteReceipt {
  /** UTC, ISO 8601, such as "2026-12-16T19:42:07Z" (`isReceiptTime`). */
  time: string;
  logger: ReceiptLogger;
  profile: ReceiptProfile;
  outcome?: ReceiptOutcome;
  /** The sentence the user was told; only with the outcome "failed". */
  failure?: string;
  /** The exact text written, or for a failed write the text that was meant. */
  text: string;
  sha256: string;
}

/** The receipts of writes, newest first, and how many stored lines could not be read. */
export interface WriteReceiptList {
  records: WriteReceipt[];
  skipped: number;
}

/**
 * A write's reply: the receipt the native side stored before it answered, or the sentence why it
 * could not be kept (the write stands either way).
 */
export interface RecordedWrite {
  receipt: WriteReceipt | null;
  receiptFailure: string | null;
}

/**
 * One logger to copy, as `start_offload` takes it: its drive's mount point and the name of its
 * folder under the destination (`offloadFolder`).
 */
export interface OffloadSource {
  path: string;
  folderName: string;
}

/** A file of a logger that was not copied, and the sentence why. */
export interface OffloadFailedFile {
  path: string;
  failure: string;
}

/** How one logger's copy ended, as `offload-finished` and `clear_offloaded` tell it. */
export interface OffloadLoggerReport {
  /** The drive's mount point, as `start_offload` named it. */
  path: string;
  /** The folder its files went to: <destination>/<folder name>/<date>. */
  folder: string;
  filesVerified: number;
  filesFailed: number;
  /** Of the verified files. */
  bytes: number;
  failedFiles: OffloadFailedFile[];
  /** Why the copy stopped or could not start; the files verified before stand. */
  failure: string | null;
  manifestFailure: string | null;
  /** Every file verified and nothing stopped the copy: only then may the logger be cleared. */
  complete: boolean;
  /**
   * What clearing the logger would remove: its verified files less CONFIG.TXT and INFO.TXT, which
   * stay.
   */
  filesToClear: number;
  /** Of the files to clear. */
  bytesToClear: number;
  filesCleared: number;
  clearFailure: string | null;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** A whole number from 0, as the native side writes a count or a size. */
export function isCount(value: unknown): value is number {
  return Number.isSafeInteger(value) && (value as number) >= 0;
}

/** The keys of each record, in the order the native side writes them. */
export const recordKeys = {
  DeviceModule: ['id', 'displayName'],
  VolumeInfo: ['present', 'path', 'label', 'matchCount', 'ambiguous'],
  DriveRecord: ['path', 'mounted', 'device', 'driveName', 'serial', 'fileSystemUuid', 'size', 'canMount', 'canEject', 'readOnly'],
  ProfileInfo: ['id', 'displayName', 'path', 'builtIn', 'updatedAt'],
  UnlistedProfiles: ['count', 'folder'],
  DeviceFile: ['text', 'modifiedAt'],
  DeviceFiles: ['config', 'info'],
  Recording: ['file', 'size', 'modifiedAt'],
  RecordingList: ['recordings', 'unreadable'],
  RecordingPart: ['text', 'next', 'size'],
  ReceiptLogger: ['fileSystemUuid', 'serial', 'driveName', 'mountPoint', 'tag'],
  LoggerTag: ['fileSystemUuid', 'serial', 'tag'],
  ReceiptProfile: ['id', 'displayName', 'builtIn'],
  CutOffWrite: ['mountPoint', 'profile'],
  WriteReceipt: ['time', 'logger', 'profile', 'outcome', 'failure', 'text', 'sha256'],
  WriteReceiptList: ['records', 'skipped'],
  RecordedWrite: ['receipt', 'receiptFailure'],
  OffloadSource: ['path', 'folderName'],
  OffloadFailedFile: ['path', 'failure'],
  OffloadLoggerReport: ['path', 'folder', 'filesVerified', 'filesFailed', 'bytes', 'failedFiles', 'failure', 'manifestFailure', 'complete', 'filesToClear', 'bytesToClear', 'filesCleared', 'clearFailure'],
} as const;

/** Whether a value from the bridge has the keys and types of a DeviceModule. */
export function isDeviceModule(value: unknown): value is DeviceModule {
  if (!isObject(value)) return false;
  return (
    typeof value.id === 'string' &&
    typeof value.displayName === 'string'
  );
}

/** A checked DeviceModule with its own keys only, in the native side's order. */
export function deviceModuleOf(value: DeviceModule): DeviceModule {
  return {
    id: value.id,
    displayName: value.displayName,
  };
}

/** Whether a value from the bridge has the keys and types of a VolumeInfo. */
export function isVolumeInfo(value: unknown): value is VolumeInfo {
  if (!isObject(value)) return false;
  return (
    typeof value.present === 'boolean' &&
    (value.path === null || (typeof value.path === 'string')) &&
    (value.label === null || (typeof value.label === 'string')) &&
    isCount(value.matchCount) &&
    typeof value.ambiguous === 'boolean'
  );
}

/** A checked VolumeInfo with its own keys only, in the native side's order. */
export function volumeInfoOf(value: VolumeInfo): VolumeInfo {
  return {
    present: value.present,
    path: value.path,
    label: value.label,
    matchCount: value.matchCount,
    ambiguous: value.ambiguous,
  };
}

/** Whether a value from the bridge has the keys and types of a DriveRecord. */
export function isDriveRecord(value: unknown): value is DriveRecord {
  if (!isObject(value)) return false;
  return (
    (value.path === null || (typeof value.path === 'string')) &&
    typeof value.mounted === 'boolean' &&
    (value.device === null || (typeof value.device === 'string')) &&
    (value.driveName === null || (typeof value.driveName === 'string')) &&
    (value.serial === null || (typeof value.serial === 'string')) &&
    (value.fileSystemUuid === null || (typeof value.fileSystemUuid === 'string')) &&
    (value.size === null || (isCount(value.size))) &&
    typeof value.canMount === 'boolean' &&
    typeof value.canEject === 'boolean' &&
    typeof value.readOnly === 'boolean'
  );
}

/** A checked DriveRecord with its own keys only, in the native side's order. */
export function driveRecordOf(value: DriveRecord): DriveRecord {
  return {
    path: value.path,
    mounted: value.mounted,
    device: value.device,
    driveName: value.driveName,
    serial: value.serial,
    fileSystemUuid: value.fileSystemUuid,
    size: value.size,
    canMount: value.canMount,
    canEject: value.canEject,
    readOnly: value.readOnly,
  };
}

/** Whether a value from the bridge has the keys and types of a ProfileInfo. */
export function isProfileInfo(value: unknown): value is ProfileInfo {
  if (!isObject(value)) return false;
  return (
    typeof value.id === 'string' &&
    typeof value.displayName === 'string' &&
    typeof value.path === 'string' &&
    typeof value.builtIn === 'boolean' &&
    (value.updatedAt === null || (typeof value.updatedAt === 'string'))
  );
}

/** A checked ProfileInfo with its own keys only, in the native side's order. */
export function profileInfoOf(value: ProfileInfo): ProfileInfo {
  return {
    id: value.id,
    displayName: value.displayName,
    path: value.path,
    builtIn: value.builtIn,
    updatedAt: value.updatedAt,
  };
}

/** Whether a value from the bridge has the keys and types of a UnlistedProfiles. */
export function isUnlistedProfiles(value: unknown): value is UnlistedProfiles {
  if (!isObject(value)) return false;
  return (
    isCount(value.count) &&
    typeof value.folder === 'string'
  );
}

/** A checked UnlistedProfiles with its own keys only, in the native side's order. */
export function unlistedProfilesOf(value: UnlistedProfiles): UnlistedProfiles {
  return {
    count: value.count,
    folder: value.folder,
  };
}

/** Whether a value from the bridge has the keys and types of a DeviceFile. */
export function isDeviceFile(value: unknown): value is DeviceFile {
  if (!isObject(value)) return false;
  return (
    typeof value.text === 'string' &&
    typeof value.modifiedAt === 'string' && /^-?[0-9]+$/.test(value.modifiedAt as string)
  );
}

/** A checked DeviceFile with its own keys only, in the native side's order. */
export function deviceFileOf(value: DeviceFile): DeviceFile {
  return {
    text: value.text,
    modifiedAt: value.modifiedAt,
  };
}

/** Whether a value from the bridge has the keys and types of a DeviceFiles. */
export function isDeviceFiles(value: unknown): value is DeviceFiles {
  if (!isObject(value)) return false;
  return (
    (value.config === null || (isDeviceFile(value.config))) &&
    (value.info === null || (isDeviceFile(value.info)))
  );
}

/** A checked DeviceFiles with its own keys only, in the native side's order. */
export function deviceFilesOf(value: DeviceFiles): DeviceFiles {
  return {
    config: value.config === null ? null : deviceFileOf(value.config),
    info: value.info === null ? null : deviceFileOf(value.info),
  };
}

/** Whether a value from the bridge has the keys and types of a Recording. */
export function isRecording(value: unknown): value is Recording {
  if (!isObject(value)) return false;
  return (
    typeof value.file === 'string' &&
    isCount(value.size) &&
    typeof value.modifiedAt === 'string' && /^-?[0-9]+$/.test(value.modifiedAt as string)
  );
}

/** A checked Recording with its own keys only, in the native side's order. */
export function recordingOf(value: Recording): Recording {
  return {
    file: value.file,
    size: value.size,
    modifiedAt: value.modifiedAt,
  };
}

/** Whether a value from the bridge has the keys and types of a RecordingList. */
export function isRecordingList(value: unknown): value is RecordingList {
  if (!isObject(value)) return false;
  return (
    Array.isArray(value.recordings) && value.recordings.every((item: unknown) => isRecording(item)) &&
    Array.isArray(value.unreadable) && value.unreadable.every((item: unknown) => typeof item === 'string')
  );
}

/** A checked RecordingList with its own keys only, in the native side's order. */
export function recordingListOf(value: RecordingList): RecordingList {
  return {
    recordings: value.recordings.map((item) => recordingOf(item)),
    unreadable: value.unreadable,
  };
}

/** Whether a value from the bridge has the keys and types of a RecordingPart. */
export function isRecordingPart(value: unknown): value is RecordingPart {
  if (!isObject(value)) return false;
  return (
    typeof value.text === 'string' &&
    isCount(value.next) &&
    isCount(value.size)
  );
}

/** A checked RecordingPart with its own keys only, in the native side's order. */
export function recordingPartOf(value: RecordingPart): RecordingPart {
  return {
    text: value.text,
    next: value.next,
    size: value.size,
  };
}

/** Whether a value from the bridge has the keys and types of a ReceiptLogger. */
export function isReceiptLogger(value: unknown): value is ReceiptLogger {
  if (!isObject(value)) return false;
  return (
    (value.fileSystemUuid === null || (typeof value.fileSystemUuid === 'string')) &&
    (value.serial === null || (typeof value.serial === 'string')) &&
    (value.driveName === null || (typeof value.driveName === 'string')) &&
    (value.mountPoint === null || (typeof value.mountPoint === 'string')) &&
    (!('tag' in value) || ((value.tag === null || (typeof value.tag === 'string'))))
  );
}

/** A checked ReceiptLogger with its own keys only, in the native side's order. */
export function receiptLoggerOf(value: ReceiptLogger): ReceiptLogger {
  return {
    fileSystemUuid: value.fileSystemUuid,
    serial: value.serial,
    driveName: value.driveName,
    mountPoint: value.mountPoint,
    ...(value.tag === undefined ? {} : { tag: value.tag }),
  };
}

/** Whether a value from the bridge has the keys and types of a LoggerTag. */
export function isLoggerTag(value: unknown): value is LoggerTag {
  if (!isObject(value)) return false;
  return (
    (value.fileSystemUuid === null || (typeof value.fileSystemUuid === 'string')) &&
    (value.serial === null || (typeof value.serial === 'string')) &&
    typeof value.tag === 'string'
  );
}

/** A checked LoggerTag with its own keys only, in the native side's order. */
export function loggerTagOf(value: LoggerTag): LoggerTag {
  return {
    fileSystemUuid: value.fileSystemUuid,
    serial: value.serial,
    tag: value.tag,
  };
}

/** Whether a value from the bridge has the keys and types of a ReceiptProfile. */
export function isReceiptProfile(value: unknown): value is ReceiptProfile {
  if (!isObject(value)) return false;
  return (
    typeof value.id === 'string' &&
    typeof value.displayName === 'string' &&
    typeof value.builtIn === 'boolean'
  );
}

/** A checked ReceiptProfile with its own keys only, in the native side's order. */
export function receiptProfileOf(value: ReceiptProfile): ReceiptProfile {
  return {
    id: value.id,
    displayName: value.displayName,
    builtIn: value.builtIn,
  };
}

/** Whether a value from the bridge has the keys and types of a CutOffWrite. */
export function isCutOffWrite(value: unknown): value is CutOffWrite {
  if (!isObject(value)) return false;
  return (
    (value.mountPoint === null || (typeof value.mountPoint === 'string')) &&
    (value.profile === null || (isReceiptProfile(value.profile)))
  );
}

/** A checked CutOffWrite with its own keys only, in the native side's order. */
export function cutOffWriteOf(value: CutOffWrite): CutOffWrite {
  return {
    mountPoint: value.mountPoint,
    profile: value.profile === null ? null : receiptProfileOf(value.profile),
  };
}

/** Whether a value from the bridge has the keys and types of a WriteReceipt. */
export function isWriteReceipt(value: unknown): value is WriteReceipt {
  if (!isObject(value)) return false;
  return (
    typeof value.time === 'string' &&
    isReceiptLogger(value.logger) &&
    isReceiptProfile(value.profile) &&
    (!('outcome' in value) || (isReceiptOutcome(value.outcome))) &&
    (!('failure' in value) || (typeof value.failure === 'string')) &&
    typeof value.text === 'string' &&
    typeof value.sha256 === 'string'
  );
}

/** A checked WriteReceipt with its own keys only, in the native side's order. */
export function writeReceiptOf(value: WriteReceipt): WriteReceipt {
  return {
    time: value.time,
    logger: receiptLoggerOf(value.logger),
    profile: receiptProfileOf(value.profile),
    ...(value.outcome === undefined ? {} : { outcome: value.outcome }),
    ...(value.failure === undefined ? {} : { failure: value.failure }),
    text: value.text,
    sha256: value.sha256,
  };
}

/** Whether a value from the bridge has the keys and types of a WriteReceiptList. */
export function isWriteReceiptList(value: unknown): value is WriteReceiptList {
  if (!isObject(value)) return false;
  return (
    Array.isArray(value.records) && value.records.every((item: unknown) => isWriteReceipt(item)) &&
    isCount(value.skipped)
  );
}

/** A checked WriteReceiptList with its own keys only, in the native side's order. */
export function writeReceiptListOf(value: WriteReceiptList): WriteReceiptList {
  return {
    records: value.records.map((item) => writeReceiptOf(item)),
    skipped: value.skipped,
  };
}

/** Whether a value from the bridge has the keys and types of a RecordedWrite. */
export function isRecordedWrite(value: unknown): value is RecordedWrite {
  if (!isObject(value)) return false;
  return (
    (value.receipt === null || (isWriteReceipt(value.receipt))) &&
    (value.receiptFailure === null || (typeof value.receiptFailure === 'string'))
  );
}

/** A checked RecordedWrite with its own keys only, in the native side's order. */
export function recordedWriteOf(value: RecordedWrite): RecordedWrite {
  return {
    receipt: value.receipt === null ? null : writeReceiptOf(value.receipt),
    receiptFailure: value.receiptFailure,
  };
}

/** Whether a value from the bridge has the keys and types of a OffloadSource. */
export function isOffloadSource(value: unknown): value is OffloadSource {
  if (!isObject(value)) return false;
  return (
    typeof value.path === 'string' &&
    typeof value.folderName === 'string'
  );
}

/** A checked OffloadSource with its own keys only, in the native side's order. */
export function offloadSourceOf(value: OffloadSource): OffloadSource {
  return {
    path: value.path,
    folderName: value.folderName,
  };
}

/** Whether a value from the bridge has the keys and types of a OffloadFailedFile. */
export function isOffloadFailedFile(value: unknown): value is OffloadFailedFile {
  if (!isObject(value)) return false;
  return (
    typeof value.path === 'string' &&
    typeof value.failure === 'string'
  );
}

/** A checked OffloadFailedFile with its own keys only, in the native side's order. */
export function offloadFailedFileOf(value: OffloadFailedFile): OffloadFailedFile {
  return {
    path: value.path,
    failure: value.failure,
  };
}

/** Whether a value from the bridge has the keys and types of a OffloadLoggerReport. */
export function isOffloadLoggerReport(value: unknown): value is OffloadLoggerReport {
  if (!isObject(value)) return false;
  return (
    typeof value.path === 'string' &&
    typeof value.folder === 'string' &&
    isCount(value.filesVerified) &&
    isCount(value.filesFailed) &&
    isCount(value.bytes) &&
    Array.isArray(value.failedFiles) && value.failedFiles.every((item: unknown) => isOffloadFailedFile(item)) &&
    (value.failure === null || (typeof value.failure === 'string')) &&
    (value.manifestFailure === null || (typeof value.manifestFailure === 'string')) &&
    typeof value.complete === 'boolean' &&
    isCount(value.filesToClear) &&
    isCount(value.bytesToClear) &&
    isCount(value.filesCleared) &&
    (value.clearFailure === null || (typeof value.clearFailure === 'string'))
  );
}

/** A checked OffloadLoggerReport with its own keys only, in the native side's order. */
export function offloadLoggerReportOf(value: OffloadLoggerReport): OffloadLoggerReport {
  return {
    path: value.path,
    folder: value.folder,
    filesVerified: value.filesVerified,
    filesFailed: value.filesFailed,
    bytes: value.bytes,
    failedFiles: value.failedFiles.map((item) => offloadFailedFileOf(item)),
    failure: value.failure,
    manifestFailure: value.manifestFailure,
    complete: value.complete,
    filesToClear: value.filesToClear,
    bytesToClear: value.bytesToClear,
    filesCleared: value.filesCleared,
    clearFailure: value.clearFailure,
  };
}

/** The arguments of each command, by its name. */
export interface CommandArgs {
  get_host_os: {  };
  list_device_modules: {  };
  find_device_volume: { deviceId: string; };
  list_device_drives: { deviceId: string; };
  mount_device_drive: { deviceId: string; device: string; };
  watch_device_drives: { deviceId: string; };
  write_config_to_device: { deviceId: string; text: string; profile: ReceiptProfile; };
  eject_device_volume: { deviceId: string; };
  write_config_to_drive: { deviceId: string; path: string; text: string; profile: ReceiptProfile; };
  eject_device_drive: { deviceId: string; path: string; };
  reveal_path: { path: string; };
  read_device_files: { deviceId: string; path: string; };
  list_recordings: { deviceId: string; path: string; };
  read_recording: { deviceId: string; path: string; file: string; offset: number; length: number; };
  list_write_receipts: { deviceId: string; fileSystemUuid?: string | null; serial?: string | null; };
  list_logger_tags: { deviceId: string; };
  set_logger_tag: { deviceId: string; fileSystemUuid?: string | null; serial?: string | null; tag: string; };
  take_cut_off_writes: { deviceId: string; };
  list_profiles: { deviceId: string; listing?: string | null; from?: number | null; count?: number | null; };
  count_unlisted_profiles: { deviceId: string; };
  save_profile: { deviceId: string; displayName: string; text: string; profileId?: string | null; };
  load_profile: { deviceId: string; profileId: string; };
  delete_profile: { deviceId: string; profileId: string; };
  import_profile: { deviceId: string; displayName: string; text: string; };
  read_text_file: { path: string; };
  write_text_file: { path: string; text: string; };
  start_offload: { deviceId: string; loggers: OffloadSource[]; destination: string; clearAfterVerify: boolean; };
  cancel_offload: { batchId: string; };
  clear_offloaded: { batchId: string; deviceId: string; path: string; };
  list_copied_recordings: { batchId: string; deviceId: string; path: string; };
  read_copied_recording: { batchId: string; deviceId: string; path: string; file: string; offset: number; length: number; };
}

/** The reply of each command, by its name. */
export interface CommandReplies {
  get_host_os: string;
  list_device_modules: DeviceModule[];
  find_device_volume: VolumeInfo;
  list_device_drives: DriveRecord[];
  mount_device_drive: string;
  watch_device_drives: boolean;
  write_config_to_device: RecordedWrite;
  eject_device_volume: null;
  write_config_to_drive: RecordedWrite;
  eject_device_drive: null;
  reveal_path: null;
  read_device_files: DeviceFiles;
  list_recordings: RecordingList;
  read_recording: RecordingPart;
  list_write_receipts: WriteReceiptList;
  list_logger_tags: LoggerTag[];
  set_logger_tag: LoggerTag | null;
  take_cut_off_writes: CutOffWrite[];
  list_profiles: ProfileInfo[];
  count_unlisted_profiles: UnlistedProfiles;
  save_profile: ProfileInfo;
  load_profile: string;
  delete_profile: null;
  import_profile: ProfileInfo;
  read_text_file: string;
  write_text_file: null;
  start_offload: string;
  cancel_offload: null;
  clear_offloaded: OffloadLoggerReport;
  list_copied_recordings: RecordingList;
  read_copied_recording: RecordingPart;
}

export type CommandName = keyof CommandArgs;

/** Every command the native side answers, in its table's order. */
export const commandNames: readonly CommandName[] = [
  'get_host_os',
  'list_device_modules',
  'find_device_volume',
  'list_device_drives',
  'mount_device_drive',
  'watch_device_drives',
  'write_config_to_device',
  'eject_device_volume',
  'write_config_to_drive',
  'eject_device_drive',
  'reveal_path',
  'read_device_files',
  'list_recordings',
  'read_recording',
  'list_write_receipts',
  'list_logger_tags',
  'set_logger_tag',
  'take_cut_off_writes',
  'list_profiles',
  'count_unlisted_profiles',
  'save_profile',
  'load_profile',
  'delete_profile',
  'import_profile',
  'read_text_file',
  'write_text_file',
  'start_offload',
  'cancel_offload',
  'clear_offloaded',
  'list_copied_recordings',
  'read_copied_recording',
];

/** Whether a reply has the shape of its command's reply record. */
export const replyChecks: { [C in CommandName]: (reply: unknown) => reply is CommandReplies[C] } = {
  get_host_os: (reply: unknown): reply is CommandReplies['get_host_os'] => typeof reply === 'string',
  list_device_modules: (reply: unknown): reply is CommandReplies['list_device_modules'] => Array.isArray(reply) && reply.every((item: unknown) => isDeviceModule(item)),
  find_device_volume: (reply: unknown): reply is CommandReplies['find_device_volume'] => isVolumeInfo(reply),
  list_device_drives: (reply: unknown): reply is CommandReplies['list_device_drives'] => Array.isArray(reply) && reply.every((item: unknown) => isDriveRecord(item)),
  mount_device_drive: (reply: unknown): reply is CommandReplies['mount_device_drive'] => typeof reply === 'string',
  watch_device_drives: (reply: unknown): reply is CommandReplies['watch_device_drives'] => typeof reply === 'boolean',
  write_config_to_device: (reply: unknown): reply is CommandReplies['write_config_to_device'] => isRecordedWrite(reply),
  eject_device_volume: (reply: unknown): reply is CommandReplies['eject_device_volume'] => reply === null,
  write_config_to_drive: (reply: unknown): reply is CommandReplies['write_config_to_drive'] => isRecordedWrite(reply),
  eject_device_drive: (reply: unknown): reply is CommandReplies['eject_device_drive'] => reply === null,
  reveal_path: (reply: unknown): reply is CommandReplies['reveal_path'] => reply === null,
  read_device_files: (reply: unknown): reply is CommandReplies['read_device_files'] => isDeviceFiles(reply),
  list_recordings: (reply: unknown): reply is CommandReplies['list_recordings'] => isRecordingList(reply),
  read_recording: (reply: unknown): reply is CommandReplies['read_recording'] => isRecordingPart(reply),
  list_write_receipts: (reply: unknown): reply is CommandReplies['list_write_receipts'] => isWriteReceiptList(reply),
  list_logger_tags: (reply: unknown): reply is CommandReplies['list_logger_tags'] => Array.isArray(reply) && reply.every((item: unknown) => isLoggerTag(item)),
  set_logger_tag: (reply: unknown): reply is CommandReplies['set_logger_tag'] => (reply === null || (isLoggerTag(reply))),
  take_cut_off_writes: (reply: unknown): reply is CommandReplies['take_cut_off_writes'] => Array.isArray(reply) && reply.every((item: unknown) => isCutOffWrite(item)),
  list_profiles: (reply: unknown): reply is CommandReplies['list_profiles'] => Array.isArray(reply) && reply.every((item: unknown) => isProfileInfo(item)),
  count_unlisted_profiles: (reply: unknown): reply is CommandReplies['count_unlisted_profiles'] => isUnlistedProfiles(reply),
  save_profile: (reply: unknown): reply is CommandReplies['save_profile'] => isProfileInfo(reply),
  load_profile: (reply: unknown): reply is CommandReplies['load_profile'] => typeof reply === 'string',
  delete_profile: (reply: unknown): reply is CommandReplies['delete_profile'] => reply === null,
  import_profile: (reply: unknown): reply is CommandReplies['import_profile'] => isProfileInfo(reply),
  read_text_file: (reply: unknown): reply is CommandReplies['read_text_file'] => typeof reply === 'string',
  write_text_file: (reply: unknown): reply is CommandReplies['write_text_file'] => reply === null,
  start_offload: (reply: unknown): reply is CommandReplies['start_offload'] => typeof reply === 'string',
  cancel_offload: (reply: unknown): reply is CommandReplies['cancel_offload'] => reply === null,
  clear_offloaded: (reply: unknown): reply is CommandReplies['clear_offloaded'] => isOffloadLoggerReport(reply),
  list_copied_recordings: (reply: unknown): reply is CommandReplies['list_copied_recordings'] => isRecordingList(reply),
  read_copied_recording: (reply: unknown): reply is CommandReplies['read_copied_recording'] => isRecordingPart(reply),
};

/** The requests the window shell answers itself, apart from the command table. */
export const shellRequests = {
  openDialog: 'plugin:dialog|open',
  saveDialog: 'plugin:dialog|save',
  setMenuEnabled: 'plugin:menu|set_enabled',
  sendNotification: 'plugin:notification|send',
} as const;

/** The events the native side sends the page, by name. */
export const events = {
  deviceDrivesChanged: 'device-drives-changed',
  menuCommand: 'menu-command',
  offloadProgress: 'offload-progress',
  offloadFinished: 'offload-finished',
} as const;

/** One key combination; `primary` is Control here and Command on macOS. */
export interface MenuKey {
  /** As X11 and GDK name it: "s", "Return", "KP_Enter", "F1". */
  key: string;
  primary: boolean;
  shift: boolean;
}

/** The menu bar's items that hand a command to the page, in the menus' order. */
export const menuCommands = [
  'undo',
  'redo',
  'save',
  'saveAs',
  'load',
  'rename',
  'duplicate',
  'export',
  'delete',
  'revert',
  'write',
  'writeAll',
  'eject',
  'reveal',
  'history',
  'help',
] as const;

export type MenuCommand = (typeof menuCommands)[number];

export interface MenuCommandItem {
  label: string;
  /** The menu's keys; the first is shown beside the label. */
  keys: readonly MenuKey[];
  /** Keys only the page takes for the command. */
  pageKeys: readonly MenuKey[];
}

/** Each page command of the menu bar: its label and its keys. */
export const menuCommandItems: { readonly [C in MenuCommand]: MenuCommandItem } = {
  undo: {
    label: 'Undo',
    keys: [{ key: 'z', primary: true, shift: false }],
    pageKeys: [],
  },
  redo: {
    label: 'Redo',
    keys: [{ key: 'z', primary: true, shift: true }],
    pageKeys: [{ key: 'y', primary: true, shift: false }],
  },
  save: {
    label: 'Save',
    keys: [{ key: 's', primary: true, shift: false }],
    pageKeys: [],
  },
  saveAs: {
    label: 'Save As…',
    keys: [{ key: 's', primary: true, shift: true }],
    pageKeys: [],
  },
  load: {
    label: 'Load…',
    keys: [{ key: 'o', primary: true, shift: false }],
    pageKeys: [],
  },
  rename: {
    label: 'Rename…',
    keys: [],
    pageKeys: [],
  },
  duplicate: {
    label: 'Duplicate',
    keys: [],
    pageKeys: [],
  },
  export: {
    label: 'Export…',
    keys: [],
    pageKeys: [],
  },
  delete: {
    label: 'Delete…',
    keys: [],
    pageKeys: [],
  },
  revert: {
    label: 'Revert to saved',
    keys: [],
    pageKeys: [],
  },
  write: {
    label: 'Write CONFIG.TXT to R-7350',
    keys: [{ key: 'Return', primary: true, shift: false }, { key: 'KP_Enter', primary: true, shift: false }],
    pageKeys: [],
  },
  writeAll: {
    label: 'Write to all loggers…',
    keys: [],
    pageKeys: [],
  },
  eject: {
    label: 'Eject R-7350',
    keys: [{ key: 'e', primary: true, shift: false }],
    pageKeys: [],
  },
  reveal: {
    label: 'Reveal in file manager',
    keys: [],
    pageKeys: [],
  },
  history: {
    label: 'History',
    keys: [],
    pageKeys: [],
  },
  help: {
    label: 'Help',
    keys: [{ key: 'F1', primary: false, shift: false }],
    pageKeys: [],
  },
};

/**
 * Sentences both halves say: the native side answers with them, and the page says them itself where
 * it can tell beforehand. Each names its parameters in braces.
 */
export const sentences = {
  /** No drive with the logger's label is there to write to. */
  driveNotFound: ({ label }: { label: string }): string => `${label} not found. Plug in the device and wait until a drive named ${label} appears.`,
  /** More than one drive has the logger's label, so the one to write to cannot be told. */
  severalDrivesLabeled: ({ label }: { label: string }): string => `Multiple drives are labeled ${label}. Unplug the extras so only one remains, then try again.`,
};
