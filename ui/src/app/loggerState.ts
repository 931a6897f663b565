// What state a logger is in, as its row in the window and the command line's status both say it. One
// rule for both: the window adds what only it knows (a write under way, the form's text), the command
// line leaves those out.

import type { DeviceFiles, DriveRecord, WriteReceipt } from '../records';
import { verdictOnWrite } from './applyVerdict';
import { receiptOutcome } from './records';
import { newestReceiptNaming } from './writtenLoggers';

export type LoggerState =
  | { kind: 'notMounted' }
  | { kind: 'ready' }
  | { kind: 'readOnly' }
  | { kind: 'writing' }
  /** Its newest write stood, and the logger has not been seen to take it yet. */
  | { kind: 'written'; profileName: string; writtenAt: string }
  /** A CONFIG.TXT waits on it that says something else than the form. */
  | { kind: 'differs' }
  /** It took its newest write: CONFIG.TXT is gone and INFO.TXT is newer than the write. */
  | { kind: 'applied'; profileName: string; writtenAt: string }
  /** Its newest write attempt failed, with the sentence the user was told. */
  | { kind: 'failed'; sentence: string };

/**
 * A write attempt this window made. The receipts say the same of a logger they can name, unless its
 * receipt could not be kept; for a drive that tells neither serial nor UUID only the session knows.
 */
export type SessionAttempt =
  | { outcome: 'written'; profileName: string; writtenAt: string; text: string }
  | { outcome: 'failed'; sentence: string; writtenAt: string };

export interface LoggerStateFacts {
  drive: DriveRecord;
  /** The receipts listed for the logger, newest first; only those of this very logger count. */
  receipts: readonly WriteReceipt[];
  /** Its CONFIG.TXT and INFO.TXT as last read; null before the first read or where it failed. */
  files: DeviceFiles | null;
  /** The form's CONFIG.TXT now; null on the command line, which has no form. */
  formText: string | null;
  /** A write to it is under way in this window. */
  writing?: boolean;
  /** This window's newest attempt on it, where its receipts cannot tell. */
  session?: SessionAttempt | null;
}

function attemptOfReceipt(receipt: WriteReceipt): SessionAttempt {
  return receiptOutcome(receipt) === 'failed'
    ? { outcome: 'failed', sentence: receipt.failure ?? '', writtenAt: receipt.time }
    : {
        outcome: 'written',
        profileName: receipt.profile.displayName,
        writtenAt: receipt.time,
        text: receipt.text,
      };
}

/** The later of the logger's newest receipt and this window's newest attempt on it. */
function newestAttempt(facts: LoggerStateFacts): SessionAttempt | null {
  // Its newest attempt, whatever its outcome.
  const receipt = newestReceiptNaming(facts.drive, facts.receipts);
  const session = facts.session ?? null;
  if (receipt === null) return session;
  if (session === null) return attemptOfReceipt(receipt);
  return Date.parse(session.writtenAt) > Date.parse(receipt.time)
    ? session
    : attemptOfReceipt(receipt);
}

/**
 * The one state of a logger. What happened last comes first: a write under way, then the newest
 * attempt (failed, taken, or waiting to be taken), and only then what the logger is without one:
 * read-only, holding a configuration of its own that differs from the form, or ready.
 */
export function loggerState(facts: LoggerStateFacts): LoggerState {
  const { drive, files, formText } = facts;
  if (facts.writing === true) return { kind: 'writing' };
  if (!drive.mounted || drive.path === null || drive.path === '') return { kind: 'notMounted' };
  const attempt = newestAttempt(facts);
  if (attempt?.outcome === 'failed') return { kind: 'failed', sentence: attempt.sentence };
  if (attempt?.outcome === 'written') {
    const written = { profileName: attempt.profileName, writtenAt: attempt.writtenAt };
    if (files === null) return { kind: 'written', ...written };
    const verdict = verdictOnWrite(files, {
      text: attempt.text,
      time: attempt.writtenAt,
      profileName: attempt.profileName,
    });
    if (verdict?.kind === 'applied') return { kind: 'applied', ...written };
    if (verdict !== null) return { kind: 'written', ...written };
    // CONFIG.TXT holds another text than the write: it is a configuration of its own, as below.
  }
  if (drive.readOnly) return { kind: 'readOnly' };
  if (files?.config && formText !== null && files.config.text !== formText)
    return { kind: 'differs' };
  return { kind: 'ready' };
}
