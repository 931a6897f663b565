import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { countUnlistedProfiles, listProfiles } from '../bridge';
import { sentenceOf } from '../commandError';
import type { ProfileInfo, UnlistedProfiles } from '../records';
import { builtInProfile, profileEntriesFrom, unlistedFrom } from './records';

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

  const refresh = useCallback(async () => {
    try {
      const entries = profileEntriesFrom(await listProfiles(deviceId), defaultName);
      if (!alive.current) return;
      setProfiles(entries);
      setListingFailure(null);
    } catch (error) {
      if (!alive.current) return;
      setProfiles([builtInProfile(defaultName)]);
      setUnlisted(null);
      // No toast, as for all background work; but a list that shrank to Default says why, in place.
      setListingFailure(sentenceOf(error));
      return;
    }
    // Only a hint beside a list that worked: a failure to count shows nothing.
    try {
      const left = unlistedFrom(await countUnlistedProfiles(deviceId));
      if (alive.current) setUnlisted(left);
    } catch {
      if (alive.current) setUnlisted(null);
    }
  }, [deviceId, defaultName]);

  // Right after the first render, not after the first paint, as the other start-up work.
  useLayoutEffect(() => {
    void refresh();
  }, [refresh]);

  return { profiles, unlisted, listingFailure, refresh };
}
