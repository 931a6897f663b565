// How the page keeps profile names apart: which names clash, and the names it makes for a loaded
// file, a second profile of a taken name and a duplicate.

import { trimText } from '../model';
import type { ProfileInfo } from '../records';

/** A name as the list tells names apart: trimmed, in any letter case. */
function nameKey(name: string): string {
  return trimText(name).toLowerCase();
}

/**
 * Every listed profile (built-in entry included) that `name` names: the one rule by which the window
 * keeps names apart and the command line finds a profile by its name. Ids play no part.
 */
export function profilesNamed(profiles: readonly ProfileInfo[], name: string): ProfileInfo[] {
  const key = nameKey(name);
  return profiles.filter((profile) => nameKey(profile.displayName) === key);
}

/** The listed profile (built-in entry included) named `name`, other than the one of `exceptId`. */
export function profileNamed(
  profiles: readonly ProfileInfo[],
  name: string,
  exceptId?: string,
): ProfileInfo | undefined {
  return profilesNamed(profiles, name).find((profile) => profile.id !== exceptId);
}

/** `name`, or the first of `numbered(2)`, `numbered(3)`… that no listed profile has. */
function firstFreeName(
  profiles: readonly ProfileInfo[],
  name: string,
  numbered: (n: number) => string,
): string {
  if (!profileNamed(profiles, name)) return name;
  for (let n = 2; ; n++) {
    const next = numbered(n);
    if (!profileNamed(profiles, next)) return next;
  }
}

/** `name`, or the first of "name (2)", "name (3)"… that no listed profile has. */
export function numberedName(profiles: readonly ProfileInfo[], name: string): string {
  return firstFreeName(profiles, name, (n) => `${name} (${n})`);
}

/** The day of `date` in the local calendar, as "2026-12-16". */
export function localDay(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/**
 * The name of a profile imported from a file. The logger's own file is always CONFIG.TXT, so that
 * name says nothing: the folder it came from ("R-7350") does. Any other file gives its name without
 * a final ".txt".
 */
export function profileNameFromPath(path: string): string {
  const parts = path.split(/[/\\]/);
  const fileName = parts.pop() ?? '';
  if (fileName.toLowerCase() === 'config.txt') {
    // "E:\CONFIG.TXT" names the drive letter; a file at the root of a Unix tree has no folder name.
    const folder = (parts.pop() ?? '').replace(/:$/, '');
    return folder === '' ? 'CONFIG' : folder;
  }
  const name = fileName.replace(/\.txt$/i, '');
  return name === '' ? 'Imported' : name;
}

/**
 * The names an import of `base` may have been given: `base`, then with the day and a number, as
 * `importedName` makes them. A later Load… of the same file finds its earlier profile by these.
 */
export function isImportedNameOf(name: string, base: string): boolean {
  if (name === base) return true;
  if (!name.startsWith(`${base} `)) return false;
  return /^[0-9]{4}-[0-9]{2}-[0-9]{2}( \([0-9]+\))?$/.test(name.slice(base.length + 1));
}

/** The name of a new profile from the file at `path`: its own name, else with the day, else numbered. */
export function importedName(profiles: readonly ProfileInfo[], path: string, today: Date): string {
  const base = profileNameFromPath(path);
  if (!profileNamed(profiles, base)) return base;
  return numberedName(profiles, `${base} ${localDay(today)}`);
}

/** The name of a duplicate of `name`: "name copy", then "name copy 2", "name copy 3"… */
export function copyName(profiles: readonly ProfileInfo[], name: string, suffix: string): string {
  const first = `${name} ${suffix}`;
  return firstFreeName(profiles, first, (n) => `${first} ${n}`);
}
