// Real-host journeys: their world (the fake Twitch service, a private keyring, a fresh data home and WebKitWebDriver)
// and the steps every journey takes in the engine (signing in, adding channels through the search box, dragging,
// seeing players play).
import assert from 'node:assert/strict';
import { VIEWER, startWorld, useWorld } from '../world/index.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

const worldOptions = ({ fakeSettings = {}, seed, playerClip = false, driverEnv = (home) => home.env } = {}) => ({
  fake: fakeSettings,
  seed,
  playerClip,
  keyring: true,
  driver: { env: driverEnv },
});

/**
 * Starts the world of a real-host journey: the fake service with `fakeSettings` and holding `seed` (the viewer by
 * default), with the H.264 clip its players decode when `playerClip`; a keyring; a data home; and the driver, whose
 * hosts get `driverEnv(home)` (the data home's environment by default).
 */
export const startHostJourneyWorld = (options) => startWorld(worldOptions(options));

/** Registers the file's hooks that start and stop that world (options as for `startHostJourneyWorld`). */
export const useHostJourneyWorld = (options) => useWorld(worldOptions(options));

const MAIN_VIEW = `[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Logout')`;
const shown = (text) => `document.body.innerText.includes(${JSON.stringify(text)})`;
const withLimit = (timeoutMs) => timeoutMs && { timeoutMs };

/** Twitch starts a player by itself only at 400x300 or more: the window in which all nine of a 3x3 grid get that. */
export const NINE_PLAYER_WINDOW = Object.freeze({ width: 1920, height: 1080 });

/** Resizes the host's window (no window manager runs here) and waits until the page has the new size. */
export async function sizeWindow(session, { width, height } = NINE_PLAYER_WINDOW) {
  await session.cmd('POST', '/window/rect', { width, height });
  await session.waitFor(`window.innerWidth === ${width} && window.innerHeight === ${height}`, { what: `a ${width}x${height} window` });
}

/** Waits until the main view shows (a signed-in session), for up to `timeoutMs` (the driver's default otherwise). */
export function waitForMainView(session, { what = 'the main view', timeoutMs } = {}) {
  return session.waitFor(MAIN_VIEW, { what, ...withLimit(timeoutMs) });
}

/**
 * Puts `tokens` (as the fake issues them) in the host's token store through the automation flavour's test document,
 * which reaches the store directly; the session is left on that document. The page origin's Web Storage is emptied
 * too, so that no grid an earlier journey saved comes back, unless `keepStorage`.
 */
export async function storeTokensThroughBridge(session, tokens, { keepStorage = false } = {}) {
  await session.navigate('http://localhost:1420/automation/bridge.html');
  if (!keepStorage) await session.execute('localStorage.clear()');
  for (const [key, value] of [['twitch_access_token', tokens.access_token], ['twitch_refresh_token', tokens.refresh_token]]) {
    const refused = await session.executeAsync(`const done = arguments[arguments.length - 1];
      window.hostBridge.invoke('set_stored_token', ${JSON.stringify({ key, value })}).then(() => done(null), (e) => done(String(e)));`);
    if (refused) throw new Error(`the token store refused ${key}: ${refused}`);
  }
}

/**
 * Signs `session` in as `userId` with fresh tokens from `fake`, once the main view shows (Web Storage emptied unless
 * `keepStorage`, as for `storeTokensThroughBridge`). Returns the access token.
 */
export async function signInThroughBridge(session, fake, { userId = VIEWER.id, timeoutMs, keepStorage } = {}) {
  const tokens = fake.issueTokens({ userId });
  await storeTokensThroughBridge(session, tokens, { keepStorage });
  await session.navigate('http://localhost:1420/');
  await waitForMainView(session, { timeoutMs });
  return tokens.access_token;
}

/**
 * Signs in as a user does, from the sign-in screen: its button, the device code, and `fake` approving the newest
 * grant for `userId`; then waits for the main view.
 */
export async function signInWithDeviceCode(session, fake, { userId = VIEWER.id, timeoutMs } = {}) {
  await session.waitFor(shown('Login with Twitch'), { what: 'the sign-in screen', ...withLimit(timeoutMs) });
  await session.execute(`[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Login with Twitch').click()`);
  await session.waitFor(shown('Enter this code on Twitch:'), { what: 'the device code', ...withLimit(timeoutMs) });
  fake.approveDevice({ userCode: fake.listDeviceGrants().at(-1).userCode, userId });
  await waitForMainView(session, { timeoutMs });
}

/** The WebDriver id of the element that `css` selects, failing with what the driver said when there is none. */
export async function findElement(session, css) {
  const found = await session.cmd('POST', '/element', { using: 'css selector', value: css });
  assert.ok(found[ELEMENT], `${css}: ${JSON.stringify(found)}`);
  return found[ELEMENT];
}

/**
 * Types `channel`'s login into the header's search, clicks its row and waits until `count` elements match `tiles`
 * (the grid's tiles by default), each wait for up to `timeoutMs` (the driver's default otherwise).
 */
export async function addChannelBySearch(session, channel, count, { tiles = '.stream-tile', timeoutMs } = {}) {
  const field = await findElement(session, 'input[aria-label="Search channels"]');
  await session.cmd('POST', `/element/${field}/value`, { text: channel.login });
  const row = `[...document.querySelectorAll('.channel-search__row')].find((r) => r.textContent.includes(${JSON.stringify(channel.display_name)}))`;
  // Found and clicked in one step: the list may be drawn again between two calls.
  await session.waitFor(`(() => { const r = ${row}; r?.click(); return Boolean(r); })()`, {
    what: `the search row of ${channel.display_name}`,
    ...withLimit(timeoutMs),
  });
  await session.waitFor(`document.querySelectorAll(${JSON.stringify(tiles)}).length === ${count}`, { what: `tile ${count}`, ...withLimit(timeoutMs) });
}

/** The logins whose player frames have rendered video, from the fake's playback reports; of `among` only, when given. */
export function playingChannels(fake, among) {
  return new Set(fake.listPlayback().filter((r) => r.totalFrames > 0 && (!among || among.has(r.channel))).map((r) => r.channel));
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
