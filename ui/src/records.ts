// The records the page and the native side exchange, as the page sees them. Views, texts and the
// application state use these types without depending on how the commands travel; they are written
// once, in schema/bridge.json, from which both halves are generated.

export type {
  CutOffWrite,
  DeviceFile,
  DeviceFiles,
  DriveRecord,
  HostOs,
  LoggerTag,
  OffloadLoggerReport,
  ProfileInfo,
  ReceiptLogger,
  ReceiptOutcome,
  ReceiptProfile,
  Recording,
  RecordingList,
  RecordingPart,
  UnlistedProfiles,
  VolumeInfo,
  WriteReceipt,
  WriteReceiptList,
} from './generated/bridgeSchema';

/** The sentences the native side answers with, which the page also says where it can tell beforehand. */
export { sentences } from './generated/bridgeSchema';
