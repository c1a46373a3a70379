import { onSessionEnded } from '../shell/auth/sessionEvents';
import type { EmoteCategory } from './emotes/emoteTypes';

/** One load's catalogue: what has arrived so far, and how the load stands. */
export interface CatalogueEntry {
  categories: EmoteCategory[];
  /** "failed": a request failed or a reply was unreadable; the next opening of a picker tries again. */
  status: 'loading' | 'done' | 'failed';
}

/**
 * The signed-in user's emote catalogue, shared by every picker of the page: the user's own catalogue, and per channel
 * the list Twitch gives for that channel (which adds the channel's follower emotes). It holds one user's at a time.
 */
export interface EmoteCacheState {
  userId: string | null;
  base: CatalogueEntry | null;
  channels: ReadonlyMap<string, CatalogueEntry>;
}

const EMPTY: EmoteCacheState = Object.freeze({ userId: null, base: null, channels: new Map() });

let state: EmoteCacheState = EMPTY;
/** Counts resets, so that a load started before one cannot write into the cache after it. */
let generation = 0;
const listeners = new Set<() => void>();

function update(next: EmoteCacheState): void {
  state = next;
  for (const listener of listeners) listener();
}

/** The current state; a new object after every change, as React's external stores need. */
export function emoteCacheSnapshot(): EmoteCacheState {
  return state;
}

export function subscribeEmoteCache(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** The user id the cached catalogue belongs to, or null. */
export function cachedEmoteUserId(): string | null {
  return state.userId;
}

/** The complete, non-empty catalogue of `userId`, or null when there is none for that user. */
export function cachedEmoteCategories(userId: string): EmoteCategory[] | null {
  const base = state.userId === userId ? state.base : null;
  return base && base.status === 'done' && base.categories.length > 0 ? base.categories : null;
}

/** Keeps a loaded catalogue; an empty one is never kept, so the next opening asks again. */
export function storeEmoteCategories(userId: string, categories: EmoteCategory[]): void {
  if (categories.length === 0) return;
  update({ userId, base: { categories, status: 'done' }, channels: state.userId === userId ? state.channels : new Map() });
}

/** Forgets the catalogue: it belongs to one user. Loads under way no longer write into it. */
export function resetEmoteCache(): void {
  generation += 1;
  update(EMPTY);
}

/**
 * Where one load writes: `key` null for the user's own catalogue, else a channel id. The writer does nothing once
 * the cache was reset or now belongs to another user.
 */
export function catalogueWriter(userId: string, key: string | null): (entry: CatalogueEntry) => void {
  const startedIn = generation;
  return (entry) => {
    if (generation !== startedIn || (state.userId !== null && state.userId !== userId)) return;
    if (key === null) {
      update({ userId, base: entry, channels: state.channels });
    } else {
      const channels = new Map(state.channels);
      channels.set(key, entry);
      update({ userId, base: state.base, channels });
    }
  };
}

// The catalogue belongs to the signed-in user: it goes when the session ends, by sign-out or a dropped token. The
// cache is written only after this module has loaded, so listening from here misses nothing.
onSessionEnded(resetEmoteCache);

/** The codes of the Twitch emotes the user owns as the cache holds them, with the channel's follower emotes. */
export function ownedTwitchEmoteNames(userId: string | undefined, broadcasterId: string): string[] {
  if (!userId || state.userId !== userId) return [];
  const categories = [...(state.base?.categories ?? []), ...(state.channels.get(broadcasterId)?.categories ?? [])];
  return categories.flatMap((category) => category.emotes.map((emote) => emote.name));
}
