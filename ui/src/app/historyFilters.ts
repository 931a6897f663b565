// The history's rows and filters: what each row of a receipt shows, which rows a choice of logger, tag,
// profile and day lets through, and the entries of each filter, made from the receipts listed. A row
// is filtered by what it shows: the logger's name, its tag, the profile's name and the local day of
// its time in the page's zone.

import { english, type Translator } from '../i18n/translator';
import type { WriteReceipt } from '../records';
import { historyTime, localDay, receiptTime, type ZoneOffset } from '../texts/shownTime';
import { historyTexts, todayEntry } from '../texts/uiTexts';
import type {
  HistoryFilterEntries,
  HistoryFilterKey,
  HistoryFilters,
  HistoryRow,
} from '../views/HistoryView';
import { loggerName } from './loggerNames';
import { receiptOutcome } from './records';

export const historyFilterKeys = [
  'logger',
  'tag',
  'profile',
  'day',
] as const satisfies readonly HistoryFilterKey[];

export const noHistoryFilters: HistoryFilters = {
  logger: null,
  tag: null,
  profile: null,
  day: null,
};

/** The tag a receipt names, trimmed; '' for none, and for a receipt kept before loggers had tags. */
export function receiptTag(receipt: WriteReceipt): string {
  return receipt.logger.tag?.trim() ?? '';
}

/**
 * The row of one receipt, its times in `zone` (written by `writeTime`, in the language of `tr`), its
 * logger named in that language.
 */
export function historyRow(
  receipt: WriteReceipt,
  zone: ZoneOffset,
  tr: Translator = english,
  writeTime: (time: string) => string = (time) => historyTime(time, zone),
): HistoryRow {
  return {
    receipt,
    time: writeTime(receipt.time),
    logger: loggerName(receipt.logger, tr).text,
    tag: receiptTag(receipt),
    profile: receipt.profile.displayName,
    // A time that cannot be read has no day: it is listed under its own text.
    day: localDay(receiptTime(receipt.time), zone) || receipt.time,
    failed: receiptOutcome(receipt) === 'failed',
  };
}

/** The rows the filters let through, in the order given. */
export function filterRows(rows: readonly HistoryRow[], filters: HistoryFilters): HistoryRow[] {
  const chosen = historyFilterKeys.filter((key) => filters[key] !== null);
  if (chosen.length === 0) return [...rows];
  return rows.filter((row) => chosen.every((key) => row[key] === filters[key]));
}

// Names and tags in one order on every computer: the page's language must not reorder the list.
const collator = new Intl.Collator('en', { numeric: true, sensitivity: 'base' });

function byName(a: string, b: string): number {
  return collator.compare(a, b) || (a < b ? -1 : a > b ? 1 : 0);
}

/**
 * The entries of each filter: "All …" first, then each value the rows hold, once. Loggers, profiles
 * and tags by name ("No tag" last), days newest first with the page's today said so. A value chosen
 * that no row holds (the list was narrowed since) stays an entry, so the filter still shows what it
 * lets through.
 */
export function historyFilterEntries(
  rows: readonly HistoryRow[],
  filters: HistoryFilters,
  { today, zone, tr = english }: { today: Date; zone: ZoneOffset; tr?: Translator },
): HistoryFilterEntries {
  const values: Record<HistoryFilterKey, Set<string>> = {
    logger: new Set(),
    tag: new Set(),
    profile: new Set(),
    day: new Set(),
  };
  for (const row of rows) {
    for (const key of historyFilterKeys) values[key].add(row[key]);
  }
  for (const key of historyFilterKeys) {
    const chosen = filters[key];
    if (chosen !== null) values[key].add(chosen);
  }
  const todayDay = localDay(today, zone);
  const named = (set: Iterable<string>) =>
    [...set].sort(byName).map((value) => ({ value, label: value }));
  return {
    logger: [{ value: null, label: tr.known(historyTexts.allLoggers) }, ...named(values.logger)],
    tag: [
      { value: null, label: tr.known(historyTexts.allTags) },
      ...named([...values.tag].filter((tag) => tag !== '')),
      ...(values.tag.has('') ? [{ value: '', label: tr.known(historyTexts.noTag) }] : []),
    ],
    profile: [{ value: null, label: tr.known(historyTexts.allProfiles) }, ...named(values.profile)],
    day: [
      { value: null, label: tr.known(historyTexts.allDays) },
      // ISO days sort as text; newest first, as the rows are.
      ...[...values.day]
        .sort()
        .reverse()
        .map((value) => ({ value, label: value === todayDay ? todayEntry(value) : value })),
    ],
  };
}
