// The demo service: the fake Twitch seeded with the lively world, its nine grid channels each playing a clip of its
// own look, chat in every channel, and a device code that approves itself as the viewer a few seconds after it shows.
import { CLIP_LOOKS, ensurePlayerClip } from '../fake-twitch/player-clip.mjs';
import { startFakeTwitch } from '../fake-twitch/server.mjs';
import { LIVELY, VIEWER } from '../world/fixtures.mjs';
import { startLivelyChat } from './lively-chat.mjs';

/** The client id the demo build's page asks with: not a Twitch application's. */
export const DEMO_CLIENT_ID = 'demo0service0not0twitch000000a';
/** How long the device-code screen shows before the demo approves the code by itself. */
export const APPROVAL_DELAY_MS = 3_000;
/** The least player size at which the demo's players start by themselves. */
export const DEMO_PLAYER_MIN_SIZE = Object.freeze({ width: 160, height: 90 });
/** The chats' rates wander between these (messages a second in each channel). */
export const CHAT_RATE = Object.freeze({ min: 1, max: 30 });

/** Each grid channel's clip look: one each, so no two tiles look alike. */
export const GRID_LOOKS = Object.freeze(Object.fromEntries(LIVELY.grid.map((c, i) => [c.login, i % CLIP_LOOKS])));

/** Makes the demo's clips in `dir` (already there: nothing to do). */
export const makeDemoClips = (dir) => ensurePlayerClip(dir, { looks: Math.min(LIVELY.grid.length, CLIP_LOOKS) });

// Approves each new device code once it has been shown for a while, as the viewer would on Twitch's page.
async function approveCodes(fake, signal) {
  let after = 0;
  while (!signal.aborted) {
    let entry;
    try {
      entry = await fake.waitForRequest({ method: 'POST', path: '/oauth2/device' }, { timeoutMs: 3_600_000, after });
    } catch {
      if (signal.aborted) return;
      continue; // an hour without a sign-in: keep waiting
    }
    after = entry.seq;
    const timer = setTimeout(() => {
      const pending = fake.listDeviceGrants().filter((g) => g.state === 'pending').at(-1);
      if (pending) fake.approveDevice({ userId: VIEWER.id, userCode: pending.userCode });
    }, APPROVAL_DELAY_MS);
    timer.unref();
  }
}

/** Starts the demo service on `port` with its clips in `clipDir`; `stop()` ends it. */
export async function startDemoService({ port, host = '127.0.0.1', clipDir }) {
  await makeDemoClips(clipDir);
  const fake = await startFakeTwitch({
    port, host, clientId: DEMO_CLIENT_ID, playerClipDir: clipDir, playerClipLooks: GRID_LOOKS,
    // The code is shown with an address of the demo's own: nothing leads to Twitch.
    verificationUri: `http://${host}:${port}/activate`,
    // Smaller than Twitch's 400x300, so that all nine players of the grid start by themselves in the app's first
    // window (1400x900), as the demo's first sight.
    playerMinSize: DEMO_PLAYER_MIN_SIZE,
  });
  fake.seed(LIVELY.seed);
  fake.startChatFlood({ broadcasterIds: LIVELY.channels.map((c) => c.id), perSecond: CHAT_RATE.max, minPerSecond: CHAT_RATE.min, seed: 33 });
  const chat = startLivelyChat(fake);
  const approvals = new AbortController();
  void approveCodes(fake, approvals.signal);
  return {
    fake,
    async stop() {
      approvals.abort();
      chat.stop();
      await fake.close();
    },
  };
}
