// The world of a real-host journey, started once per test file: the fake Twitch service on the port that the host
// under test is built for, a private keyring, a fresh data home and WebKitWebDriver; and the steps every journey
// takes in the engine (signing in through the automation document, adding channels through the search box).
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { ensurePlayerClip } from '../fake-twitch/player-clip.mjs';
import { startFakeTwitch } from '../fake-twitch/server.mjs';
import { freshDataHome } from './host.mjs';
import { startKeyring } from './keyring.mjs';
import { startDriver } from './webdriver.mjs';

const FAKE_TWITCH_PORT = 17800;
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export const VIEWER = { id: '1001', login: 'viewer', display_name: 'Viewer' };
export const NINE_NAMES = ['Amber', 'Birch', 'Cedar', 'Delta', 'Ember', 'Fjord', 'Grove', 'Heron', 'Ivory'];
/** Channels 2001 onwards, one for each display name. */
export const channelsNamed = (names) =>
  names.map((name, i) => ({ id: String(2001 + i), login: name.toLowerCase(), display_name: name }));

/**
 * Registers the file's hooks that start and stop the world. `fakeSettings` are the fake service's settings at start
 * and `seed` what it holds; `playerClip` gives the fake the H.264 clip its players decode; `driverEnv(home)` is the
 * host's environment (the data home's by default). Its `fake`, `keyring`, `home` and `driver` are there once the
 * `before` hook has run.
 */
export function useHostJourneyWorld({ fakeSettings = {}, seed, playerClip = false, driverEnv = (home) => home.env }) {
  const world = {};
  let clipDir;
  before(async () => {
    if (playerClip) {
      clipDir = mkdtempSync(join(tmpdir(), 'tessellon-clip-'));
      await ensurePlayerClip(clipDir);
    }
    world.fake = await startFakeTwitch({ ...fakeSettings, ...(clipDir && { playerClipDir: clipDir }), port: FAKE_TWITCH_PORT });
    if (seed) world.fake.seed(seed);
    world.keyring = await startKeyring();
    world.home = freshDataHome();
    world.driver = await startDriver({ env: driverEnv(world.home) });
  });
  after(async () => {
    await world.driver?.stop();
    await world.keyring?.stop();
    await world.fake?.close();
    world.home?.remove();
    if (clipDir) rmSync(clipDir, { recursive: true, force: true });
  });
  return world;
}

/**
 * Signs `session` in as `userId` with fresh tokens from `fake`, once the main view shows; the automation flavour's
 * test document reaches the host's token store directly. Returns the access token.
 */
export async function signInThroughBridge(session, fake, { userId = VIEWER.id, timeoutMs } = {}) {
  const tokens = fake.issueTokens({ userId });
  await session.navigate('http://localhost:1420/automation/bridge.html');
  for (const [key, value] of [['twitch_access_token', tokens.access_token], ['twitch_refresh_token', tokens.refresh_token]]) {
    await session.executeAsync(`const done = arguments[arguments.length - 1];
      window.hostBridge.invoke('set_stored_token', ${JSON.stringify({ key, value })}).then(() => done(true), (e) => done(String(e)));`);
  }
  await session.navigate('http://localhost:1420/');
  await session.waitFor(`[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Logout')`, {
    what: 'the main view',
    ...(timeoutMs && { timeoutMs }),
  });
  return tokens.access_token;
}

/** The WebDriver id of the element that `css` selects, failing with what the driver said when there is none. */
export async function findElement(session, css) {
  const found = await session.cmd('POST', '/element', { using: 'css selector', value: css });
  assert.ok(found[ELEMENT], `${css}: ${JSON.stringify(found)}`);
  return found[ELEMENT];
}

/**
 * Types `channel`'s login into the header's search, clicks its row and waits until `count` elements match `tiles`
 * (the grid's tiles by default).
 */
export async function addChannelBySearch(session, channel, count, { tiles = '.stream-tile' } = {}) {
  const field = await findElement(session, 'input[aria-label="Search channels"]');
  await session.cmd('POST', `/element/${field}/value`, { text: channel.login });
  const row = `[...document.querySelectorAll('.channel-search__row')].find((r) => r.textContent.includes(${JSON.stringify(channel.display_name)}))`;
  // Found and clicked in one step: the list may be drawn again between two calls.
  await session.waitFor(`(() => { const r = ${row}; r?.click(); return Boolean(r); })()`, { what: `the search row of ${channel.display_name}` });
  await session.waitFor(`document.querySelectorAll(${JSON.stringify(tiles)}).length === ${count}`, { what: `tile ${count}` });
}

/**
 * Drags with the engine's own pointer events from `start` to `target` (viewport points): a first short move past
 * the drag threshold, then `moveMs` to the target and `pauseMs` there before the release.
 */
export async function pointerDrag(session, start, target, { moveMs, pauseMs }) {
  await session.cmd('POST', '/actions', {
    actions: [
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', origin: 'viewport', x: start.x, y: start.y, duration: 0 },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerMove', origin: 'viewport', x: start.x + 12, y: start.y, duration: 100 },
          { type: 'pointerMove', origin: 'viewport', x: target.x, y: target.y, duration: moveMs },
          { type: 'pause', duration: pauseMs },
          { type: 'pointerUp', button: 0 },
        ],
      },
    ],
  });
}
