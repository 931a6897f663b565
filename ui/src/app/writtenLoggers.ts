// The loggers that received a configuration in this session, and the rule that tells whether a
// logger in the drive list is one of them. Page state only: nothing is stored, and a logger plugged
// in again after the window was closed counts as not written.

import type { DriveRecord, ReceiptLogger, WriteReceipt } from '../records';
import { receiptOutcome } from './records';

/** What identifies a logger across unplugging and plugging in again, as far as the system says. */
export type LoggerIdentity =
  | { kind: 'medium'; fileSystemUuid: string | null; serial: string | null }
  | { kind: 'device'; device: string };

/** One logger and the CONFIG.TXT text it last received. */
export interface WrittenLogger {
  identity: LoggerIdentity;
  text: string;
}

export type WrittenLoggers = readonly WrittenLogger[];

function known(value: string | null): string | null {
  return value === null || value === '' ? null : value;
}

/**
 * The logger's identity: its file system UUID and serial where either is known, else its block
 * device. A logger known only by its mount point (a tmpfs) has none: a mount point is reused by the
 * next logger plugged in, so it could only ever mark the wrong one as written.
 */
export function loggerIdentity(drive: DriveRecord): LoggerIdentity | null {
  const fileSystemUuid = known(drive.fileSystemUuid);
  const serial = known(drive.serial);
  if (fileSystemUuid !== null || serial !== null) return { kind: 'medium', fileSystemUuid, serial };
  const device = known(drive.device);
  return device === null ? null : { kind: 'device', device };
}

/**
 * Two identities name the same logger when every field both know is equal and they share at least
 * one. A card reformatted in the same logger gets a new UUID and so counts as another logger: its
 * CONFIG.TXT is gone with the old file system anyway.
 */
export function sameLogger(a: LoggerIdentity, b: LoggerIdentity): boolean {
  if (a.kind === 'device' || b.kind === 'device') {
    return a.kind === 'device' && b.kind === 'device' && a.device === b.device;
  }
  const shared = (['fileSystemUuid', 'serial'] as const).filter(
    (key) => a[key] !== null && b[key] !== null,
  );
  return shared.length > 0 && shared.every((key) => a[key] === b[key]);
}

/** The record after `drive` received `text`: a logger holds one CONFIG.TXT, the latest written. */
export function recordWritten(
  written: WrittenLoggers,
  drive: DriveRecord,
  text: string,
): WrittenLoggers {
  const identity = loggerIdentity(drive);
  if (identity === null) return written;
  return [...written.filter((entry) => !sameLogger(entry.identity, identity)), { identity, text }];
}

/** The CONFIG.TXT waiting on a logger as its files were last read; null with none, or not read. */
export type WaitingText = (drive: DriveRecord) => string | null;

/**
 * Whether `drive` holds `text`: it received it in this session and nothing else after it, or its
 * CONFIG.TXT, as last read, is that very text (written before this window opened, or by another
 * program). Writing it again would change nothing.
 */
export function holdsText(
  written: WrittenLoggers,
  drive: DriveRecord,
  text: string,
  waiting?: WaitingText,
): boolean {
  if (waiting?.(drive) === text) return true;
  const identity = loggerIdentity(drive);
  if (identity === null) return false;
  // Identities need not be transitive (one record knows only the UUID, a later one only the serial),
  // so the latest record that matches is the one that counts.
  const entry = written.filter((candidate) => sameLogger(candidate.identity, identity)).at(-1);
  return entry?.text === text;
}

/** The logger a receipt names, as its drive record named it when it was written; null with neither. */
export function receiptIdentity(logger: ReceiptLogger): LoggerIdentity | null {
  const fileSystemUuid = known(logger.fileSystemUuid);
  const serial = known(logger.serial);
  return fileSystemUuid === null && serial === null
    ? null
    : { kind: 'medium', fileSystemUuid, serial };
}

/**
 * The newest of `receipts` (newest first) that names the logger `drive` is, by the rule above, and that
 * `counts`. A receipt keeps no block device, so a logger known by nothing more (or by nothing at all)
 * has none: the receipt of whatever logger had its mount point before is not its own.
 */
export function newestReceiptNaming(
  drive: DriveRecord,
  receipts: readonly WriteReceipt[],
  counts: (receipt: WriteReceipt) => boolean = () => true,
): WriteReceipt | null {
  const identity = loggerIdentity(drive);
  if (identity === null) return null;
  return (
    receipts.find((receipt) => {
      if (!counts(receipt)) return false;
      const other = receiptIdentity(receipt.logger);
      return other !== null && sameLogger(identity, other);
    }) ?? null
  );
}

/**
 * The logger's last write: the newest of its receipts that was written. A failed attempt put nothing
 * on the logger, so it is passed over.
 */
export function newestReceiptOf(
  drive: DriveRecord,
  receipts: readonly WriteReceipt[],
): WriteReceipt | null {
  return newestReceiptNaming(drive, receipts, (receipt) => receiptOutcome(receipt) === 'written');
}

/** The loggers a write to all can go to: those mounted, with their mount points. */
export function mountedLoggers(drives: readonly DriveRecord[]): DriveRecord[] {
  return drives.filter((drive) => drive.mounted && drive.path !== null && drive.path !== '');
}

/** The loggers plugged in, counted against the text the form would write now. */
export interface WrittenCount {
  /** For each of the drives, in their order, whether it holds the text. */
  holds: readonly boolean[];
  /** How many of the drives hold the text. */
  written: number;
  /** How many drives are plugged in, mounted or not. */
  total: number;
  /** The mounted loggers that do not hold the text: what a write to the rest goes to. */
  notYetWritten: readonly DriveRecord[];
}

/**
 * "N of M written" for the drives plugged in now. It is made from the drive list each time, never
 * kept: a logger swapped for a fresh one is another identity, and so counts as not written at once,
 * even where the fresh one takes the mount point of the one it replaced.
 */
export function countWritten(
  written: WrittenLoggers,
  drives: readonly DriveRecord[],
  text: string,
  waiting?: WaitingText,
): WrittenCount {
  const holds = drives.map((drive) => holdsText(written, drive, text, waiting));
  return {
    holds,
    written: holds.filter(Boolean).length,
    total: drives.length,
    notYetWritten: mountedLoggers(drives.filter((_, i) => !holds[i])),
  };
}
