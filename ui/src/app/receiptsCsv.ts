// The history of writes as a CSV file for a spreadsheet: RFC 4180 with CRLF line ends, one receipt a
// row, in the order given.

import type { WriteReceipt } from '../records';

export const receiptsCsvHeader = [
  'time',
  'fileSystemUuid',
  'serial',
  'driveName',
  'mountPoint',
  'profileId',
  'profileName',
  'sha256',
  'text',
] as const;

// A spreadsheet runs a cell that starts with one of these as a formula; the leading quote makes it text.
const formulaStart = /^[=+\-@\t\r]/;
const needsQuotes = /[",\r\n]/;

/** One cell: null as empty, a formula start defused, quoted where a comma, quote or line end is in it. */
export function csvField(value: string | null): string {
  if (value === null) return '';
  const safe = formulaStart.test(value) ? `'${value}` : value;
  return needsQuotes.test(safe) ? `"${safe.replaceAll('"', '""')}"` : safe;
}

/** Rows of cells as CSV text, every row ended by CRLF. */
export function csvText(rows: readonly (readonly (string | null)[])[]): string {
  return rows.map((row) => `${row.map(csvField).join(',')}\r\n`).join('');
}

/** The receipts as a CSV file: the header row, then one row per receipt. */
export function receiptsCsv(records: readonly WriteReceipt[]): string {
  return csvText([
    receiptsCsvHeader,
    ...records.map(({ time, logger, profile, sha256, text }) => [
      time,
      logger.fileSystemUuid,
      logger.serial,
      logger.driveName,
      logger.mountPoint,
      profile.id,
      profile.displayName,
      sha256,
      text,
    ]),
  ]);
}
