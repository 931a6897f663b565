import { appendWriteReceipt } from '../bridge';
import type { DriveRecord, ReceiptProfile, WriteReceipt } from '../records';
import { receiptNotSaved } from '../texts/uiTexts';
import { receiptLoggerOf, writeReceiptFrom } from './records';
import { useLatest } from './useLatest';

export interface ReceiptsInput {
  deviceId: string;
  /** The profile the form's configuration comes from. */
  profile: ReceiptProfile;
  /** Shows a warning to the user. */
  show: (message: string) => void;
}

export interface Receipts {
  /**
   * Stores the record of a successful write of `text` to `drive`; resolves to the stored record, or
   * to null after telling the user that it could not be stored.
   */
  record: (drive: DriveRecord, text: string) => Promise<WriteReceipt | null>;
}

/** The record of every write: one receipt per logger written, kept by the native side. */
export function useReceipts(input: ReceiptsInput): Receipts {
  const { deviceId, show } = input;
  // A write's reply comes long after its press; the receipt names the profile as it is then.
  const profile = useLatest(input.profile);
  const record = async (drive: DriveRecord, text: string) => {
    try {
      const reply = await appendWriteReceipt(
        deviceId,
        receiptLoggerOf(drive),
        profile.current,
        text,
      );
      return writeReceiptFrom(reply);
    } catch (error) {
      // The write itself stands: only its record is missing, and the user hears of that alone.
      show(receiptNotSaved(error instanceof Error ? error.message : String(error)));
      return null;
    }
  };
  return { record };
}
