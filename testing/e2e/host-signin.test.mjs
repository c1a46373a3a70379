// Sign-in as users do it: the real host, its secret store and the page against the fake Twitch.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { promisify } from 'node:util';
import { join } from 'node:path';
import { AUTOMATION_ID, systemBrowserStub } from '../harness/host.mjs';
import { storeTokensThroughBridge } from '../harness/hostJourney.mjs';
import { VIEWER, useWorld } from '../world/index.mjs';

const SHOTS = process.env.TESSELLON_TEST_OUTPUT ?? mkdtempSync(join(process.env.TMPDIR ?? '/tmp', 'tessellon-shots-'));

let fake;
let driver;
let home;

const textShown = (text) => `document.body.innerText.includes(${JSON.stringify(text)})`;
const clickButton = (label) =>
  `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(label)})?.click() ?? false`;

// The host's token store as the page reaches it, from the automation flavour's test document.
async function storedTokens(session) {
  await session.navigate('http://localhost:1420/automation/bridge.html');
  const read = (key) => session.executeAsync(`const done = arguments[arguments.length - 1];
    window.hostBridge.invoke('get_stored_token', { key: '${key}' }).then(done, (e) => done('error: ' + e));`);
  return { access: await read('twitch_access_token'), refresh: await read('twitch_refresh_token') };
}

// The secret store itself, read over the test's session bus while the app's own page runs.
async function keyringHolds(key) {
  try {
    const { stdout } = await promisify(execFile)('secret-tool', ['lookup', 'application', AUTOMATION_ID, 'key', key]);
    return stdout;
  } catch (error) {
    // secret-tool ends with status 1 and prints nothing when no item matches.
    if (error.code === 1 && error.stdout === '') return null;
    throw error;
  }
}

// The system browser is not part of this test: the opener only has to start.
const world = useWorld({ fake: { deviceInterval: 1 }, keyring: true, driver: { env: (h) => ({ ...h.env, ...systemBrowserStub(h) }) } }, () => {
  ({ fake, driver, home } = world);
});

test('device-code sign-in keeps the tokens in the secret store across restarts; sign-out empties it', async () => {
  let session = await driver.newSession();
  try {
    await session.waitFor(textShown('Login with Twitch'), { what: 'the idle sign-in screen' });
    await session.execute(clickButton('Login with Twitch'));
    await session.waitFor(textShown('Enter this code on Twitch:'), { what: 'the device code' });
    const [grant] = fake.listDeviceGrants();
    assert.equal(await session.execute("return document.querySelector('code').textContent"), grant.userCode);
    writeFileSync(join(SHOTS, 'sign-in-code.png'), await session.screenshot());

    fake.approveDevice({ userCode: grant.userCode, userId: VIEWER.id });
    await session.waitFor(textShown('Logout'), { what: 'the main view' });
    assert.ok(await session.execute(`return ${textShown('Viewer')}`));

    const stored = await storedTokens(session);
    const userRequest = fake.requests({ path: '/helix/users' }).at(-1);
    assert.equal(userRequest.headers.authorization, `Bearer ${stored.access}`);
    assert.ok(stored.refresh && !stored.refresh.startsWith('error'), `refresh token stored: ${stored.refresh}`);
  } finally {
    await session.close();
  }

  // A restart signs in from the store, without a device flow.
  fake.clearRequests();
  session = await driver.newSession();
  try {
    await session.waitFor(textShown('Logout'), { what: 'the main view after restart' });
    assert.equal(fake.requests({ path: '/oauth2/device' }).length, 0);

    const access = fake.requests({ path: '/oauth2/validate' }).at(-1).headers.authorization.replace(/^OAuth /, '');
    await session.execute(clickButton('Logout'));
    await session.waitFor(textShown('Login with Twitch'), { what: 'the sign-in screen after sign-out' });
    assert.deepEqual(await storedTokens(session), { access: null, refresh: null });
    const revocation = await fake.waitForRequest({ method: 'POST', path: '/oauth2/revoke' });
    assert.deepEqual(revocation.body, { client_id: fake.clientId, token: access });
  } finally {
    await session.close();
  }
});

