// The sentence for a verdict on the newest write, shared by the drive section and the command line's
// status, so that both say the same of the same files.

import type { DriveVerdict } from '../views/DriveContents';
import { receiptTime, shownFileTime, shownTime } from './shownTime';
import { appliedNote, unconfirmedNote, type UiTexts } from './uiTexts';

export function verdictText(verdict: DriveVerdict, texts: UiTexts): string {
  switch (verdict.kind) {
    case 'waiting':
      return texts.notAppliedYet;
    case 'applied':
      return appliedNote(verdict.profileName, shownTime(receiptTime(verdict.writtenAt)));
    case 'unconfirmed':
      return unconfirmedNote(
        verdict.infoModifiedAt === null ? null : shownFileTime(verdict.infoModifiedAt),
      );
  }
}
