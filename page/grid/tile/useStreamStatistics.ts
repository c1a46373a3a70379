import { useEffect, useEffectEvent, useReducer } from 'react';
import { pollEvery } from '../../shell/async/latestRun';
import { useAuth } from '../../shell/auth/useAuth';
import { TwitchRequestError, helixJson } from '../../shell/twitch/helix';
import { type LiveReport, useLiveReports } from './liveStreams';

export const STATISTICS_POLL_MS = 60_000;

export interface StreamStatistics {
  viewerCount: number | null;
  followerCount: number | null;
  /** `started_at` as Twitch gives it. */
  startedAt: string | null;
  /** When the tile learned that the stream had ended (ms since the epoch), or null while it is live. */
  offlineSince: number | null;
  /** The player said the stream ended or the channel is offline. */
  markOffline: () => void;
}

interface FollowersReply {
  total?: unknown;
}

interface State {
  viewerCount: number | null;
  followerCount: number | null;
  startedAt: string | null;
  offlineSince: number | null;
}

type Action = { type: 'report'; report: LiveReport } | { type: 'ended' } | { type: 'followers'; total: number };

const NOTHING_KNOWN: State = { viewerCount: null, followerCount: null, startedAt: null, offlineSince: null };

/**
 * A stream that ended keeps its last figures. Get Streams may list an ended stream for a while after the player
 * said it ended: only a stream with another start brings the tile back then.
 */
function reduce(state: State, action: Action): State {
  if (action.type === 'followers') return { ...state, followerCount: action.total };
  const offline = { ...state, offlineSince: state.offlineSince ?? Date.now() };
  if (action.type === 'ended') return offline;
  const { report } = action;
  if (report === null) return offline;
  if (state.offlineSince !== null && report.startedAt === state.startedAt) return state;
  return { ...state, viewerCount: report.viewerCount, startedAt: report.startedAt, offlineSince: null };
}

/**
 * The channel's viewer count, start time and follower total, asked for when the tile appears and once a minute
 * (the streams of all tiles in one request), and whether the stream has ended: Get Streams leaving the channel out,
 * or the player saying so. Each figure shows once it is known.
 */
export function useStreamStatistics(channelId: string): StreamStatistics {
  const { accessToken } = useAuth();
  // Each poll takes the token current at that moment, without restarting the timer when it changes.
  const currentToken = useEffectEvent(() => accessToken);
  const [state, dispatch] = useReducer(reduce, NOTHING_KNOWN);
  useLiveReports(channelId, (report) => dispatch({ type: 'report', report }));

  useEffect(
    () =>
      pollEvery(STATISTICS_POLL_MS, async (signal) => {
        const accessToken = currentToken();
        if (!accessToken) return;
        try {
          const followers = await helixJson<FollowersReply>('/helix/channels/followers', accessToken, {
            query: { broadcaster_id: channelId },
            signal,
          });
          if (!signal.aborted && typeof followers?.total === 'number') dispatch({ type: 'followers', total: followers.total });
        } catch (error) {
          // A refusal keeps the figure as it was; a tile that went away mid-request aborted it: nothing to report.
          if (!signal.aborted && !(error instanceof TwitchRequestError)) console.error('Failed to fetch stream info:', error);
        }
      }),
    [channelId],
  );

  return { ...state, markOffline: () => dispatch({ type: 'ended' }) };
}
