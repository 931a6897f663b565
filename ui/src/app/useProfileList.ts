import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { countUnlistedProfiles, listProfiles } from '../bridge';
import { sentenceOf } from '../commandError';
import type { ProfileInfo, UnlistedProfiles } from '../records';
import { builtInProfile, profileEntries, profileListFrom, unlistedFrom } from './records';

export interface ProfileList {
  /** The built-in entry named `defaultName`, then the stored profiles in the native side's order. */
  profiles: ProfileInfo[];
  /** The profile files the last listing had to leave out, while there are any. */
  unlisted: UnlistedProfiles | null;
  /** Why the last listing failed, or null while the listing works. */
  listingFailure: string | null;
  /** Lists the profiles again. It never rejects: what went wrong shows in the fields above. */
  refresh: () => Promise<void>;
}

/**
 * The records the first part asks for. A list of a few hundred, the usual case, comes in this one
 * reply; the first part of a long one arrives once the whole folder has been read.
 */
export const firstPartSize = 500;

/** The first part of a window's first listing, which the page may ask for before it draws. */
export const firstListingPart = { listing: '1', from: 0, count: firstPartSize } as const;

/**
 * The records each later part asks for. Each part is asked as soon as the one before has arrived and
 * takes the page about a millisecond to receive and check, so the window draws its frames in between;
 * the whole of a list of 50,000 in one reply held the page for several frames.
 */
export const laterPartSize = 2000;

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

/**
 * The stored profiles of one listing, read part by part, each part checked as it arrives. Null when
 * `wanted` says, between two parts, that the listing is no longer wanted. A list of more than one part
 * is handed over at the start of a frame, so that drawing it does not make a frame late either.
 */
async function readListing(
  deviceId: string,
  listing: string,
  wanted: () => boolean,
): Promise<ProfileInfo[] | null> {
  const part = (from: number, count: number) =>
    listProfiles(deviceId, { listing, from, count }).then(profileListFrom);
  const listed = await part(0, firstPartSize);
  if (listed.length < firstPartSize) return listed;
  for (;;) {
    if (!wanted()) return null;
    const next = await part(listed.length, laterPartSize);
    for (const profile of next) listed.push(profile);
    if (next.length < laterPartSize) break;
  }
  await nextFrame();
  return listed;
}

/** The profile list of the device, listed once at the start and again whenever `refresh` is called. */
export function useProfileList(deviceId: string, defaultName: string): ProfileList {
  const [profiles, setProfiles] = useState<ProfileInfo[]>(() => [builtInProfile(defaultName)]);
  const [unlisted, setUnlisted] = useState<UnlistedProfiles | null>(null);
  const [listingFailure, setListingFailure] = useState<string | null>(null);
  // Answers that arrive after the page is gone change nothing.
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  // Each listing has a number of its own, which also names it to the native side (the first is
  // `firstListingPart`'s, which the page may have asked for before it drew); only the newest one's
  // answers change the list, whichever arrives last.
  const newest = useRef(0);

  const refresh = useCallback(async () => {
    const listing = ++newest.current;
    const wanted = () => alive.current && newest.current === listing;
    try {
      const listed = await readListing(deviceId, String(listing), wanted);
      if (listed === null || !wanted()) return;
      setProfiles(profileEntries(listed, defaultName));
      setListingFailure(null);
    } catch (error) {
      if (!wanted()) return;
      setProfiles([builtInProfile(defaultName)]);
      setUnlisted(null);
      // No toast, as for all background work; but a list that shrank to Default says why, in place.
      setListingFailure(sentenceOf(error));
      return;
    }
    // Only a hint beside a list that worked: a failure to count shows nothing.
    try {
      const left = unlistedFrom(await countUnlistedProfiles(deviceId));
      if (wanted()) setUnlisted(left);
    } catch {
      if (wanted()) setUnlisted(null);
    }
  }, [deviceId, defaultName]);

  // Right after the first render, not after the first paint, as the other start-up work.
  useLayoutEffect(() => {
    void refresh();
  }, [refresh]);

  return { profiles, unlisted, listingFailure, refresh };
}
