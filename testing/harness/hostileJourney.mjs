// The world of the journeys against a hostile embed script: the fake's hostile stand-in for Twitch's player, live
// channels with a chatter, and a system browser that records every address it is asked to show.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { systemBrowserStub } from './host.mjs';
import { useHostJourneyWorld } from './hostJourney.mjs';
import { VIEWER, channelsNamed } from '../world/index.mjs';

export const CHATTER = { id: '3001', login: 'pixelfox', display_name: 'PixelFox', color: '#FF4500' };

/** Starts that world for the file's tests with `names` as its channels; `opened()` lists what the browser was asked. */
export function useHostilePlayerWorld(names) {
  const channels = channelsNamed(names);
  let openedLog;
  const world = useHostJourneyWorld({
    playerClip: true,
    fakeSettings: { playerScript: 'hostile' },
    seed: {
      users: [VIEWER, CHATTER, ...channels],
      channels: channels.map((c) => ({ broadcaster_id: c.id, is_live: true, viewer_count: 10 })),
    },
    driverEnv: (home) => {
      openedLog = join(home.dir, 'opened.txt');
      return { ...home.env, ...systemBrowserStub(home, `printf '%s\\n' "$1" >> '${openedLog}'`) };
    },
  });
  const opened = () => (existsSync(openedLog) ? readFileSync(openedLog, 'utf8').split('\n').filter(Boolean) : []);
  return { world, channels, opened };
}
