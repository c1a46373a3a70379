// Sessions that outlast a network outage, the hours of Twitch's validation and the access token's lifetime, in
// headless Chromium against the fake Twitch service: a start while Twitch is unreachable, two hours of fake time under
// the strict validation check, and a minute of watching with tokens that live 20 s.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';
import { UI_TIMEOUT, openPage, secretsSent, usePageJourneyWorld } from '../harness/pageJourney.mjs';
import { CHAT_SUBSCRIPTION_TYPES } from '../fake-twitch/moderation-events.mjs';
import { VIEWER, until } from '../world/index.mjs';

const AURORA = { id: '2001', login: 'aurora', display_name: 'Aurora' };
const BOREALIS = { id: '2002', login: 'borealis', display_name: 'Borealis' };
const TOKEN_LIFETIME_S = 20;

const world = usePageJourneyWorld();

beforeEach(async () => {
  await world.fake.reset();
  world.fake.seed({
    users: [VIEWER, AURORA, BOREALIS],
    channels: [
      { broadcaster_id: AURORA.id, is_live: true, viewer_count: 100 },
      { broadcaster_id: BOREALIS.id, is_live: true, viewer_count: 200 },
    ],
  });
});

const logoutButton = (page) => page.getByRole('button', { name: 'Logout' });

async function assertNoSecretInConsole(app) {
  const text = await app.consoleLines.fullText();
  for (const secret of secretsSent(world, app.bridge)) assert.ok(!text.includes(secret), 'a token reached the console');
}

const tile = (page, channel) => page.locator('.stream-tile').filter({ has: page.getByText(channel.display_name, { exact: true }) });
const viewers = (page, channel) => tile(page, channel).locator('.stream-tile__figure--viewers');

async function addBySearch(page, channel) {
  await page.getByRole('textbox', { name: 'Search channels' }).fill(channel.login);
  await page.getByRole('button', { name: new RegExp(`^${channel.display_name}\\b`) }).click({ timeout: UI_TIMEOUT });
}

/** The chat subscriptions of the fake's one open socket, once there is one holding both channels. */
async function subscribedSession() {
  return until(() => {
    const open = world.fake.listSockets().filter((s) => s.open);
    // Every chat type the fake serves, per channel (messages, moderation, notices and chat modes), and its raids.
    return open.length === 1 && open[0].subscriptions.length === 2 * (CHAT_SUBSCRIPTION_TYPES.length + 1) && open[0].sessionId;
  }, 'one socket subscribed to both channels', { timeoutMs: UI_TIMEOUT, everyMs: 50 });
}

const refreshRequests = () => world.fake.requests({ method: 'POST', path: '/oauth2/token', body: { grant_type: 'refresh_token' } });
const validations = () => world.fake.requests({ path: '/oauth2/validate' }).map((r) => [r.headers.authorization, r.status]);

/** Half an hour passes for the page (its timers due meanwhile fire once, as after a sleep) and for Twitch's tokens. */
const halfAnHourPasses = (page) => world.advanceClock(page, { seconds: 1800 });

/** A search from the page, which Helix must accept: the answer of its request, once the result shows. */
async function searchFor(page, channel) {
  const after = world.fake.requests().at(-1)?.seq ?? 0;
  await page.getByRole('textbox', { name: 'Search channels' }).fill(channel.login);
  await page.getByRole('button', { name: new RegExp(`^${channel.display_name}\\b`) }).waitFor({ timeout: UI_TIMEOUT });
  const request = world.fake.requests({ path: '/helix/search/channels', query: { query: channel.login } }, { after }).at(-1);
  return [request.headers.authorization, request.status];
}

