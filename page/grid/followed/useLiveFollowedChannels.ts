import { useCallback, useEffect, useState } from 'react';
import { useLatestRun } from '../../shell/async/latestRun';
import { useAuth } from '../../shell/auth/useAuth';
import type { LiveFollowedChannel } from './liveFollowed';
import { fetchLiveFollowedChannels } from './liveFollowed';

export interface LiveFollowedState {
  channels: LiveFollowedChannel[];
  loading: boolean;
  error: string | null;
  /** Loads the list again (the "Retry" button). */
  reload: () => void;
}

/**
 * The live followed channels, loaded whenever the panel opens and again when the token or the user changes while
 * it is open. Loads may overlap (a reopen or a token refresh mid-load): only the one started last sets the list,
 * the error and the spinner, so a slow answer for an older token can neither replace the newer list nor stop the
 * spinner early.
 */
export function useLiveFollowedChannels(isOpen: boolean): LiveFollowedState {
  const { accessToken, user } = useAuth();
  const userId = user?.id;
  const [channels, setChannels] = useState<LiveFollowedChannel[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const loads = useLatestRun();

  const reload = useCallback(() => {
    if (!accessToken || !userId) return;
    const load = loads.start();
    const isLatest = () => !load.aborted;
    setLoading(true);
    setError(null);
    fetchLiveFollowedChannels(accessToken, userId)
      .then((list) => {
        if (isLatest()) setChannels(list);
      })
      .catch((failure: unknown) => {
        console.error('Error fetching followed channels:', failure);
        if (isLatest()) setError('Failed to load followed channels');
      })
      .finally(() => {
        if (isLatest()) setLoading(false);
      });
  }, [accessToken, userId, loads]);

  useEffect(() => {
    if (isOpen) reload();
  }, [isOpen, reload]);

  return { channels, loading, error, reload };
}
