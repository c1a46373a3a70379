import { useEffect, useMemo, useState } from 'react';
import { useEnabledEmoteServices } from '../../shell/settings/emoteServiceSwitches';
import { buildEmoteIndex, type EmoteIndex } from './emoteMatcher';
import type { ChannelEmoteSets } from './services/emoteServices';
import { loadServiceEmotes } from './services/loadServiceEmotes';

export interface ChannelEmotes {
  /** The sets loaded so far for the channel, by service. */
  sets: ChannelEmoteSets;
  /** The codes of the services switched on. */
  index: EmoteIndex;
}

/**
 * The emote services' sets of one channel, loaded when its panel opens (each service's sets appear as they arrive)
 * and for every service switched on later; a service switched off is left out at once.
 */
export function useChannelEmotes(broadcasterId: string): ChannelEmotes {
  const enabled = useEnabledEmoteServices();
  const [loaded, setLoaded] = useState<{ broadcasterId: string; sets: ChannelEmoteSets }>({ broadcasterId, sets: {} });

  useEffect(() => {
    // A picker outside any channel's panel has no channel to load for.
    if (broadcasterId === '') return;
    let current = true;
    for (const service of enabled) {
      void loadServiceEmotes(service, broadcasterId).then((sets) => {
        if (!current) return;
        setLoaded((previous) => ({
          broadcasterId,
          sets: { ...(previous.broadcasterId === broadcasterId ? previous.sets : {}), [service]: sets },
        }));
      });
    }
    return () => {
      current = false;
    };
  }, [broadcasterId, enabled]);

  return useMemo(() => {
    const sets = loaded.broadcasterId === broadcasterId ? loaded.sets : {};
    return { sets, index: buildEmoteIndex(sets, enabled) };
  }, [loaded, broadcasterId, enabled]);
}
