import { useEffect, useEffectEvent, useState } from 'react';
import { pollEvery } from '../../shell/async/latestRun';
import { useAuth } from '../../shell/auth/useAuth';
import { TwitchRequestError, helixJson } from '../../shell/twitch/helix';

export const STATISTICS_POLL_MS = 60_000;

export interface StreamStatistics {
  viewerCount: number | null;
  followerCount: number | null;
  /** `started_at` as Twitch gives it. */
  startedAt: string | null;
}

interface StreamsReply {
  data?: { viewer_count?: unknown; started_at?: unknown }[];
}

interface FollowersReply {
  total?: unknown;
}

const NOTHING_KNOWN: StreamStatistics = { viewerCount: null, followerCount: null, startedAt: null };

/** An unsuccessful reply is ignored, so that the figures stay as they were; anything else ends the poll. */
async function unlessRefused<T>(request: Promise<T>): Promise<T | undefined> {
  try {
    return await request;
  } catch (error) {
    if (error instanceof TwitchRequestError) return undefined;
    throw error;
  }
}

/**
 * The channel's viewer count, start time and follower total, asked for when the tile appears and once a minute.
 * A channel that has gone offline keeps its last figures; each figure shows once it is known.
 */
export function useStreamStatistics(channelId: string): StreamStatistics {
  const { accessToken } = useAuth();
  // Each poll takes the token current at that moment, without restarting the timer when it changes.
  const currentToken = useEffectEvent(() => accessToken);
  const [statistics, setStatistics] = useState<StreamStatistics>(NOTHING_KNOWN);

  useEffect(
    () =>
      pollEvery(STATISTICS_POLL_MS, async (signal) => {
        const update = (change: Partial<StreamStatistics>) => {
          if (!signal.aborted) setStatistics((previous) => ({ ...previous, ...change }));
        };
        const accessToken = currentToken();
        if (!accessToken) return;
        try {
          const streams = await unlessRefused(
            helixJson<StreamsReply>('/helix/streams', accessToken, { query: { user_id: channelId }, signal }),
          );
          if (signal.aborted) return;
          const live = streams?.data?.[0];
          if (live && typeof live.viewer_count === 'number' && typeof live.started_at === 'string') {
            update({ viewerCount: live.viewer_count, startedAt: live.started_at });
          }
          const followers = await unlessRefused(
            helixJson<FollowersReply>('/helix/channels/followers', accessToken, {
              query: { broadcaster_id: channelId },
              signal,
            }),
          );
          if (typeof followers?.total === 'number') update({ followerCount: followers.total });
        } catch (error) {
          // A tile that went away mid-request aborted it: nothing to report.
          if (!signal.aborted) console.error('Failed to fetch stream info:', error);
        }
      }),
    [channelId],
  );

  return statistics;
}
