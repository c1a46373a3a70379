// Sign-in and session journeys of the page in headless Chromium against the fake Twitch service, with a stand-in
// for the host's bridge.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';
import { captureConsole, createHostBridge } from '../harness/browser.mjs';
import { UI_TIMEOUT, secretsSent, usePageJourneyWorld } from '../harness/pageJourney.mjs';
import { VIEWER, until } from '../world/index.mjs';

const LOGIN_BUTTON = { name: 'Login with Twitch' };

// Every console line of the run, and every secret the page was handed, for the check at the end.
const consoleOfRun = [];
const secretsOfRun = new Set();

const world = usePageJourneyWorld({ deviceInterval: 1 });

beforeEach(() => {
  world.fake.reset();
  world.fake.seed({ users: [VIEWER] });
});

/** A fresh browser profile with the bridge stand-in; its console lines join the run's. */
async function openApp(bridgeOptions) {
  const context = await world.browser.newContext();
  const bridge = createHostBridge(bridgeOptions);
  await bridge.install(context);
  const consoleLines = captureConsole();
  const open = async () => {
    const page = await context.newPage();
    consoleLines.attach(page);
    await page.goto(world.site.url);
    return page;
  };
  const page = await open();
  const close = async () => {
    for (const secret of secretsSent(world, bridge)) secretsOfRun.add(secret);
    consoleOfRun.push(await consoleLines.fullText());
    await context.close();
  };
  return { context, page, bridge, consoleLines, open, close };
}

/** The device code of each token poll so far, in order. */
const pollCodes = () => world.fake.requests({ method: 'POST', path: '/oauth2/token' }).map((r) => r.body.device_code);

async function startDeviceFlow(page) {
  await page.getByRole('button', LOGIN_BUTTON).click();
  await page.getByText('Enter this code on Twitch:').waitFor({ timeout: UI_TIMEOUT });
  const shown = await page.locator('code').textContent();
  const grant = world.fake.listDeviceGrants().find((g) => g.userCode === shown);
  assert.ok(grant, `the code on screen (${shown}) is one the fake handed out`);
  const deviceRequest = world.fake.requests({ path: '/oauth2/device' }).at(-1);
  return { grant, deviceRequest };
}

async function waitForMainView(page) {
  await page.getByRole('button', { name: 'Logout' }).waitFor({ timeout: UI_TIMEOUT });
}

