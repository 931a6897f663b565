// The records the page and the native side exchange, as the page sees them. Views, texts and the
// application state use these types without depending on how the commands travel.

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

/** The host systems whose texts the page knows; any other host is "other". */
export type HostOs = 'macos' | 'other';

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

/** How a write ended: the text is on the logger, or the write failed. */
export type ReceiptOutcome = 'written' | 'failed';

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
