// The history of writes as a CSV file for a spreadsheet and for grep: RFC 4180 with CRLF line ends, one
// write a line, in the order given. The exact texts are the other export's (receiptLine, JSON lines):
// here each setting has a column of its own, read from the text as the form reads it.

import { settingKeys, settingsOfText } from '../model';
import type { WriteReceipt } from '../records';
import { localIsoTime, pageZone, receiptTime, type ZoneOffset } from '../texts/shownTime';
import { receiptOutcome } from './records';

export const receiptsCsvHeader = [
  'time',
  'fileSystemUuid',
  'serial',
  'driveName',
  'mountPoint',
  'tag',
  'profileId',
  'profileName',
  'outcome',
  'failure',
  'taken',
  ...settingKeys,
  'sha256',
] as const;

// A spreadsheet runs a cell that starts with one of these as a formula; the leading quote makes it text.
const formulaStart = /^[=+\-@\t\r]/;
const needsQuotes = /[",\r\n]/;
const lineBreak = /\r\n|\r|\n/g;

/** One cell: null as empty, a formula start defused, quoted where a comma, quote or line end is in it. */
export function csvField(value: string | null): string {
  if (value === null) return '';
  const safe = formulaStart.test(value) ? `'${value}` : value;
  return needsQuotes.test(safe) ? `"${safe.replaceAll('"', '""')}"` : safe;
}

/**
 * A cell of one line: each line break in a name or a sentence is written as the two characters "\n",
 * so that a write never takes more than its own line.
 */
function lineCell(value: string | null): string | null {
  return value === null ? null : value.replace(lineBreak, '\\n');
}

/** Rows of cells as CSV text, every row ended by CRLF. */
export function csvText(rows: readonly (readonly (string | null)[])[]): string {
  return rows.map((row) => `${row.map(csvField).join(',')}\r\n`).join('');
}

/**
 * The receipts as a CSV file: the header row, then one line per write, its time in `zone` (the page's,
 * or the command line's). Whether the logger took a write is not in its receipt, so that column is
 * empty; a setting the text does not give the logger (Wake with the schedule off) is empty too.
 */
export function receiptsCsv(records: readonly WriteReceipt[], zone: ZoneOffset = pageZone): string {
  return csvText([
    receiptsCsvHeader,
    ...records.map((receipt) => {
      const { time, logger, profile, failure, text, sha256 } = receipt;
      const settings = settingsOfText(text);
      return [
        localIsoTime(receiptTime(time), zone),
        logger.fileSystemUuid,
        logger.serial,
        logger.driveName,
        logger.mountPoint,
        logger.tag ?? null,
        profile.id,
        profile.displayName,
        receiptOutcome(receipt),
        failure ?? null,
        null,
        ...settingKeys.map((key) => settings[key] ?? null),
        sha256,
      ].map(lineCell);
    }),
  ]);
}
