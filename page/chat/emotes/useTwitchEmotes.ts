import { useEffect, useState } from 'react';
import { useLatestRun } from '../../shell/async/latestRun';
import { useAuth } from '../../shell/auth/useAuth';
import { cachedEmoteCategories, cachedEmoteUserId, resetEmoteCache } from '../emoteCache';
import type { EmoteCategory } from './emoteTypes';
import { loadEmoteCatalogue } from './loadEmoteCatalogue';

export interface TwitchEmotes {
  categories: EmoteCategory[];
  loading: boolean;
}

/**
 * The signed-in user's emote catalogue, from the page-wide cache or else from Twitch. Loads when first used and
 * again when the session's token or user changes.
 */
export function useTwitchEmotes(): TwitchEmotes {
  const { accessToken, user } = useAuth();
  const [state, setState] = useState<TwitchEmotes>({ categories: [], loading: true });
  // A load outlives a picker closed meanwhile (its result still fills the cache), but only the newest load of this
  // use may set its state.
  const loads = useLatestRun();
  console.log('useTwitchEmotes - accessToken:', !!accessToken, 'user:', user?.id);

  useEffect(() => {
    const load = loads.start();
    console.log('useTwitchEmotes effect - accessToken:', !!accessToken, 'user:', user?.id);
    if (!accessToken || !user) {
      console.log('useTwitchEmotes - missing credentials, skipping fetch');
      setState({ categories: [], loading: false });
      return;
    }
    const userId = user.id;
    const cachedFor = cachedEmoteUserId();
    if (cachedFor !== null && cachedFor !== userId) {
      console.log('useTwitchEmotes - user changed, clearing cache');
      resetEmoteCache();
    }
    const cached = cachedEmoteCategories(userId);
    if (cached) {
      console.log('useTwitchEmotes - using cached categories:', cached.length);
      setState({ categories: cached, loading: false });
      return;
    }

    console.log('useTwitchEmotes - starting fetch, Client-Id:', 'present');
    setState({ categories: [], loading: true });
    void loadEmoteCatalogue(accessToken, userId).then((categories) => {
      if (!load.aborted) setState({ categories, loading: false });
      console.log('useTwitchEmotes - fetch complete');
    });
  }, [accessToken, user, loads]);

  return state;
}
