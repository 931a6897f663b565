// The records the page and the native side exchange, as the page sees them. Views, texts and the
// application state use these types without depending on how the commands travel.

/** What the search for the logger's drive found. */
export interface VolumeInfo {
  present: boolean;
  path: string | null;
  label: string | null;
  matchCount: number;
  ambiguous: boolean;
}

/**
 * One logger plugged into the computer, mounted or not. The identity fields are null for a logger
 * known only from its mount point, and wherever the system does not say.
 */
export interface DriveRecord {
  /** The mount point, or null while the logger is not mounted. */
  path: string | null;
  mounted: boolean;
  /** The block device, such as "/dev/sdb1". */
  device: string | null;
  /** Vendor and model, as the system names the drive. */
  driveName: string | null;
  serial: string | null;
  fileSystemUuid: string | null;
  /** In bytes. */
  size: number | null;
  canMount: boolean;
  canEject: boolean;
}

/** One profile as the page sees it. */
export interface ProfileInfo {
  id: string;
  displayName: string;
  path: string;
  builtIn: boolean;
  updatedAt: string | null;
}

/** Profile files the listing left out, and the folder they are in. */
export interface UnlistedProfiles {
  count: number;
  folder: string;
}

/** The host systems whose texts the page knows; any other host is "other". */
export type HostOs = 'macos' | 'windows' | 'other';
