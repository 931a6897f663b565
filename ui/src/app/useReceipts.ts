import { useEffect } from 'preact/hooks';
import { takeCutOffWrites } from '../bridge';
import { sentenceOf } from '../commandError';
import type { WriteReceipt } from '../records';
import { receiptNotSaved, type UiTexts } from '../texts/uiTexts';
import { cutOffWritesFrom, writeReceiptFrom } from './records';
import { useLatest } from './useLatest';
import { useTranslator } from '../views/translatorContext';

export interface ReceiptsInput {
  deviceId: string;
  /** The window's texts, which name the device in the warning of a write cut off. */
  texts: UiTexts;
  /** Shows a warning to the user. */
  show: (message: string) => void;
}

export interface Receipts {
  /**
   * The receipt a write's reply carries, kept by the native side before it answered; null after
   * telling the user that it could not be kept.
   */
  settle: (reply: unknown) => WriteReceipt | null;
}

/**
 * The record of every write, one receipt per logger written, which the native write keeps itself; and
 * at the start, the writes that the end of an earlier run cut off before their receipt was kept.
 */
export function useReceipts(input: ReceiptsInput): Receipts {
  const { deviceId } = input;
  const tr = useTranslator();
  const show = useLatest(input.show);
  const texts = useLatest(input.texts);
  useEffect(() => {
    // Each is answered once, so the answer is shown even if it comes after a re-render.
    takeCutOffWrites(deviceId)
      .then(cutOffWritesFrom)
      .then(
        (writes) => {
          const told = writes.map((write) =>
            texts.current.cutOffWrite(write.mountPoint, write.profile?.displayName ?? null),
          );
          if (told.length > 0) show.current(told.join(' '));
        },
        // Nothing to tell: the folder lies beside the receipts, and a write's own reply tells of
        // trouble there.
        () => {},
      );
  }, [deviceId, show, texts]);

  const settle = (reply: unknown) => {
    try {
      return writeReceiptFrom(reply);
    } catch (error) {
      // The write itself stands: only its record is missing, and the user hears of that alone.
      show.current(receiptNotSaved(sentenceOf(error), tr));
      return null;
    }
  };
  return { settle };
}
