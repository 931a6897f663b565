// The command line's window on the page's model. The program evaluates this file, bundled on its own,
// in a JavaScript context of its own, so that its subcommands read, validate and write a text with
// exactly the catalogue, reader, writer and rules the window uses (textModel.ts, which check and format
// evaluate alone), and tell loggers, receipts and profiles apart by the window's own rules.

import { applyVerdict } from '../app/applyVerdict';
import { importedName, profilesNamed } from '../app/profileNames';
import {
  deviceFilesFrom,
  driveListFrom,
  profileEntriesFrom,
  receiptFilterOf,
  receiptListFrom,
} from '../app/records';
import { receiptsCsv } from '../app/receiptsCsv';
import { loggerName } from '../app/loggerNames';
import { offloadFolder } from '../app/offloadFolder';
import { loggerState, type LoggerState } from '../app/loggerState';
import { newestReceiptOf } from '../app/writtenLoggers';
import type { DriveRecord } from '../records';
import { textModelApiFor, type TextModelApi } from './textModel';
import { programTranslator } from '../i18n/plainTranslator';
import { receiptTime } from '../texts/shownTime';
import { programTime, programZone } from './programTime';
import { getDeviceModule, shippedDevices } from '../model';
import { loggerStateText, noWriteRecorded, uiTextsFor, type UiTexts } from '../texts/uiTexts';
import { verdictText } from '../texts/verdictText';
import { createTranslator, english, type Catalogue, type Translator } from '../i18n/translator';
import type { DriveVerdict } from '../model';

/** The command line's sentences in one language: the window's texts on Linux, and its translator. */
interface Speech {
  readonly tr: Translator;
  readonly texts: UiTexts;
}

/** The sentences in `tr`'s language. */
export function speechOf(tr: Translator): Speech {
  return { tr, texts: uiTextsFor('linux', getDeviceModule(), tr) };
}

/** A time of the command line's output, in the language's locale. */
const timeIn =
  ({ tr }: Speech) =>
  (when: Date) =>
    programTime(when, tr.locale);

function driveRecordFrom(drive: unknown): DriveRecord {
  return driveListFrom([drive])[0];
}

/**
 * Which receipts may be the logger's, as the drive section asks the native side for them; null when the
 * logger tells nothing that a receipt keeps, and then no receipt is asked for.
 */
export function receiptFilter(
  drive: unknown,
): { fileSystemUuid: string } | { serial: string } | null {
  return receiptFilterOf(driveRecordFrom(drive));
}

/**
 * Whether the logger took its newest write, as the drive section says it: `drive` is the logger's record
 * from list_device_drives, `files` what read_device_files answers, `receipts` what list_write_receipts
 * answers for `receiptFilter(drive)` (newest first). The verdict comes only from a receipt of this very
 * logger; with none, `text` says what the files show.
 */
export function driveVerdict(
  drive: unknown,
  files: unknown,
  receipts: unknown,
  speech: Speech = speechOf(english),
): { verdict: DriveVerdict | null; text: string } {
  const { tr, texts } = speech;
  const record = driveRecordFrom(drive);
  const shown = deviceFilesFrom(files);
  if (receiptFilterOf(record) === null) {
    return {
      verdict: null,
      text: texts.unidentifiedNote({ config: shown.config !== null, info: shown.info !== null }),
    };
  }
  const receipt = newestReceiptOf(record, receiptListFrom(receipts).records);
  const verdict = applyVerdict(shown, receipt);
  if (verdict) return { verdict, text: verdictText(verdict, texts, timeIn(speech)) };
  // With a receipt, no verdict means that CONFIG.TXT holds another text than the last write.
  return { verdict: null, text: receipt ? texts.differsFromLastWrite : tr.known(noWriteRecorded) };
}

/**
 * A logger's state as its row in the window says it, for the command line's status: `drive` from
 * list_device_drives, `files` what read_device_files answers (null for a logger not mounted, or whose
 * files could not be read), `receipts` what list_write_receipts answers for `receiptFilter(drive)`. The
 * command line has no form and no write under way, so those states never come.
 */
