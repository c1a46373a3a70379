import { useEffect, useMemo, useSyncExternalStore } from 'react';
import { useAuth } from '../../shell/auth/useAuth';
import { cachedEmoteCategories, emoteCacheSnapshot, subscribeEmoteCache } from '../emoteCache';
import { mergeCategories } from './emoteCategories';
import { claimEmoteCacheFor, ensureChannelEmotes, ensureEmoteCatalogue } from './ensureEmoteCatalogue';
import type { EmoteCategory } from './emoteTypes';

export interface TwitchEmotes {
  categories: EmoteCategory[];
  /** Nothing to show yet while a load is under way. */
  loading: boolean;
}

const NO_CATEGORIES: EmoteCategory[] = [];

/**
 * The signed-in user's emote catalogue for a chat panel's channel, from the page-wide cache as it fills. Asks Twitch
 * when the cache has nothing for the user (or only an empty or failed load), and for the channel's list, which adds
 * the channel's follower emotes.
 */
export function useTwitchEmotes(broadcasterId?: string): TwitchEmotes {
  const { accessToken, user } = useAuth();
  const userId = user?.id ?? null;
  const cache = useSyncExternalStore(subscribeEmoteCache, emoteCacheSnapshot);

  const channel = broadcasterId && broadcasterId !== userId ? broadcasterId : null;
  useEffect(() => {
    if (!accessToken || !user) return;
    claimEmoteCacheFor(user.id);
    if (!cachedEmoteCategories(user.id)) ensureEmoteCatalogue(accessToken, user.id);
    if (channel) ensureChannelEmotes(accessToken, user.id, channel);
  }, [accessToken, user, channel]);

  const mine = userId !== null && cache.userId === userId;
  const base = mine ? cache.base : null;
  const extra = mine && channel ? cache.channels.get(channel) : undefined;
  const categories = useMemo(
    () => (base || extra ? mergeCategories(base?.categories ?? NO_CATEGORIES, extra?.categories ?? NO_CATEGORIES) : NO_CATEGORIES),
    [base, extra],
  );
  if (!accessToken || !user) return { categories: NO_CATEGORIES, loading: false };
  const waiting = !base || base.status === 'loading' || extra?.status === 'loading';
  return { categories, loading: categories.length === 0 && waiting };
}
