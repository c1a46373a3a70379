import { cachedEmoteUserId, catalogueWriter, emoteCacheSnapshot, resetEmoteCache } from '../emoteCache';
import type { CatalogueEntry } from '../emoteCache';
import type { CatalogueResult } from './loadEmoteCatalogue';
import { loadChannelEmotes, loadEmoteCatalogue } from './loadEmoteCatalogue';
import type { EmoteCategory } from './emoteTypes';

/** A load is needed unless one is under way or one finished with emotes; an empty or failed one is asked again. */
const needsLoad = (entry: CatalogueEntry | null | undefined): boolean =>
  !entry || entry.status === 'failed' || (entry.status === 'done' && entry.categories.length === 0);

function run(
  write: (entry: CatalogueEntry) => void,
  previous: EmoteCategory[],
  load: (onProgress: (categories: EmoteCategory[]) => void) => Promise<CatalogueResult>,
): Promise<CatalogueResult> {
  // What an earlier, failed load gathered stays on show until this one has something.
  write({ categories: previous, status: 'loading' });
  return load((categories) => write({ categories, status: 'loading' })).then((result) => {
    write({ categories: result.categories, status: result.complete ? 'done' : 'failed' });
    return result;
  });
}

/** Forgets another user's catalogue before this user's is asked for or read. */
export function claimEmoteCacheFor(userId: string): void {
  const owner = cachedEmoteUserId();
  if (owner !== null && owner !== userId) resetEmoteCache();
}

/**
 * Loads the user's catalogue into the page-wide cache unless it is there or on its way. Started right after
 * sign-in, so that a picker opened later finds it ready or filling.
 */
export function ensureEmoteCatalogue(accessToken: string, userId: string): void {
  claimEmoteCacheFor(userId);
  const { base } = emoteCacheSnapshot();
  if (!needsLoad(base)) return;
  void run(catalogueWriter(userId, null), base?.categories ?? [], (onProgress) =>
    loadEmoteCatalogue(accessToken, userId, onProgress),
  );
}

/** Loads the user's list as Twitch gives it for one channel (with its follower emotes), unless it is there or on its way. */
export function ensureChannelEmotes(accessToken: string, userId: string, broadcasterId: string): void {
  claimEmoteCacheFor(userId);
  const entry = emoteCacheSnapshot().channels.get(broadcasterId);
  if (!needsLoad(entry)) return;
  void run(catalogueWriter(userId, broadcasterId), entry?.categories ?? [], (onProgress) =>
    loadChannelEmotes(accessToken, userId, broadcasterId, onProgress),
  );
}