export function loggerStatus(
  drive: unknown,
  files: unknown,
  receipts: unknown,
  speech: Speech = speechOf(english),
): { name: string; state: LoggerState; text: string } {
  const record = driveRecordFrom(drive);
  const state = loggerState({
    drive: record,
    files: files === null ? null : deviceFilesFrom(files),
    receipts: receiptListFrom(receipts).records,
    formText: null,
  });
  return {
    name: loggerName({ ...record, mountPoint: record.path }).text,
    state,
    text: loggerStateText(state, (iso) => timeIn(speech)(receiptTime(iso)), speech.tr),
  };
}

/**
 * The folder a logger's recordings are copied into (offload): `drive` from list_device_drives, `tag` the
 * user's tag of it or null, `localTime` the program's local time of the copy. `identified` is false when
 * the name is only the logger's mount and the time.
 */
export function offloadFolderOf(
  drive: unknown,
  tag: string | null,
  localTime: string,
): { name: string; identified: boolean } {
  const record = driveRecordFrom(drive);
  return offloadFolder({ ...record, mountPoint: record.path }, tag, localTime);
}

/** The receipts as the history's export writes them, with the program's local times. */
export function historyCsv(receipts: unknown): string {
  return receiptsCsv(receiptListFrom(receipts).records, programZone);
}

/** The list the command line names profiles from: the window's, with its built-in entry. */
function profileEntries(stored: unknown) {
  // The built-in entry keeps its English name: the command line takes "Default" as its name in
  // every language, as scripts give it.
  return profileEntriesFrom(stored, english.t('Default'));
}

/**
 * The profiles `name` names, as the window tells names apart: `stored` is what list_profiles answers,
 * and the built-in entry (id "default") counts as one of them. None, one, or several to choose from.
 */
export function profilesNamedIn(
  stored: unknown,
  name: string,
): { id: string; displayName: string; builtIn: boolean }[] {
  return profilesNamed(profileEntries(stored), name).map(({ id, displayName, builtIn }) => ({
    id,
    displayName,
    builtIn,
  }));
}

/** The name of a profile imported from the file at `path`, as the window's Load… names it today. */
export function importedProfileName(stored: unknown, path: string, today: Date): string {
  return importedName(profileEntries(stored), path, today);
}

/** What the program calls: the text model's functions and the rest of the model. */
export interface ModelApi extends TextModelApi {
  /** JSON texts in, JSON text out. */
  receiptFilter(drive: string): string;
  driveVerdict(drive: string, files: string, receipts: string): string;
  /** `files` is "null" for a logger whose files are not read. */
  loggerStatus(drive: string, files: string, receipts: string): string;
  historyCsv(receipts: string): string;
  /** `tag` is JSON text (a string or null); JSON text out. */
  offloadFolder(drive: string, tag: string, localTime: string): string;
  /** `stored` as JSON text; JSON text out. */
  profilesNamed(stored: string, name: string): string;
  importedProfileName(stored: string, path: string): string;
}

/** The whole model's interface; its sentences in English until the program hands it a language. */
function modelApi(): ModelApi {
  const textApi = textModelApiFor(shippedDevices);
  let speech: Speech | undefined;
  const spoken = () => (speech ??= speechOf(english));
  return {
    ...textApi,
    useLanguage(tags, catalogue) {
      textApi.useLanguage(tags, catalogue);
      const tr = programTranslator(tags, catalogue);
      speech = speechOf(createTranslator(tr.locale, catalogue as Catalogue | null));
    },
    receiptFilter: (drive) => JSON.stringify(receiptFilter(JSON.parse(drive))),
    driveVerdict: (drive, files, receipts) =>
      JSON.stringify(
        driveVerdict(JSON.parse(drive), JSON.parse(files), JSON.parse(receipts), spoken()),
      ),
    loggerStatus: (drive, files, receipts) =>
      JSON.stringify(
        loggerStatus(JSON.parse(drive), JSON.parse(files), JSON.parse(receipts), spoken()),
      ),
    historyCsv: (receipts) => historyCsv(JSON.parse(receipts)),
    offloadFolder: (drive, tag, localTime) =>
      JSON.stringify(
        offloadFolderOf(JSON.parse(drive), JSON.parse(tag) as string | null, localTime),
      ),
    profilesNamed: (stored, name) => JSON.stringify(profilesNamedIn(JSON.parse(stored), name)),
    importedProfileName: (stored, path) =>
      importedProfileName(JSON.parse(stored), path, new Date()),
  };
}

(globalThis as { veltranaModel?: ModelApi }).veltranaModel = modelApi();
