import { onSessionEnded } from '../shell/auth/sessionEvents';
import type { EmoteCategory } from './emotes/emoteTypes';

/**
 * The signed-in user's emote catalogue, shared by every picker of the page so that only the first opening waits
 * for Twitch. It holds one user's catalogue at a time.
 */
interface EmoteCache {
  categories: EmoteCategory[] | null;
  userId: string | null;
}

const cache: EmoteCache = { categories: null, userId: null };

/** The user id the cached catalogue belongs to, or null. */
export function cachedEmoteUserId(): string | null {
  return cache.userId;
}

/** The cached catalogue of `userId`, or null when there is none for that user. */
export function cachedEmoteCategories(userId: string): EmoteCategory[] | null {
  return cache.userId === userId && cache.categories && cache.categories.length > 0 ? cache.categories : null;
}

/** Keeps a loaded catalogue; an empty one is never kept, so the next opening asks again. */
export function storeEmoteCategories(userId: string, categories: EmoteCategory[]): void {
  if (categories.length === 0) return;
  cache.categories = categories;
  cache.userId = userId;
}

/** Forgets the catalogue: it belongs to one user. */
export function resetEmoteCache(): void {
  cache.categories = null;
  cache.userId = null;
}

// The catalogue belongs to the signed-in user: it goes when the session ends, by sign-out or a dropped token. The
// cache is written only after this module has loaded, so listening from here misses nothing.
onSessionEnded(resetEmoteCache);
