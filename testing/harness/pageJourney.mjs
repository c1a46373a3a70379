// The world of a page journey, started once per test file: the fake Twitch service on the port that the page under
// test is built for, the built page and its player frames on their localhost ports and headless Chromium; and pages opened in it with tokens
// in the host bridge's store.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { startFakeTwitch } from '../fake-twitch/server.mjs';
import { captureConsole, createHostBridge, launchBrowser, servePage } from './browser.mjs';

export const UI_TIMEOUT = 15_000;
const FAKE_TWITCH_PORT = 17800;
// The origins the page and its player frames are built for, as the host serves them.
const PAGE_PORT = 1420;
const PLAYER_FRAME_PORT = 1421;

/**
 * Registers the file's hooks that start and stop the world; `fakeSettings` are the fake service's settings at start.
 * Its `fake`, `site` and `browser` are there once the `before` hook has run.
 */
export function usePageJourneyWorld(fakeSettings = {}) {
  const world = {};
  before(async () => {
    const dist = process.env.TESSELLON_PAGE_DIST;
    assert.ok(dist, 'TESSELLON_PAGE_DIST must name a page build made for the fake Twitch service on 127.0.0.1:17800');
    assert.ok(existsSync(join(dist, 'index.html')), `no index.html in TESSELLON_PAGE_DIST (${dist})`);
    const playerFrames = process.env.TESSELLON_PLAYER_FRAME_DIST;
    assert.ok(playerFrames && existsSync(join(playerFrames, 'index.html')), 'TESSELLON_PLAYER_FRAME_DIST must name the player frame build');
    world.fake = await startFakeTwitch({ ...fakeSettings, port: FAKE_TWITCH_PORT });
    world.site = await servePage(dist, { port: PAGE_PORT });
    world.playerFrames = await servePage(playerFrames, { port: PLAYER_FRAME_PORT });
    world.browser = await launchBrowser();
  });
  after(async () => {
    await world.browser?.close();
    await world.playerFrames?.close();
    await world.site?.close();
    await world.fake?.close();
  });
  return world;
}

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
