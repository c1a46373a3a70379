import { useCallback, useEffect, useRef, useState } from 'react';
import { useAuth } from '../../shell/auth/useAuth';
import { invokeCommand } from '../../shell/host/invokeCommand';
import { useStreams } from '../state/useStreams';
import type { LaunchLookup } from './launchChannelLookup';
import { lookUpLaunchChannels } from './launchChannelLookup';
import { launchNoticeText } from './launchNotice';

/** The host's sign that launches have named channels since the page last asked (it carries nothing itself). */
export const LAUNCH_CHANNELS_EVENT = 'tessellon:launch-channels';
/** How long the notice about names left out stays, unless dismissed sooner. */
export const LAUNCH_NOTICE_MS = 15_000;

const NOTHING_FOUND: LaunchLookup = { live: [], unknown: [], offline: [] };

const strings = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : [];

/**
 * Adds the live channels that launches named on their command line, taken from the host when the signed-in view
 * starts and each time the host signals more; what cannot be added is told in `notice`, never dropped unsaid.
 */
export function useLaunchChannels(): { notice: string | null; dismiss: () => void } {
  const { accessToken } = useAuth();
  const grid = useStreams();
  const [notice, setNotice] = useState<string | null>(null);
  // The intake runs across awaits: it reads the session and the grid as they are when it gets there.
  const latest = useRef({ accessToken, grid });
  useEffect(() => {
    latest.current = { accessToken, grid };
  });

  useEffect(() => {
    async function takeAndAdd(): Promise<void> {
      let waiting: { logins?: unknown; rejected?: unknown };
      try {
        waiting = await invokeCommand('take_launch_channels');
      } catch (error) {
        console.warn('Could not take the channels of the command line:', error);
        return;
      }
      const logins = strings(waiting?.logins);
      const rejected = strings(waiting?.rejected);
      if (logins.length === 0 && rejected.length === 0) return;

      let lookup = NOTHING_FOUND;
      let failed: string[] = [];
      const token = latest.current.accessToken;
      if (logins.length > 0) {
        try {
          if (!token) throw new Error('Not signed in');
          lookup = await lookUpLaunchChannels(logins, token);
        } catch (error) {
          console.error('Failed to look up the channels of the command line:', error);
          failed = logins;
        }
      }

      // The grid's own rule decides what fits; a channel already in it is no news, one without room is told.
      const refused = latest.current.grid.addStreams(lookup.live);
      const noRoom = refused
        .filter(({ refusal }) => refusal !== 'Channel already in grid')
        .map(({ channel }) => channel.display_name);
      setNotice(launchNoticeText({ unknown: lookup.unknown, offline: lookup.offline, noRoom, rejected, failed }));
    }

    // One intake at a time; a signal during one makes it ask once more at its end.
    let running = false;
    let again = false;
    async function intake(): Promise<void> {
      if (running) {
        again = true;
        return;
      }
      running = true;
      try {
        do {
          again = false;
          await takeAndAdd();
        } while (again);
      } finally {
        running = false;
      }
    }

    const onSignal = () => void intake();
    window.addEventListener(LAUNCH_CHANNELS_EVENT, onSignal);
    void intake();
    return () => window.removeEventListener(LAUNCH_CHANNELS_EVENT, onSignal);
  }, []);

  useEffect(() => {
    if (notice === null) return;
    const timer = setTimeout(() => setNotice(null), LAUNCH_NOTICE_MS);
    return () => clearTimeout(timer);
  }, [notice]);

  const dismiss = useCallback(() => setNotice(null), []);
  return { notice, dismiss };
}
