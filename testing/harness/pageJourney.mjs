// Page journeys in headless Chromium: their world, and pages opened in it with tokens in the host bridge's store.
import { useWorld } from '../world/index.mjs';
import { captureConsole, createHostBridge } from './browser.mjs';

export const UI_TIMEOUT = 15_000;

/**
 * Registers the file's hooks that start and stop the world of a page journey: the fake service with `fakeSettings`,
 * the built page and its player frames on their ports, and headless Chromium. Its `fake`, `site` and `browser` are
 * there once the `before` hook has run.
 */
export const usePageJourneyWorld = (fakeSettings = {}) => useWorld({ fake: fakeSettings, browser: true });

/**
 * A page in a fresh browser context whose host bridge stores `tokens` (a reply of the fake's `issueTokens`).
 * `watch(page)` runs before the page loads; its result is `watched`. `beforeLoad(page)` is awaited before the page
 * loads (to install Playwright's clock, say). The main view is not waited for.
 */
export async function openPage(
  world,
  { tokens, viewport = { width: 1600, height: 900 }, watch = () => undefined, beforeLoad = async () => {} },
) {
  const context = await world.browser.newContext({ viewport });
  const bridge = createHostBridge({
    tokens: { twitch_access_token: tokens.access_token, twitch_refresh_token: tokens.refresh_token },
  });
  await bridge.install(context);
  const consoleLines = captureConsole();
  const page = await context.newPage();
  consoleLines.attach(page);
  await beforeLoad(page);
  const watched = watch(page);
  await page.goto(world.site.url);
  return { context, page, bridge, consoleLines, watched, close: () => context.close() };
}

/** A page signed in as `userId` with fresh tokens, once its main view shows; `token` is the access token. */
export async function openSignedIn(world, { userId, viewport }) {
  const tokens = world.fake.issueTokens({ userId });
  const app = await openPage(world, { tokens, viewport });
  await app.page.getByRole('button', { name: 'Logout' }).waitFor({ timeout: UI_TIMEOUT });
  return { ...app, token: tokens.access_token };
}

/**
 * Every secret the page was handed or sent in this world so far (stored tokens, bearer tokens, refresh tokens and
 * device codes), for checks that none of them reached the console.
 */
export function secretsSent(world, bridge) {
  const secrets = new Set();
  for (const call of bridge.calls) if (call.command === 'set_stored_token') secrets.add(call.args.value);
  for (const request of world.fake.requests()) {
    if (request.body?.device_code) secrets.add(request.body.device_code);
    if (request.body?.refresh_token) secrets.add(request.body.refresh_token);
    const bearer = /^Bearer (\S+)$/.exec(request.headers.authorization ?? '');
    if (bearer) secrets.add(bearer[1]);
  }
  return secrets;
}

/** The fake embed script's player records of every player frame of the page (each player has a frame of its own). */
export async function fakePlayerRecords(page) {
  const records = await Promise.all(page.frames().map((f) => f.evaluate(() => window.__fakeTwitchPlayers ?? []).catch(() => [])));
  return records.flat();
}
