import { askAhead, getHostOs, listDeviceDrives, listProfiles } from '../bridge';
import { firstListingPart } from './useProfileList';

/**
 * Sends the queries of the window's first render before the page builds it. Drawing the window's
 * views is the longest part of its start, and the first commands would otherwise wait for it; the
 * hooks' own first queries (`useHostTexts`, `useProfileList`, `useDevicePoll`) take these answers.
 */
export function askStartupQueries(deviceId: string): void {
  askAhead(() => [
    getHostOs(),
    listProfiles(deviceId, firstListingPart),
    listDeviceDrives(deviceId),
  ]);
}