describe('page sign-in journeys', () => {
  test('device-code sign-in shows the code, opens the verification address and switches to the main view', async () => {
    const app = await openApp();
    try {
      // The page took the bridge for itself: later scripts in the document cannot reach the host.
      assert.equal(await app.page.evaluate(() => 'hostBridge' in window), false);
      const { grant, deviceRequest } = await startDeviceFlow(app.page);

      assert.deepEqual(grant.scopes, [
        'user:read:follows', 'user:read:chat', 'user:write:chat', 'user:read:emotes',
      ]);
      assert.equal(deviceRequest.body.client_id, world.fake.clientId);
      await app.page.getByText('Waiting for authorization...').waitFor();
      assert.equal(await app.page.getByRole('button', LOGIN_BUTTON).count(), 0);
      assert.deepEqual(app.bridge.openedUrls, [`https://www.twitch.tv/activate?public=true&device-code=${grant.userCode}`]);
      assert.ok(await app.page.getByText(app.bridge.openedUrls[0]).isVisible());

      // The address is a link to the system browser, and the code can be copied.
      const link = app.page.getByRole('link', { name: app.bridge.openedUrls[0] });
      await link.click();
      await until(() => app.bridge.openedUrls.length === 2, 'the click to reach the URL opener');
      assert.deepEqual(app.bridge.openedUrls, Array(2).fill(app.bridge.openedUrls[0]), 'the click went to the URL opener');
      assert.equal(new URL(app.page.url()).host, new URL(world.site.url).host, 'the page stayed');
      await app.context.grantPermissions(['clipboard-read', 'clipboard-write']);
      await app.page.getByRole('button', { name: 'Copy code' }).click();
      await app.page.getByRole('button', { name: 'Copied' }).waitFor({ timeout: UI_TIMEOUT });
      assert.equal(await app.page.evaluate(() => navigator.clipboard.readText()), grant.userCode);
      // In a narrow column the address wraps only between its parts: no word of it is cut.
      await app.page.setViewportSize({ width: 360, height: 800 });
      const lines = await link.evaluate((a) => ({
        link: new Set([...a.getClientRects()].map((r) => Math.round(r.top))).size,
        parts: [...a.querySelectorAll('span')].map((part) => part.getClientRects().length),
      }));
      assert.ok(lines.link > 1, 'the address wraps');
      assert.deepEqual(lines.parts, lines.parts.map(() => 1), 'each part on one line');
      await app.page.setViewportSize({ width: 1600, height: 900 });

      world.fake.approveDevice({ userCode: grant.userCode, userId: VIEWER.id });
      await waitForMainView(app.page);

      assert.ok(await app.page.getByText('Viewer', { exact: true }).isVisible());
      const access = app.bridge.store.get('twitch_access_token');
      const refresh = app.bridge.store.get('twitch_refresh_token');
      assert.ok(access && refresh, 'both tokens are stored');
      const validation = world.fake.requests({ path: '/oauth2/validate' }).at(-1);
      assert.deepEqual([validation.headers.authorization, validation.status], [`OAuth ${access}`, 200]);
      const userRequest = world.fake.requests({ path: '/helix/users' }).at(-1);
      assert.equal(userRequest.headers.authorization, `Bearer ${access}`);
      assert.equal(userRequest.headers['client-id'], world.fake.clientId);
    } finally {
      await app.close();
    }
  });

  test('a restart with stored tokens signs in without a device flow', async () => {
    const tokens = world.fake.issueTokens({ userId: VIEWER.id });
    const app = await openApp({
      tokens: { twitch_access_token: tokens.access_token, twitch_refresh_token: tokens.refresh_token },
    });
    try {
      await waitForMainView(app.page);
      // A second page load of the same profile, as at the next start of the program.
      await app.page.close();
      const again = await app.open();
      await waitForMainView(again);

      assert.equal(world.fake.requests({ path: '/oauth2/device' }).length, 0);
      assert.equal(world.fake.requests({ path: '/oauth2/token' }).length, 0);
      // Each start validates the token at Twitch's identity service, then reads the profile.
      assert.deepEqual(
        world.fake.requests({ path: '/oauth2/validate' }).map((r) => [r.headers.authorization, r.status]),
        [[`OAuth ${tokens.access_token}`, 200], [`OAuth ${tokens.access_token}`, 200]],
      );
      assert.deepEqual(
        world.fake.requests({ path: '/helix/users' }).map((r) => [r.headers.authorization, r.status]),
        [[`Bearer ${tokens.access_token}`, 200], [`Bearer ${tokens.access_token}`, 200]],
      );
    } finally {
      await app.close();
    }
  });

  test('a restart with a rejected access token refreshes once and stores the new pair', async () => {
    const tokens = world.fake.issueTokens({ userId: VIEWER.id });
    world.fake.revokeToken({ token: tokens.access_token });
    const app = await openApp({
      tokens: { twitch_access_token: tokens.access_token, twitch_refresh_token: tokens.refresh_token },
    });
    try {
      await waitForMainView(app.page);

      const refreshes = world.fake.requests({ path: '/oauth2/token', body: { grant_type: 'refresh_token' } });
      assert.equal(refreshes.length, 1);
      assert.equal(refreshes[0].body.refresh_token, tokens.refresh_token);
      const access = app.bridge.store.get('twitch_access_token');
      const refresh = app.bridge.store.get('twitch_refresh_token');
      assert.notEqual(access, tokens.access_token);
      assert.notEqual(refresh, tokens.refresh_token);
      assert.deepEqual(
        world.fake.requests({ path: '/oauth2/validate' }).map((r) => [r.headers.authorization, r.status]),
        [[`OAuth ${tokens.access_token}`, 401], [`OAuth ${access}`, 200]],
      );
      assert.deepEqual(
        world.fake.requests({ path: '/helix/users' }).map((r) => [r.headers.authorization, r.status]),
        [[`Bearer ${access}`, 200]],
      );
    } finally {
      await app.close();
    }
  });

  test('sign-out revokes the access token without waiting for Twitch, returns to the idle screen, empties the store, and the next start stays signed out', async () => {
    const tokens = world.fake.issueTokens({ userId: VIEWER.id });
    const app = await openApp({
      tokens: { twitch_access_token: tokens.access_token, twitch_refresh_token: tokens.refresh_token },
    });
    try {
      await waitForMainView(app.page);
      // Twitch is slow to answer the revocation: the sign-out does not wait for it.
      const slowRevoke = world.fake.injectFault({ method: 'POST', path: '/oauth2/revoke', hold: true });
      await app.page.getByRole('button', { name: 'Logout' }).click();
      await app.page.getByRole('button', LOGIN_BUTTON).waitFor({ timeout: UI_TIMEOUT });

      assert.deepEqual([...app.bridge.store.keys()], []);
      const revocation = await world.fake.waitForRequest({ method: 'POST', path: '/oauth2/revoke' });
      assert.deepEqual(revocation.body, { client_id: world.fake.clientId, token: tokens.access_token });
      assert.equal(revocation.status, undefined, 'the revocation is still on its way');
      world.fake.releaseFault(slowRevoke);
      await until(() => world.fake.requests({ path: '/oauth2/revoke' })[0]?.status === 200, 'the revocation answered');
      const seenBefore = world.fake.requests().length;
      const callsBefore = app.bridge.calls.length;
      await app.page.close();
      const again = await app.open();
      await again.getByRole('button', LOGIN_BUTTON).waitFor({ timeout: UI_TIMEOUT });
      await app.bridge.waitForCalls(callsBefore + 2);
      // The start-up check of the new load asked the store for both keys and found nothing to send.
      const gets = app.bridge.calls.filter((c) => c.command === 'get_stored_token');
      assert.deepEqual(gets.slice(-2).map((c) => c.args.key), ['twitch_access_token', 'twitch_refresh_token']);
      assert.equal(world.fake.requests().length, seenBefore);

      await startDeviceFlow(again);
      assert.equal(world.fake.requests({ path: '/oauth2/device' }).length, 1);
    } finally {
      await app.close();
    }
  });

  for (const ending of [
    { name: 'Cancel', end: (page) => page.getByRole('button', { name: 'Cancel' }).click(), shown: null },
    { name: 'denial', end: (_page, grant) => world.fake.denyDevice({ userCode: grant.userCode }), shown: 'Access was denied on Twitch. Log in again if you want to sign in.' },
    { name: 'expiry', end: (_page, grant) => world.fake.expireDevice({ userCode: grant.userCode }), shown: 'The code expired before it was entered. Log in again for a new code.' },
  ]) {
    test(`${ending.name} during the device flow returns to the idle screen, with its reason when it was not a cancel, and no error logged`, async () => {
      // Long enough that a cancelled loop would have polled again while the second sign-in runs.
      world.fake.configure({ deviceInterval: 2 });
      const app = await openApp();
      try {
        const first = await startDeviceFlow(app.page);
        await ending.end(app.page, first.grant);
        await app.page.getByRole('button', LOGIN_BUTTON).waitFor({ timeout: UI_TIMEOUT });
        assert.equal(await app.page.getByText('Enter this code on Twitch:').count(), 0);
        if (ending.shown) await app.page.getByText(ending.shown).waitFor({ timeout: UI_TIMEOUT });
        const pollsAtIdle = pollCodes();
        assert.equal(new Set(pollsAtIdle).size, ending.name === 'Cancel' ? 0 : 1);

        // A new sign-in works, and the first code is not polled for again.
        const second = await startDeviceFlow(app.page);
        assert.notEqual(second.grant.userCode, first.grant.userCode);
        world.fake.approveDevice({ userCode: second.grant.userCode, userId: VIEWER.id });
        await waitForMainView(app.page);

        const pollsAfter = pollCodes().slice(pollsAtIdle.length);
        assert.ok(pollsAfter.length >= 1);
        assert.equal(new Set(pollsAfter).size, 1, 'only the second code is polled for');
        assert.ok(!pollsAtIdle.includes(pollsAfter[0]));
        const lines = (await app.consoleLines.settled()).map((l) => l.text);
        assert.equal(lines.filter((l) => /^(Device code flow error|Polling error)/.test(l)).length, 0);
      } finally {
        await app.close();
      }
    });
  }

  test('no console line of the run carries a token or a device code', () => {
    assert.ok(consoleOfRun.length >= 4, 'the journeys above ran and were recorded');
    assert.ok(secretsOfRun.size >= 4, 'the journeys above handed the page tokens and device codes');
    const text = consoleOfRun.join('\n');
    for (const secret of secretsOfRun) assert.ok(!text.includes(secret), 'a secret appears in the console');
  });
});
