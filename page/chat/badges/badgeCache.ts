import { onSessionEnded } from '../../shell/auth/sessionEvents';
import { type BadgeSets, fetchBadgeSets } from './badgeSets';

/**
 * Badge sets shared by every panel of the page: the global ones and each channel's, each asked for once, so a
 * second panel of a channel, or a channel shown again, waits for nothing. A load that failed is not kept, so the
 * next panel asks again.
 */
const loads = new Map<string, Promise<BadgeSets>>();

const EMPTY: BadgeSets = new Map();

/** The global sets with a null `broadcasterId`, else the channel's; empty when Twitch could not be asked. */
export function loadBadgeSets(accessToken: string, broadcasterId: string | null): Promise<BadgeSets> {
  const key = broadcasterId ?? '';
  let load = loads.get(key);
  if (!load) {
    load = fetchBadgeSets(accessToken, broadcasterId).catch((error: unknown) => {
      console.error('Failed to fetch chat badges:', error);
      loads.delete(key);
      return EMPTY;
    });
    loads.set(key, load);
  }
  return load;
}

/** Forgets every loaded set. */
export function resetBadgeCache(): void {
  loads.clear();
}

// Like the emote catalogue, the sets go with the session: the next sign-in starts from Twitch's current ones.
onSessionEnded(resetBadgeCache);
