import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { listWriteReceipts, saveFileDialog, writeTextFile, type ReceiptFilter } from '../bridge';
import { sentenceOf } from '../commandError';
import { message } from '../i18n/message';
import type { DriveRecord, WriteReceipt, WriteReceiptList } from '../records';
import { historyTimeWriter, localDay, pageZone, type ZoneOffset } from '../texts/shownTime';
import { historyExported } from '../texts/uiTexts';
import type {
  HistoryFilterEntries,
  HistoryFilterKey,
  HistoryFilters,
  HistoryRow,
} from '../views/HistoryView';
import { useTranslator } from '../views/translatorContext';
import type { Clock } from './clock';
import { filterRows, historyFilterEntries, historyRow, noHistoryFilters } from './historyFilters';
import { receiptLine, receiptListFrom } from './records';
import { receiptsCsv } from './receiptsCsv';
import { useTransientText } from './useTransientText';

/** How long the note after an export stays. */
export const exportNoticeMs = 4000;

/** The history's two exports: the CSV for a spreadsheet, and the receipts with their exact texts. */
export type HistoryExport = 'csv' | 'texts';

const historyExports: Record<
  HistoryExport,
  {
    /** The save dialog's choices; the filter's name is a marked text. */
    options: { defaultPath: string; filters: { name: string; extensions: string[] }[] };
    text: (records: readonly WriteReceipt[], zone: ZoneOffset) => string;
  }
> = {
  csv: {
    options: {
      defaultPath: 'veltrana-writes.csv',
      filters: [{ name: 'CSV', extensions: ['csv'] }],
    },
    text: (records, zone) => receiptsCsv(records, zone),
  },
  // One receipt a line, each exactly as the store keeps it.
  texts: {
    options: {
      defaultPath: 'veltrana-writes.jsonl',
      filters: [{ name: message('JSON lines'), extensions: ['jsonl'] }],
    },
    text: (records) => records.map((record) => `${receiptLine(record)}\n`).join(''),
  },
};

/**
 * What narrows the history to the logger plugged in: its file system UUID, else its serial. Only one
 * logger, known by one of them, can be meant; in every other case null.
 */
export function connectedLoggerFilter(drives: readonly DriveRecord[]): ReceiptFilter | null {
  const only = drives.length === 1 ? drives[0] : undefined;
  if (only?.fileSystemUuid) return { fileSystemUuid: only.fileSystemUuid };
  if (only?.serial) return { serial: only.serial };
  return null;
}

export interface WriteHistoryInput {
  deviceId: string;
  /** Every logger plugged in. */
  drives: readonly DriveRecord[];
  /** Shows a failure to the user. */
  show: (message: string) => void;
  /** The page's clock, for the day filter's today. */
  clock: Clock;
  /** The zone the history's times and days are in: the page's. */
  zone?: ZoneOffset;
  /**
   * A write runs (the device bar stays while the history is shown): the list is asked again once it
   * has ended, so that it holds the write's receipt.
   */
  writing: boolean;
}

export interface WriteHistory {
  isOpen: boolean;
  open: () => void;
  close: () => void;
  /** Whether the switch can narrow the list: one identified logger is plugged in. */
  canNarrow: boolean;
  /** The list shows only the connected logger's receipts. */
  narrowed: boolean;
  setOnlyConnected: (on: boolean) => void;
  /** The receipts shown; null until the first answer. */
  list: WriteReceiptList | null;
  /** The sentence of a failed listing, which then stands in for the list. */
  failure: string | null;
  filters: HistoryFilters;
  setFilter: (key: HistoryFilterKey, value: string | null) => void;
  /** The entries of each filter, from the receipts listed. */
  entries: HistoryFilterEntries;
  /** The rows of the listed receipts that the filters let through, newest first. */
  rows: readonly HistoryRow[];
  exporting: boolean;
  /** The short note after an export; empty while there is none. */
  notice: string;
  exportShown: (kind: HistoryExport) => Promise<void>;
}

/**
 * The history of writes: whether the window shows it, the receipts it lists, its filters, the switch
 * and the export of what the filters show.
 */
export function useWriteHistory({
  deviceId,
  drives,
  show,
  clock,
  zone = pageZone,
  writing,
}: WriteHistoryInput): WriteHistory {
  const [isOpen, setOpen] = useState(false);
  const [onlyConnected, setOnlyConnected] = useState(false);
  const [list, setList] = useState<WriteReceiptList | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [filters, setFilters] = useState<HistoryFilters>(noHistoryFilters);
  const [exporting, setExporting] = useState(false);
  const exportUnderWay = useRef(false);
  const [notice, showNotice] = useTransientText(exportNoticeMs);
  const tr = useTranslator();

  const connected = connectedLoggerFilter(drives);
  const filter = onlyConnected ? connected : null;
  const uuid = filter?.fileSystemUuid;
  const serial = filter?.serial;

  // Asked when the history opens, whenever the logger it narrows to changes and after each write;
  // never on a poll that repeats the same loggers. An answer overtaken by a later question is dropped.
  useEffect(() => {
    if (!isOpen || writing) return;
    let current = true;
    const asked =
      uuid !== undefined ? { fileSystemUuid: uuid } : serial !== undefined ? { serial } : {};
    listWriteReceipts(deviceId, asked)
      .then((reply) => {
        if (!current) return;
        setList(receiptListFrom(reply));
        setFailure(null);
      })
      .catch((error: unknown) => {
        if (!current) return;
        setList(null);
        setFailure(sentenceOf(error));
      });
    return () => {
      current = false;
    };
  }, [isOpen, deviceId, uuid, serial, writing]);

  const allRows = useMemo(() => {
    if (list === null) return [];
    const writeTime = historyTimeWriter(tr.locale, zone);
    return list.records.map((receipt) => historyRow(receipt, zone, tr, writeTime));
  }, [list, zone, tr]);
  const rows = useMemo(() => filterRows(allRows, filters), [allRows, filters]);
  const now = clock();
  const today = localDay(now, zone);
  const entries = useMemo(
    () => historyFilterEntries(allRows, filters, { today: now, zone, tr }),
    // Made again when the day changes, not at each moment the clock gives.
    [allRows, filters, zone, today, tr],
  );

  const open = () => {
    if (isOpen) return;
    setList(null);
    setFailure(null);
    setOpen(true);
  };

  const exportShown = async (kind: HistoryExport) => {
    if (exportUnderWay.current || list === null) return;
    // What the list shows at the press is what goes out, whatever arrives while the chooser is open.
    const shown = rows.map((row) => row.receipt);
    const listed = list.records.length;
    exportUnderWay.current = true;
    setExporting(true);
    try {
      const chosen = historyExports[kind];
      const path = await saveFileDialog({
        ...chosen.options,
        filters: chosen.options.filters.map((filter) => ({
          ...filter,
          name: tr.known(filter.name),
        })),
      });
      if (path === null) return;
      await writeTextFile(path, chosen.text(shown, zone));
      showNotice(historyExported(path, { count: shown.length, of: listed }, tr));
    } catch (error) {
      show(sentenceOf(error));
    } finally {
      exportUnderWay.current = false;
      setExporting(false);
    }
  };

  return {
    isOpen,
    open,
    close: () => setOpen(false),
    canNarrow: connected !== null,
    narrowed: filter !== null,
    setOnlyConnected,
    list,
    failure,
    filters,
    setFilter: (key, value) => setFilters((current) => ({ ...current, [key]: value })),
    entries,
    rows,
    exporting,
    notice,
    exportShown,
  };
}
