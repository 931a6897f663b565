// Whether the logger took the newest configuration written to it: the one shape that the rule
// (app/applyVerdict.ts), its sentence (texts/verdictText.ts), the drive section and the command line's
// status share.

/** Whether the logger took the newest configuration written to it, as its files show. */
export type DriveVerdict =
  /** CONFIG.TXT is there with exactly the text written. */
  | { kind: 'waiting' }
  /** CONFIG.TXT is gone and INFO.TXT was written after the receipt. */
  | { kind: 'applied'; profileName: string; writtenAt: string }
  /** CONFIG.TXT is gone, but INFO.TXT is older than the receipt (its time), or absent (null). */
  | { kind: 'unconfirmed'; infoModifiedAt: string | null };
