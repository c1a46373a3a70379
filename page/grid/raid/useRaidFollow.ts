import { useEffect, useState } from 'react';
import { EventSubChatClient } from '../../chat/client/EventSubChatClient';
import { followRaidsSwitch } from '../../shell/settings/storedSwitch';
import type { ChannelInfo } from '../state/streamTypes';
import { raidedChannel } from './raidChannel';

/** How long a tile offers to follow its channel's raid. */
export const RAID_OFFER_MS = 30_000;

export interface RaidOffer {
  channel: ChannelInfo;
  follow: () => void;
  dismiss: () => void;
}

/**
 * Hears the raids of the tile's channel. With "Follow raids by themselves" on, the tile follows at once; else it
 * offers to for `RAID_OFFER_MS`. Only the tile's own channel is heard, so a raid of a channel not in the grid
 * reaches no tile.
 */
export function useRaidFollow(broadcasterId: string, follow: (channel: ChannelInfo) => void): RaidOffer | null {
  const [followByItself] = followRaidsSwitch.use();
  const [offered, setOffered] = useState<{ from: string; channel: ChannelInfo } | null>(null);

  useEffect(
    () =>
      EventSubChatClient.getInstance().onRaid(broadcasterId, (raid) => {
        const channel = raidedChannel(raid);
        if (!channel) return;
        if (followByItself) follow(channel);
        else setOffered({ from: broadcasterId, channel });
      }),
    [broadcasterId, followByItself, follow],
  );

  const shown = offered?.from === broadcasterId ? offered : null;
  useEffect(() => {
    if (!shown) return;
    const expiry = setTimeout(() => setOffered(null), RAID_OFFER_MS);
    return () => clearTimeout(expiry);
  }, [shown]);

  if (!shown) return null;
  return {
    channel: shown.channel,
    follow: () => {
      setOffered(null);
      follow(shown.channel);
    },
    dismiss: () => setOffered(null),
  };
}
