import { useEffect, useRef, useState } from 'preact/hooks';
import { listWriteReceipts, readDeviceFiles } from '../bridge';
import { sentenceOf } from '../commandError';
import type { DeviceFiles, DriveRecord, WriteReceipt } from '../records';
import { deviceFilesFrom, receiptFilterOf, receiptListFrom } from './records';
import { useLatest } from './useLatest';
import { mountedLoggers } from './writtenLoggers';

/** What one read of a logger found: its two files and its receipts, or why the files could not be read. */
export type LoggerRead =
  | { kind: 'read'; files: DeviceFiles; receipts: readonly WriteReceipt[] }
  | { kind: 'failed'; sentence: string };

/**
 * Which logger a read is of: its mount point with what identifies it. A fresh logger that takes the
 * mount point of the one it replaced is another logger, and is read afresh.
 */
export function loggerKey(drive: DriveRecord): string {
  return JSON.stringify([drive.path, drive.fileSystemUuid, drive.serial]);
}

export interface LoggerReads {
  /** The newest read of `drive`; null before its first read answers, and once it is gone. */
  readOf: (drive: DriveRecord) => LoggerRead | null;
  /** Reads `drive` again: after a write to it, and on Refresh. */
  reread: (drive: DriveRecord) => void;
}

/**
 * The files and receipts of every mounted logger: read when a logger appears, again on request, never
 * on a poll that finds the same loggers. With twelve on a hub each row's state comes from its own read.
 */
export function useLoggerReads(deviceId: string, drives: readonly DriveRecord[]): LoggerReads {
  const [reads, setReads] = useState<ReadonlyMap<string, LoggerRead>>(new Map());
  // Each logger's reads are numbered; only the newest one's answer is kept, so a slow answer about a
  // logger that has gone never lands on the next one at its mount point.
  const numbers = useRef(new Map<string, number>());
  const mounted = mountedLoggers(drives);
  const keys = mounted.map(loggerKey);
  const latestMounted = useLatest(mounted);

  const receiptsOf = async (drive: DriveRecord): Promise<WriteReceipt[]> => {
    const filter = receiptFilterOf(drive);
    if (!filter) return [];
    try {
      return receiptListFrom(await listWriteReceipts(deviceId, filter)).records;
    } catch {
      // Without the receipts the files still show; they only say nothing about the writes.
      return [];
    }
  };

  const read = async (drive: DriveRecord) => {
    const key = loggerKey(drive);
    const number = (numbers.current.get(key) ?? 0) + 1;
    numbers.current.set(key, number);
    let next: LoggerRead;
    try {
      const files = deviceFilesFrom(await readDeviceFiles(deviceId, drive.path!));
      next = { kind: 'read', files, receipts: await receiptsOf(drive) };
    } catch (error) {
      next = { kind: 'failed', sentence: sentenceOf(error) };
    }
    if (numbers.current.get(key) !== number) return;
    setReads((shown) => new Map(shown).set(key, next));
  };

  const joinedKeys = JSON.stringify(keys);
  useEffect(() => {
    const present = new Set(keys);
    // A logger that went is forgotten, so that it is read afresh when it comes back.
    for (const key of [...numbers.current.keys()]) {
      if (!present.has(key)) numbers.current.delete(key);
    }
    setReads((shown) => {
      const kept = new Map([...shown].filter(([key]) => present.has(key)));
      return kept.size === shown.size ? shown : kept;
    });
    for (const drive of latestMounted.current) {
      if (!numbers.current.has(loggerKey(drive))) void read(drive);
    }
  }, [joinedKeys]);

  return {
    readOf: (drive) => reads.get(loggerKey(drive)) ?? null,
    reread: (drive) => {
      const key = loggerKey(drive);
      const shown = latestMounted.current.find((candidate) => loggerKey(candidate) === key);
      if (shown) void read(shown);
    },
  };
}