describe('sessions that last', () => {
  test('a start while Twitch is unreachable keeps the refresh token and signs in once Twitch answers', async () => {
    const tokens = world.fake.issueTokens({ userId: VIEWER.id });
    await world.fake.setReachable({ reachable: false });
    const app = await openPage(world, {
      tokens,
      beforeLoad: (page) => page.clock.install(),
      watch: (page) => page.waitForEvent('console', { predicate: (m) => m.text().startsWith('Token refresh error:'), timeout: UI_TIMEOUT }),
    });
    try {
      await app.watched;
      assert.equal(app.bridge.store.get('twitch_refresh_token'), tokens.refresh_token);
      assert.equal(app.bridge.store.has('twitch_access_token'), false);
      // The page says it is connecting, offers a sign-in of the user's own as the way out, and no sign-in button.
      await app.page.getByText('Connecting to Twitch…').waitFor({ timeout: UI_TIMEOUT });
      assert.ok(await app.page.getByRole('button', { name: 'Sign in again' }).isEnabled());
      assert.equal(await app.page.getByRole('button', { name: 'Login with Twitch' }).count(), 0);

      await world.fake.setReachable({ reachable: true });
      // The first retry comes 10 s after the failed refresh.
      await app.page.clock.fastForward(10_000);
      await logoutButton(app.page).waitFor({ timeout: UI_TIMEOUT });

      assert.equal(world.fake.requests({ path: '/oauth2/device' }).length, 0);
      assert.deepEqual(refreshRequests().map((r) => [r.body.refresh_token, r.status]), [[tokens.refresh_token, 200]]);
      const stored = app.bridge.store.get('twitch_refresh_token');
      assert.ok(stored && stored !== tokens.refresh_token, 'the new refresh token is stored');
      await assertNoSecretInConsole(app);
    } finally {
      await app.context.close();
    }
  });

  test('the token is validated at start and every hour, as the strict check of Twitch needs; a check it refuses renews the token', async () => {
    world.fake.configure({ strictValidation: true });
    // Stored by an earlier run and not validated since: Helix takes it only once the start-up check has validated it.
    const tokens = world.fake.issueTokens({ userId: VIEWER.id });
    // Validated now and never again: how the page's token would stand without the hourly check.
    const unchecked = world.fake.issueTokens({ userId: VIEWER.id, validated: true });
    const app = await openPage(world, { tokens, beforeLoad: (page) => page.clock.install() });
    const { page } = app;
    try {
      await logoutButton(page).waitFor({ timeout: UI_TIMEOUT });
      const bearer = `Bearer ${tokens.access_token}`;
      assert.deepEqual(validations(), [[`OAuth ${tokens.access_token}`, 200]]);
      assert.deepEqual(world.fake.requests({ path: '/helix/users' }).map((r) => [r.headers.authorization, r.status]), [[bearer, 200]]);

      // An hour and a half of fake time in steps: each step's search is a Helix request the strict check must let by.
      const answers = [];
      for (const channel of [AURORA, BOREALIS, AURORA]) {
        await halfAnHourPasses(page);
        answers.push(await searchFor(page, channel));
      }
      assert.deepEqual(answers, [[bearer, 200], [bearer, 200], [bearer, 200]]);
      assert.deepEqual(validations(), [[`OAuth ${tokens.access_token}`, 200], [`OAuth ${tokens.access_token}`, 200]]);
      assert.deepEqual(refreshRequests(), []);
      const probe = await fetch(`${world.fake.url}/helix/users`, {
        headers: { Authorization: `Bearer ${unchecked.access_token}`, 'Client-Id': world.fake.clientId },
      });
      assert.equal(probe.status, 401, 'a token left unvalidated for the same time is refused');

      // Twitch no longer takes the token: the next hourly check is refused, and the refresh carries the session on.
      world.fake.revokeToken({ token: tokens.access_token });
      await halfAnHourPasses(page);
      await until(() => refreshRequests()[0]?.status === 200, 'the refresh after the refused check');
      assert.deepEqual(validations().at(-1), [`OAuth ${tokens.access_token}`, 401]);
      assert.deepEqual(refreshRequests().map((r) => r.body.refresh_token), [tokens.refresh_token]);
      const stored = () => app.bridge.store.get('twitch_access_token');
      const renewed = await until(() => stored() !== tokens.access_token && stored(), 'the new access token stored');
      assert.deepEqual(await searchFor(page, BOREALIS), [`Bearer ${renewed}`, 200]);
      assert.ok(await logoutButton(page).isVisible());
      await assertNoSecretInConsole(app);
    } finally {
      await app.context.close();
    }
  });

  test('with tokens that live 20 s, a minute of two tiles and chat keeps working without reloading a player', async () => {
    world.fake.configure({ tokenExpiresIn: TOKEN_LIFETIME_S });
    const tokens = world.fake.issueTokens({ userId: VIEWER.id });
    const app = await openPage(world, { tokens, beforeLoad: (page) => page.clock.install() });
    const { page } = app;
    try {
      await logoutButton(page).waitFor({ timeout: UI_TIMEOUT });
      await page.evaluate(() => (document.querySelector('.main-view').dataset.journeyMark = 'first mount'));
      await addBySearch(page, AURORA);
      await addBySearch(page, BOREALIS);
      await viewers(page, AURORA).getByText('100').waitFor({ timeout: UI_TIMEOUT });
      await viewers(page, BOREALIS).getByText('200').waitFor({ timeout: UI_TIMEOUT });
      await subscribedSession();
      // Each player frame loads Twitch's script and then its player, which may come after the tile's figures.
      await until(() => world.fake.requests({ path: '/embed/player' }).length === 2, 'both players');
      // The next minute's poll must find these.
      world.fake.seed({
        channels: [
          { broadcaster_id: AURORA.id, is_live: true, viewer_count: 1500 },
          { broadcaster_id: BOREALIS.id, is_live: true, viewer_count: 2500 },
        ],
      });

      // Sending after the first token has expired renews it on the way.
      await world.advanceClock(page, { seconds: TOKEN_LIFETIME_S + 1 });
      const input = tile(page, AURORA).getByRole('textbox', { name: 'Message' });
      await input.fill('still here');
      await input.press('Enter');
      await tile(page, AURORA).locator('.chat-line__text').getByText('still here').waitFor({ timeout: UI_TIMEOUT });
      assert.ok(refreshRequests().length >= 1, 'the expired token was renewed');

      // A cut connection: the chat client reconnects and subscribes both channels again with a live token. (The jump
      // in time may have made it reconnect already: its keepalive watch saw no message for that long.)
      const firstSession = await subscribedSession();
      world.fake.dropSocket({ sessionId: firstSession });
      const secondSession = await subscribedSession();
      assert.notEqual(secondSession, firstSession);
      const injected = world.fake.injectChatMessage({ broadcaster_user_id: BOREALIS.id, chatter_user_id: AURORA.id, text: 'welcome back' });
      assert.equal(injected.delivered, 1);
      await tile(page, BOREALIS).locator('.chat-line__text').getByText('welcome back').waitFor({ timeout: UI_TIMEOUT });

      // The minute's poll of the figures, well after the token that the tiles started with has expired.
      await world.advanceClock(page, { seconds: 60 - (TOKEN_LIFETIME_S + 1) });
      await viewers(page, AURORA).getByText('1.5K').waitFor({ timeout: UI_TIMEOUT });
      await viewers(page, BOREALIS).getByText('2.5K').waitFor({ timeout: UI_TIMEOUT });

      // Every refresh used the newest refresh token once: none was refused, and the session is still open.
      const refreshes = refreshRequests();
      assert.ok(refreshes.length >= 2, `renewed more than once (${refreshes.length})`);
      assert.deepEqual(refreshes.map((r) => r.status), refreshes.map(() => 200));
      assert.equal(new Set(refreshes.map((r) => r.body.refresh_token)).size, refreshes.length);
      assert.ok(await logoutButton(page).isVisible());
      assert.equal(world.fake.requests({ path: '/oauth2/device' }).length, 0);

      // Neither the main view nor a player was built again.
      assert.equal(await page.evaluate(() => document.querySelector('.main-view').dataset.journeyMark), 'first mount');
      assert.equal(world.fake.requests({ path: '/embed/player' }).length, 2);
      const players = world.fake.listPlayers();
      assert.deepEqual(players.map((p) => [p.channel, p.destroyed, p.events.filter((e) => e === 'create').length]), [
        [AURORA.login, false, 1],
        [BOREALIS.login, false, 1],
      ]);
      await assertNoSecretInConsole(app);
    } finally {
      await app.context.close();
    }
  });
});
