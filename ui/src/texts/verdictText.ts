// The sentence for a verdict on the newest write, shared by the drive section and the command line's
// status, so that both say the same of the same files.

import type { DriveVerdict } from '../model';
import { receiptTime, shownFileTime, shownTime } from './shownTime';
import type { UiTexts } from './uiTexts';

/**
 * `show` writes a time for the reader: the page's own way by default, the program's on the command line;
 * `texts` are in the reader's language.
 */
export function verdictText(
  verdict: DriveVerdict,
  texts: UiTexts,
  show: (when: Date) => string = shownTime,
): string {
  switch (verdict.kind) {
    case 'waiting':
      return texts.notAppliedYet;
    case 'applied':
      return texts.appliedNote(verdict.profileName, show(receiptTime(verdict.writtenAt)));
    case 'unconfirmed':
      return texts.unconfirmedNote(
        verdict.infoModifiedAt === null ? null : shownFileTime(verdict.infoModifiedAt, show),
      );
  }
}
