import { useCallback, useEffect, useRef, useState } from 'react';
import { useLatestRun } from '../../shell/async/latestRun';
import { useAuth } from '../../shell/auth/useAuth';
import type { ChannelInfo } from '../state/streamTypes';
import { searchLiveChannels } from './channelSearchRequest';

/** Typing must stand still this long before the text is searched. */
export const SEARCH_DEBOUNCE_MS = 300;

export interface ChannelSearch {
  results: ChannelInfo[];
  isLoading: boolean;
  error: string | null;
  search: (text: string) => void;
  clearResults: () => void;
}

/**
 * A debounced Helix channel search. Requests are never cancelled, but only the answer to the latest one is kept:
 * answers arrive in any order, and an older one landing last must not replace the results of newer text.
 */
export function useChannelSearch(): ChannelSearch {
  const { accessToken } = useAuth();
  const [results, setResults] = useState<ChannelInfo[]>([]);
  const [isLoading, setIsLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // An answer to a request that is no longer the latest sent (or that lands after unmount) is dropped.
  const requests = useLatestRun();
  // Read when the timer fires, so a token refreshed during the wait is the one sent.
  const token = useRef(accessToken);
  useEffect(() => {
    token.current = accessToken;
  }, [accessToken]);

  const cancelPending = useCallback(() => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  }, []);

  useEffect(() => cancelPending, [cancelPending]);

  const run = useCallback(async (text: string) => {
    const accessToken = token.current;
    if (!accessToken) {
      setError('Not authenticated');
      return;
    }
    const request = requests.start();
    setIsLoading(true);
    setError(null);
    try {
      const found = await searchLiveChannels(text, accessToken);
      if (request.aborted) return;
      setResults(found);
    } catch (failure) {
      console.error('Search failed', failure);
      if (request.aborted) return;
      setError(failure instanceof Error && failure.message ? failure.message : 'Search failed');
      setResults([]);
    }
    setIsLoading(false);
  }, [requests]);

  const search = useCallback(
    (text: string) => {
      cancelPending();
      if (text.trim() === '') {
        setResults([]);
        setError(null);
        return;
      }
      timer.current = setTimeout(() => {
        timer.current = null;
        void run(text);
      }, SEARCH_DEBOUNCE_MS);
    },
    [cancelPending, run],
  );

  // The text a pending timer waits for is gone from the field once it is cleared, so that search goes too.
  const clearResults = useCallback(() => {
    cancelPending();
    setResults([]);
    setError(null);
  }, [cancelPending]);

  return { results, isLoading, error, search, clearResults };
}
