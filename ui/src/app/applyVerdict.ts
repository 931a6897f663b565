// Whether the logger took the last configuration written to it, as far as its files show. The logger
// applies CONFIG.TXT when it is unplugged and powered on, deletes it and writes INFO.TXT; nothing else
// tells the page, so the verdict never claims more than the two files and the receipt say.

import type { DriveVerdict } from '../model';
import type { DeviceFiles, WriteReceipt } from '../records';
import { receiptOutcome } from './records';
import { fileTime, receiptTime } from '../texts/shownTime';

/** What the last read of the logger's files found, with the newest receipt of that logger. */
export type DriveContentsResult =
  | { kind: 'read'; files: DeviceFiles; receipt: WriteReceipt | null }
  | { kind: 'failed'; sentence: string };

/** Whether the logger took a write, as its files showed when last read. */
export interface ReceiptTaken {
  receipt: WriteReceipt;
  taken: boolean;
}

/** A write that stood, as much of it as the verdict goes by. */
export interface StoodWrite {
  text: string;
  /** UTC, ISO 8601, as a receipt keeps it. */
  time: string;
  profileName: string;
}

/**
 * The verdict on a write that stood, from the logger's files as last read. Null when CONFIG.TXT holds
 * another text: that is a configuration of its own, shown as such.
 */
export function verdictOnWrite(files: DeviceFiles, write: StoodWrite): DriveVerdict | null {
  if (files.config) return files.config.text === write.text ? { kind: 'waiting' } : null;
  const info = files.info;
  if (info && fileTime(info.modifiedAt).getTime() > receiptTime(write.time).getTime()) {
    return { kind: 'applied', profileName: write.profileName, writtenAt: write.time };
  }
  return { kind: 'unconfirmed', infoModifiedAt: info?.modifiedAt ?? null };
}

/**
 * The verdict on the newest receipt of a logger, from its files as last read. Null with no receipt,
 * with a failed one (nothing of it reached the logger, so it is never waiting nor applied), and when
 * CONFIG.TXT holds another text.
 */
export function applyVerdict(
  files: DeviceFiles,
  receipt: WriteReceipt | null,
): DriveVerdict | null {
  if (!receipt || receiptOutcome(receipt) !== 'written') return null;
  return verdictOnWrite(files, {
    text: receipt.text,
    time: receipt.time,
    profileName: receipt.profile.displayName,
  });
}

/**
 * Whether the logger took its newest write, for that write's row in the history: known once its files
 * were read and they tell (INFO.TXT came after the write, or the text still waits as CONFIG.TXT);
 * null whenever they do not.
 */
export function receiptTaken(
  result: DriveContentsResult | null,
  verdict: DriveVerdict | null,
): ReceiptTaken | null {
  if (result?.kind !== 'read' || result.receipt === null || verdict === null) return null;
  if (verdict.kind === 'applied') return { receipt: result.receipt, taken: true };
  if (verdict.kind === 'waiting') return { receipt: result.receipt, taken: false };
  return null;
}
