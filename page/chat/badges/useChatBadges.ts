import { useEffect, useMemo, useState } from 'react';
import { useAuth } from '../../shell/auth/useAuth';
import type { ChatBadge } from '../client/chatTypes';
import { loadBadgeSets } from './badgeCache';
import type { BadgeImage, BadgeSets } from './badgeSets';

/** The image of a message's badge, or null for a badge no set knows. */
export type BadgeLookup = (badge: ChatBadge) => BadgeImage | null;

const NONE: BadgeSets = new Map();

/** The badge images of a channel's chat: known once both sets have loaded, none until then. */
export function useChatBadges(broadcasterId: string): BadgeLookup {
  const { accessToken } = useAuth();
  const [sets, setSets] = useState({ global: NONE, channel: NONE });

  useEffect(() => {
    if (!accessToken || !broadcasterId) return;
    let current = true;
    void Promise.all([loadBadgeSets(accessToken, null), loadBadgeSets(accessToken, broadcasterId)]).then(([global, channel]) => {
      // From the cache the same sets come again (a renewed token): nothing to draw anew.
      if (current) setSets((before) => (before.global === global && before.channel === channel ? before : { global, channel }));
    });
    return () => {
      current = false;
    };
  }, [broadcasterId, accessToken]);

  // The channel's own sets first: its subscriber and bits badges replace the global ones.
  return useMemo(
    () => (badge) => sets.channel.get(badge.setId)?.get(badge.id) ?? sets.global.get(badge.setId)?.get(badge.id) ?? null,
    [sets],
  );
}
