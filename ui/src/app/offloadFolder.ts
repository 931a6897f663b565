// The folder a logger's recordings are copied into, under the destination the user chose: named by
// what the user calls the logger (its tag), else by what identifies it, so that a fleet's copies sort
// by logger; one that tells no identity gets the name of its mount and the time of the copy, which
// another logger may have tomorrow, and the caller says so.

import { loggerName, type LoggerFacts } from './loggerNames';

export interface OffloadFolder {
  name: string;
  /** False when the name is only the logger's mount and the time. */
  identified: boolean;
}

/**
 * A name every desktop file system takes as one folder: the characters FAT, exFAT and NTFS refuse
 * (and the path separators) become "-", control characters go, and trailing dots and spaces, which
 * Windows drops, are trimmed.
 */
export function folderSafe(text: string): string {
  const replaced = text
    .replace(/[\u0000-\u001f\u007f]/g, '')
    .replace(/[/\\:*?"<>|]/g, '-')
    .replace(/[. ]+$/, '')
    .trim();
  return replaced === '' || replaced === '.' || replaced === '..' ? 'logger' : replaced;
}

/**
 * The logger's folder name: `tag` where the user gave one, else the logger's name by its identity; a
 * logger without one gets the last part of its mount point and the time of the copy, `localTime` in
 * the program's form ("2027-01-02 14:05:09 +0100"), written "14.05.09".
 */
export function offloadFolder(
  facts: LoggerFacts,
  tag: string | null,
  localTime: string,
): OffloadFolder {
  const trimmedTag = tag?.trim() ?? '';
  if (trimmedTag !== '') return { name: folderSafe(trimmedTag), identified: true };
  const named = loggerName(facts);
  if (named.identified) return { name: folderSafe(named.text), identified: true };
  const mountName =
    (facts.mountPoint ?? '')
      .split('/')
      .filter((part) => part !== '')
      .pop() ?? 'logger';
  const time = /\d{2}:\d{2}:\d{2}/.exec(localTime)?.[0].replace(/:/g, '.') ?? '';
  return { name: folderSafe(time === '' ? mountName : `${mountName} ${time}`), identified: false };
}