test('a sign-in click while Twitch is unreachable says so under the button; the next attempt clears it', async () => {
  const NO_ANSWER = "Can't reach Twitch. Check your connection and try again.";
  const session = await driver.newSession();
  try {
    await session.waitFor(textShown('Login with Twitch'), { what: 'the idle sign-in screen' });
    await fake.setReachable({ reachable: false });
    await session.execute(clickButton('Login with Twitch'));
    await session.waitFor(textShown(NO_ANSWER), { timeoutMs: 5000, what: 'the line saying Twitch cannot be reached' });
    assert.ok(
      await session.execute(`const line = document.querySelector('[role="alert"]');
        const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Login with Twitch');
        return Boolean(line && button && line.getBoundingClientRect().top >= button.getBoundingClientRect().bottom);`),
      'the line sits under the sign-in button',
    );

    await fake.setReachable({ reachable: true });
    // The click itself takes the line away, before Twitch has answered.
    assert.equal(await session.execute(`${clickButton('Login with Twitch')}; return ${textShown(NO_ANSWER)};`), false);
    await session.waitFor(textShown('Enter this code on Twitch:'), { what: 'the device code of the next attempt' });
    await session.execute(clickButton('Cancel'));
    await session.waitFor(textShown('Login with Twitch'), { what: 'the idle sign-in screen after cancelling' });
    assert.equal(await session.execute(`return ${textShown(NO_ANSWER)}`), false);
  } finally {
    await fake.setReachable({ reachable: true });
    await session.close();
  }
});

test('a start while Twitch is unreachable shows it is connecting, keeps the refresh token and signs in once it answers', async () => {
  const tokens = fake.issueTokens({ userId: VIEWER.id });
  let session = await driver.newSession();
  try {
    await session.waitFor(textShown('Login with Twitch'), { what: 'the idle sign-in screen' });
    await storeTokensThroughBridge(session, tokens);
  } finally {
    await session.close();
  }
  assert.equal(await keyringHolds('twitch_refresh_token'), tokens.refresh_token);

  fake.clearRequests();
  await fake.setReachable({ reachable: false });
  session = await driver.newSession();
  try {
    // The check of the access token got no answer and dropped it; the refresh that follows gets none either.
    const deadline = Date.now() + 20_000;
    while ((await keyringHolds('twitch_access_token')) !== null) {
      assert.ok(Date.now() < deadline, 'the unanswered check of the access token ends');
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    // The refresh failed at once: the page waits for the retry, saying so, with no sign-in button.
    await session.waitFor(`${textShown('Connecting to Twitch…')} && /Next try at \\d\\d:\\d\\d:\\d\\d/.test(document.body.innerText)`, {
      what: 'the connecting state with the next try',
    });
    writeFileSync(join(SHOTS, 'start-connecting.png'), await session.screenshot());
    // Watched for a while, short of the first retry at 10 s.
    const watchUntil = Date.now() + 3000;
    while (Date.now() < watchUntil) {
      assert.equal(await keyringHolds('twitch_refresh_token'), tokens.refresh_token, 'the refresh token stays stored');
      assert.equal(await session.execute(`return ${textShown('Login with Twitch')}`), false, 'no sign-in button while connecting');
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
    assert.ok(await session.execute(`return ${textShown('Sign in again')}`), 'the way out is offered');

    await fake.setReachable({ reachable: true });
    await session.waitFor(textShown('Logout'), { timeoutMs: 25_000, what: 'the main view once Twitch answers' });
    assert.equal(fake.requests({ path: '/oauth2/device' }).length, 0);
    const refreshes = fake.requests({ path: '/oauth2/token', body: { grant_type: 'refresh_token' } });
    assert.deepEqual(refreshes.map((r) => [r.body.refresh_token, r.status]), [[tokens.refresh_token, 200]]);
    const renewed = await keyringHolds('twitch_refresh_token');
    assert.ok(renewed && renewed !== tokens.refresh_token, 'the new refresh token is stored');
    assert.ok(await keyringHolds('twitch_access_token'), 'the new access token is stored');
  } finally {
    await session.close();
  }
});
