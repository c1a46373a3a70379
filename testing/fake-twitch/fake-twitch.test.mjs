import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, beforeEach, describe, mock, test } from 'node:test';
import { WebSocket } from 'ws';
import { MODERATION_TYPES } from './moderation-events.mjs';
import { CLIP, CLIP_LOOKS, RENDITIONS, ensurePlayerClip } from './player-clip.mjs';
import { FAKE_CLIENT_ID, startFakeTwitch } from './server.mjs';
import { VIEWER } from '../world/fixtures.mjs';

const ALICE = { id: '2001', login: 'alice_plays', display_name: 'AlicePlays', color: '#FF4500' };
const BOB = { id: '2002', login: 'bobcasts', display_name: 'BobCasts' };
const KAPPA = { id: '25', name: 'Kappa', emote_type: 'globals' };

let fake;
before(async () => {
  fake = await startFakeTwitch();
});
after(() => fake.close());
beforeEach(() => {
  fake.reset();
  fake.seed({
    users: [VIEWER, ALICE, BOB],
    channels: [{ broadcaster_id: ALICE.id, is_live: true, viewer_count: 1500, title: 'speedrun', game_name: 'Celeste' }],
    emotes: { global: [KAPPA] },
  });
});

const form = (fields) => ({
  method: 'POST',
  headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
  body: new URLSearchParams(fields),
});

async function post(path, fields) {
  const res = await fetch(fake.url + path, form({ client_id: FAKE_CLIENT_ID, ...fields }));
  return { status: res.status, body: await res.json() };
}

function helix(token, path, { method = 'GET', json } = {}) {
  const headers = { Authorization: `Bearer ${token}`, 'Client-Id': FAKE_CLIENT_ID };
  if (json !== undefined) headers['Content-Type'] = 'application/json';
  return fetch(fake.url + path, { method, headers, body: json === undefined ? undefined : JSON.stringify(json) });
}

const DEVICE_GRANT = 'urn:ietf:params:oauth:grant-type:device_code';
const pollToken = (deviceCode, scopes = 'user:read:chat') =>
  post('/oauth2/token', { scopes, device_code: deviceCode, grant_type: DEVICE_GRANT });

/** A WebSocket client whose frames are awaited one by one; waits fail when the socket closes. */
function openSocket(url = fake.wsUrl) {
  const ws = new WebSocket(url);
  const frames = [];
  const waiters = [];
  let closedWith = null;
  ws.on('message', (data) => {
    const frame = JSON.parse(data.toString());
    const waiter = waiters.shift();
    if (waiter) waiter.resolve(frame);
    else frames.push(frame);
  });
  const closed = new Promise((resolve) => {
    ws.on('close', (code, reason) => {
      closedWith = { code, reason: reason.toString() };
      for (const waiter of waiters.splice(0)) waiter.reject(new Error(`socket closed with ${code} while a frame was awaited`));
      resolve(closedWith);
    });
  });
  ws.on('error', () => {});
  const next = () => {
    if (frames.length) return Promise.resolve(frames.shift());
    if (closedWith) return Promise.reject(new Error(`socket closed with ${closedWith.code}`));
    return new Promise((resolve, reject) => waiters.push({ resolve, reject }));
  };
  return { ws, next, closed };
}

async function welcomedSocket(url) {
  const socket = openSocket(url);
  const welcome = await socket.next();
  assert.equal(welcome.metadata.message_type, 'session_welcome');
  return { ...socket, sessionId: welcome.payload.session.id, welcome };
}

const chatSubscription = (sessionId, broadcasterId = ALICE.id, userId = VIEWER.id, type = 'channel.chat.message') => ({
  type,
  version: '1',
  condition: { broadcaster_user_id: broadcasterId, user_id: userId },
  transport: { method: 'websocket', session_id: sessionId },
});

describe('device code sign-in', () => {
  test('a code stays pending until approved, then yields tokens once', async () => {
    const device = await post('/oauth2/device', { scopes: 'user:read:chat user:write:chat' });
    assert.equal(device.status, 200);
    const { device_code, user_code, verification_uri, interval, expires_in } = device.body;
    assert.match(user_code, /^[A-Z]{8}$/);
    assert.equal(verification_uri, `https://www.twitch.tv/activate?public=true&device-code=${user_code}`);
    assert.deepEqual([interval, expires_in], [5, 1800]);

    assert.deepEqual(await pollToken(device_code), { status: 400, body: { status: 400, message: 'authorization_pending' } });
    fake.approveDevice({ userId: VIEWER.id });
    const granted = await pollToken(device_code);
    assert.equal(granted.status, 200);
    assert.deepEqual(granted.body.scope, ['user:read:chat', 'user:write:chat']);
    assert.equal(granted.body.token_type, 'bearer');
    assert.match(granted.body.refresh_token, /^[a-z0-9]{30}$/);

    const me = await (await helix(granted.body.access_token, '/helix/users')).json();
    assert.equal(me.data[0].id, VIEWER.id);
    assert.equal((await pollToken(device_code)).body.message, 'invalid device code');
  });

  test('each control answer reaches the poll, and only the queued ones end', async () => {
    const cases = [
      { name: 'slow_down then pending again', act: () => fake.setPollReply({ message: 'slow_down' }), first: 'slow_down', then: 'authorization_pending' },
      { name: 'any other message', act: () => fake.setPollReply({ message: 'server_busy', times: 2 }), first: 'server_busy', then: 'server_busy' },
      { name: 'denied', act: () => fake.denyDevice(), first: 'access_denied', then: 'access_denied' },
      { name: 'expired by control', act: () => fake.expireDevice(), first: 'expired_token', then: 'expired_token' },
      { name: 'expired by time', settings: { deviceExpiresIn: 0 }, first: 'expired_token', then: 'expired_token' },
    ];
    for (const c of cases) {
      fake.reset();
      fake.configure(c.settings);
      const { body } = await post('/oauth2/device', { scopes: 'user:read:chat' });
      c.act?.();
      assert.equal((await pollToken(body.device_code)).body.message, c.first, c.name);
      assert.equal((await pollToken(body.device_code)).body.message, c.then, c.name);
    }
  });

  test('the token poll is refused as Twitch documents: without scopes, and for a code it does not know', async () => {
    const { body } = await post('/oauth2/device', { scopes: 'user:read:chat' });
    fake.approveDevice({ userId: VIEWER.id });
    const refusals = [
      { name: 'no scopes', fields: { device_code: body.device_code, grant_type: DEVICE_GRANT }, message: 'missing scopes' },
      { name: 'empty scopes', fields: { scopes: ' ', device_code: body.device_code, grant_type: DEVICE_GRANT }, message: 'missing scopes' },
      { name: 'unknown code', fields: { scopes: 'user:read:chat', device_code: 'nope', grant_type: DEVICE_GRANT }, message: 'invalid device code' },
      { name: 'no code', fields: { scopes: 'user:read:chat', grant_type: DEVICE_GRANT }, message: 'invalid device code' },
    ];
    for (const { name, fields, message } of refusals) {
      assert.deepEqual(await post('/oauth2/token', fields), { status: 400, body: { status: 400, message } }, name);
    }
    // None of them counted as a poll of the code or spent it.
    assert.equal(fake.listDeviceGrants()[0].polls, 0);
    assert.equal((await pollToken(body.device_code)).status, 200);
  });

  test('the device reply leads to Twitch, or to the address configured, which this service answers', async () => {
    assert.match((await post('/oauth2/device', { scopes: 'chat:read' })).body.verification_uri, /^https:\/\/www\.twitch\.tv\/activate\?public=true&device-code=[A-Z]{8}$/);
    fake.configure({ verificationUri: `${fake.url}/activate` });
    const address = new URL((await post('/oauth2/device', { scopes: 'chat:read' })).body.verification_uri);
    assert.equal(address.origin + address.pathname, `${fake.url}/activate`);
    const page = await fetch(address);
    assert.deepEqual([page.status, page.headers.get('content-type')], [200, 'text/html; charset=utf-8']);
    for (const bad of ['ftp://example.com/a', 'https://example.com/a?x=1', '']) {
      assert.throws(() => fake.configure({ verificationUri: bad }), /verificationUri must be/);
    }
  });

  test('the device reply leaves out interval when configured so', async () => {
    fake.configure({ deviceInterval: null });
    const { body } = await post('/oauth2/device', { scopes: 'user:read:chat' });
    assert.equal('interval' in body, false);
  });

  test('a missing or foreign client id is refused with a message', async () => {
    for (const [clientId, message] of [[undefined, 'missing client id'], ['x'.repeat(30), 'invalid client']]) {
      const fields = { scopes: 'user:read:chat' };
      if (clientId) fields.client_id = clientId;
      const res = await fetch(`${fake.url}/oauth2/device`, form(fields));
      assert.deepEqual([res.status, await res.json()], [400, { status: 400, message }]);
    }
  });
});

describe('refresh', () => {
  test('a refresh token works once and hands out a new pair', async () => {
    const first = fake.issueTokens({ userId: VIEWER.id });
    const second = await post('/oauth2/token', { grant_type: 'refresh_token', refresh_token: first.refresh_token });
    assert.equal(second.status, 200);
    assert.notEqual(second.body.access_token, first.access_token);
    assert.deepEqual(await post('/oauth2/token', { grant_type: 'refresh_token', refresh_token: first.refresh_token }), {
      status: 400,
      body: { status: 400, message: 'Invalid refresh token' },
    });
    const third = await post('/oauth2/token', { grant_type: 'refresh_token', refresh_token: second.body.refresh_token });
    assert.equal(third.status, 200);
  });

  test('a reply without a refresh token leaves the old one usable', async () => {
    fake.configure({ refreshOmitsRefreshToken: true });
    const { refresh_token } = fake.issueTokens({ userId: VIEWER.id });
    for (let i = 0; i < 2; i += 1) {
      const reply = await post('/oauth2/token', { grant_type: 'refresh_token', refresh_token });
      assert.equal(reply.status, 200);
      assert.equal('refresh_token' in reply.body, false);
      assert.equal((await helix(reply.body.access_token, '/helix/users')).status, 200);
    }
  });
});

describe('token lifetime', () => {
  test('access tokens live `tokenExpiresIn` seconds from when they are made; refresh tokens outlive them', async (t) => {
    fake.configure({ tokenExpiresIn: 20 });
    t.after(() => mock.timers.reset());
    mock.timers.enable({ apis: ['Date'], now: Date.now() });
    const tokens = fake.issueTokens({ userId: VIEWER.id });
    assert.equal(tokens.expires_in, 20);
    fake.configure({ tokenExpiresIn: 14400 });

    mock.timers.tick(15_000);
    assert.equal((await helix(tokens.access_token, '/helix/users')).status, 200);
    const validated = await fetch(`${fake.url}/oauth2/validate`, { headers: { Authorization: `OAuth ${tokens.access_token}` } });
    assert.equal((await validated.json()).expires_in, 5);

    mock.timers.tick(5_000);
    const expired = await helix(tokens.access_token, '/helix/users');
    assert.deepEqual([expired.status, (await expired.json()).message], [401, 'Invalid OAuth token']);
    const validateExpired = await fetch(`${fake.url}/oauth2/validate`, { headers: { Authorization: `OAuth ${tokens.access_token}` } });
    assert.equal(validateExpired.status, 401);

    const renewed = await post('/oauth2/token', { grant_type: 'refresh_token', refresh_token: tokens.refresh_token });
    assert.equal(renewed.body.expires_in, 14400);
    assert.equal((await helix(renewed.body.access_token, '/helix/users')).status, 200);
  });
});

describe('validation and revocation', () => {
  const validate = async (authorization) => {
    const res = await fetch(`${fake.url}/oauth2/validate`, { headers: authorization ? { Authorization: authorization } : {} });
    return [res.status, await res.json()];
  };

  test('validate answers as Twitch does, for the OAuth scheme', async (t) => {
    t.after(() => mock.timers.reset());
    mock.timers.enable({ apis: ['Date'], now: Date.now() });
    const tokens = fake.issueTokens({ userId: VIEWER.id, scopes: ['user:read:chat'] });
    assert.deepEqual(await validate(`OAuth ${tokens.access_token}`), [200, {
      client_id: FAKE_CLIENT_ID, login: 'viewer', scopes: ['user:read:chat'], user_id: VIEWER.id, expires_in: 14400,
    }]);
    assert.deepEqual(await validate('OAuth nope'), [401, { status: 401, message: 'invalid access token' }]);
    assert.deepEqual(await validate(undefined), [401, { status: 401, message: 'missing authorization token' }]);
    assert.deepEqual(await validate(`OAuth ${tokens.refresh_token}`), [401, { status: 401, message: 'invalid access token' }]);
  });

  test('strict validation: Helix refuses a token not validated within the last hour and its grace', async (t) => {
    fake.configure({ strictValidation: true });
    t.after(() => mock.timers.reset());
    mock.timers.enable({ apis: ['Date'], now: Date.now() });
    const users = (token) => helix(token, '/helix/users').then((res) => res.status);
    const stored = fake.issueTokens({ userId: VIEWER.id });
    assert.equal(await users(stored.access_token), 401, 'a stored token is not validated yet');
    assert.equal((await validate(`OAuth ${stored.access_token}`))[0], 200);
    assert.equal(await users(stored.access_token), 200);
    mock.timers.tick(3900_000 - 1);
    assert.equal(await users(stored.access_token), 200, 'within the hour and its grace');
    mock.timers.tick(1);
    assert.equal(await users(stored.access_token), 401);
    await validate(`OAuth ${stored.access_token}`);
    assert.equal(await users(stored.access_token), 200, 'validated again');

    // A token from a refresh or a sign-in comes straight from Twitch and counts as validated.
    const renewed = await post('/oauth2/token', { grant_type: 'refresh_token', refresh_token: stored.refresh_token });
    assert.equal(await users(renewed.body.access_token), 200);
    assert.equal(await users(fake.issueTokens({ userId: VIEWER.id, validated: true }).access_token), 200);
    fake.configure({ strictValidation: false, validationMaxAgeSeconds: 60 });
    assert.equal(await users(fake.issueTokens({ userId: VIEWER.id }).access_token), 200, 'no checks when not strict');
    assert.throws(() => fake.configure({ validationMaxAgeSeconds: 0 }), /validationMaxAgeSeconds/);
  });

  test('advanceClock ages tokens and validations without waiting; reset brings the clock back', async (t) => {
    t.after(() => mock.timers.reset());
    mock.timers.enable({ apis: ['Date'], now: Date.now() });
    fake.configure({ strictValidation: true });
    const users = (token) => helix(token, '/helix/users').then((res) => res.status);
    const tokens = fake.issueTokens({ userId: VIEWER.id, validated: true });
    assert.equal(await users(tokens.access_token), 200);
    assert.deepEqual(fake.advanceClock({ seconds: 3900 }), { offsetSeconds: 3900 });
    assert.equal(await users(tokens.access_token), 401, 'the validation is over an hour and its grace old');
    const [status, body] = await validate(`OAuth ${tokens.access_token}`);
    assert.deepEqual([status, body.expires_in], [200, 14400 - 3900]);
    assert.equal(await users(tokens.access_token), 200);
    fake.advanceClock({ seconds: 14400 - 3900 });
    assert.equal((await validate(`OAuth ${tokens.access_token}`))[0], 401, 'the token has expired');
    for (const seconds of [0, -1, Number.NaN, '60', undefined]) assert.throws(() => fake.advanceClock({ seconds }), /seconds/);

    fake.reset();
    fake.seed({ users: [VIEWER] });
    const fresh = fake.issueTokens({ userId: VIEWER.id });
    assert.equal((await validate(`OAuth ${fresh.access_token}`))[1].expires_in, 14400);
  });

  test('a refresh token left unused for `refreshTokenExpiresIn` seconds (30 days by default) has expired', async (t) => {
    t.after(() => mock.timers.reset());
    mock.timers.enable({ apis: ['Date'], now: Date.now() });
    const refresh = (token) => post('/oauth2/token', { grant_type: 'refresh_token', refresh_token: token });
    const young = fake.issueTokens({ userId: VIEWER.id });
    const old = fake.issueTokens({ userId: VIEWER.id });
    mock.timers.tick(30 * 24 * 3600_000 - 1);
    const renewed = await refresh(young.refresh_token);
    assert.equal(renewed.status, 200);
    mock.timers.tick(1);
    assert.deepEqual(await refresh(old.refresh_token), { status: 400, body: { status: 400, message: 'Invalid refresh token' } });
    assert.equal((await refresh(renewed.body.refresh_token)).status, 200, 'each new refresh token starts its own 30 days');
    fake.configure({ refreshTokenExpiresIn: 10 });
    const short = fake.issueTokens({ userId: VIEWER.id });
    mock.timers.tick(10_000);
    assert.equal((await refresh(short.refresh_token)).status, 400);
  });

  test('revoke ends the token at once; an unknown one is refused', async () => {
    const tokens = fake.issueTokens({ userId: VIEWER.id });
    const revoke = async (token) => {
      const res = await fetch(`${fake.url}/oauth2/revoke`, form({ client_id: FAKE_CLIENT_ID, token }));
      return [res.status, await res.text()];
    };
    assert.deepEqual(await revoke(tokens.access_token), [200, '']);
    assert.equal((await helix(tokens.access_token, '/helix/users')).status, 401);
    assert.equal((await validate(`OAuth ${tokens.access_token}`))[0], 401);
    assert.deepEqual(await revoke(tokens.access_token), [400, JSON.stringify({ status: 400, message: 'Invalid token' })]);
    assert.deepEqual(await revoke(tokens.refresh_token), [200, '']);
    assert.equal((await post('/oauth2/token', { grant_type: 'refresh_token', refresh_token: tokens.refresh_token })).status, 400);
    const foreign = await fetch(`${fake.url}/oauth2/revoke`, form({ client_id: 'x'.repeat(30), token: 'y' }));
    assert.equal(foreign.status, 400);
  });
});

describe('reachability', () => {
  // A new TCP connection, not fetch's pool: a pooled connection that was just cut fails differently.
  const refused = () =>
    new Promise((resolve) => {
      const socket = connect(fake.port, '127.0.0.1');
      socket.on('connect', () => {
        socket.destroy();
        resolve('connected');
      });
      socket.on('error', (error) => resolve(error.code));
    });

  test('unreachable refuses connections and cuts open sockets; reachable serves again on the same port', async () => {
    const socket = await welcomedSocket();
    const { access_token } = fake.issueTokens({ userId: VIEWER.id });

    assert.deepEqual(await fake.setReachable({ reachable: false }), { reachable: false });
    assert.equal(await refused(), 'ECONNREFUSED');
    assert.equal((await socket.closed).code, 1006);

    assert.deepEqual(await fake.setReachable({ reachable: true }), { reachable: true });
    assert.equal((await helix(access_token, '/helix/users')).status, 200);
    assert.deepEqual(await fake.setReachable({ reachable: true }), { reachable: true });
  });

  test('over HTTP the call is answered, and `forMs` or reset brings the service back', async () => {
    const res = await fetch(`${fake.url}/_control/setReachable`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ reachable: false, forMs: 50 }),
    });
    assert.deepEqual(await res.json(), { reachable: false });
    assert.equal(await refused(), 'ECONNREFUSED');
    // It comes back by itself: wait for the port to answer.
    for (;;) {
      const ok = await fetch(`${fake.url}/js/embed/v1.js`).then((r) => r.ok, () => false);
      if (ok) break;
      await new Promise((resolve) => setImmediate(resolve));
    }

    await fake.setReachable({ reachable: false });
    await fake.reset();
    assert.equal((await fetch(`${fake.url}/js/embed/v1.js`)).status, 200);
  });

  test('refuses malformed calls', async () => {
    for (const args of [{}, { reachable: 'no' }, { reachable: true, forMs: 10 }, { reachable: false, forMs: -1 }]) {
      await assert.rejects(fake.setReachable(args), /reachable|forMs/, JSON.stringify(args));
    }
  });
});

describe('Helix', () => {
  test('requests without a known token and the right client id answer 401', async () => {
    const { access_token } = fake.issueTokens({ userId: VIEWER.id });
    const revoked = fake.issueTokens({ userId: VIEWER.id }).access_token;
    fake.revokeToken({ token: revoked });
    const cases = [
      { name: 'no Authorization', headers: { 'Client-Id': FAKE_CLIENT_ID } },
      { name: 'unknown token', headers: { Authorization: 'Bearer nope', 'Client-Id': FAKE_CLIENT_ID } },
      { name: 'revoked token', headers: { Authorization: `Bearer ${revoked}`, 'Client-Id': FAKE_CLIENT_ID } },
      { name: 'OAuth scheme', headers: { Authorization: `OAuth ${access_token}`, 'Client-Id': FAKE_CLIENT_ID } },
      { name: 'no Client-Id', headers: { Authorization: `Bearer ${access_token}` } },
      { name: 'wrong Client-Id', headers: { Authorization: `Bearer ${access_token}`, 'Client-Id': 'y'.repeat(30) } },
    ];
    for (const c of cases) {
      const res = await fetch(`${fake.url}/helix/users`, { headers: c.headers });
      const body = await res.json();
      assert.deepEqual([res.status, body.status, body.error], [401, 401, 'Unauthorized'], c.name);
    }
    const unknown = await (await fetch(`${fake.url}/helix/users`, { headers: cases[1].headers })).json();
    assert.equal(unknown.message, 'Invalid OAuth token');
  });

  test('users: the token owner without a query, else the ids asked for that exist', async () => {
    const { access_token } = fake.issueTokens({ userId: VIEWER.id });
    const me = await (await helix(access_token, '/helix/users')).json();
    assert.deepEqual(me.data.map((u) => u.login), ['viewer']);
    const some = await (await helix(access_token, `/helix/users?id=${BOB.id}&id=404&id=${ALICE.id}`)).json();
    assert.deepEqual(some.data.map((u) => u.id), [BOB.id, ALICE.id]);
    assert.match(some.data[1].profile_image_url, new RegExp(`^${fake.url}/jtv_user_pictures/`));
  });

  test('followed streams page through live follows by cursor, 100 at a time by default', async () => {
    const channels = Array.from({ length: 250 }, (_, i) => ({ id: String(5000 + i), login: `chan${i}` }));
    fake.seed({
      users: channels,
      channels: channels.map((c, i) => ({ broadcaster_id: c.id, is_live: i % 10 !== 9, viewer_count: i })),
      follows: channels.map((c) => ({ user_id: VIEWER.id, broadcaster_id: c.id })),
    });
    const { access_token } = fake.issueTokens({ userId: VIEWER.id });
    const sizes = [];
    const seen = [];
    let cursor;
    do {
      const query = new URLSearchParams({ user_id: VIEWER.id });
      if (cursor) query.set('after', cursor);
      const page = await (await helix(access_token, `/helix/streams/followed?${query}`)).json();
      sizes.push(page.data.length);
      seen.push(...page.data.map((s) => s.user_login));
      cursor = page.pagination.cursor;
    } while (cursor);
    assert.deepEqual(sizes, [100, 100, 25]);
    assert.equal(new Set(seen).size, 225);
    assert.equal(seen.includes('chan9'), false, 'an offline channel is not listed');

    // A failure of one page: the first page answers, the second fails once, then it answers again.
    fake.injectFault({ path: '/helix/streams/followed', skip: 1, status: 500, body: { message: 'page down' } });
    const first = await (await helix(access_token, `/helix/streams/followed?user_id=${VIEWER.id}`)).json();
    const secondPage = `/helix/streams/followed?user_id=${VIEWER.id}&after=${first.pagination.cursor}`;
    assert.equal((await helix(access_token, secondPage)).status, 500);
    assert.equal((await helix(access_token, secondPage)).status, 200);
    assert.throws(() => fake.injectFault({ path: '/x', status: 500, skip: -1 }), /skip/);

    const small = await (await helix(access_token, `/helix/streams/followed?user_id=${VIEWER.id}&first=2`)).json();
    assert.equal(small.data.length, 2);
    for (const query of [`user_id=${VIEWER.id}&first=101`, `user_id=${VIEWER.id}&after=garbage`, `user_id=${ALICE.id}`]) {
      assert.equal((await helix(access_token, `/helix/streams/followed?${query}`)).status, 400, query);
    }
  });

  test('channel search matches the start of a name, or with live_only of a category, never the middle', async () => {
    fake.seed({
      users: [{ id: '2003', login: 'celestefan', display_name: 'CelesteFan' }, { id: '2004', login: 'alicia', display_name: 'Alicia' }],
      channels: [
        { broadcaster_id: '2003', is_live: true, game_name: 'Just Chatting' },
        { broadcaster_id: '2004', is_live: true, game_name: 'Alien Isolation' },
      ],
    });
    const { access_token } = fake.issueTokens({ userId: VIEWER.id });
    const search = async (query) =>
      (await (await helix(access_token, `/helix/search/channels?${new URLSearchParams(query)}`)).json()).data.map((c) => c.broadcaster_login);
    const cases = [
      { name: 'a login prefix in any case', query: { query: 'ALICE_' }, found: ['alice_plays'] },
      { name: 'a display name prefix', query: { query: 'bobc' }, found: ['bobcasts'] },
      { name: 'no match inside a name', query: { query: 'casts' }, found: [] },
      { name: 'no category match without live_only', query: { query: 'celeste' }, found: ['celestefan'] },
      { name: 'offline channels left out with live_only', query: { query: 'bob', live_only: 'true' }, found: [] },
      // Names first, then categories; the category's own start only.
      { name: 'names before categories', query: { query: 'celeste', live_only: 'true' }, found: ['celestefan', 'alice_plays'] },
      { name: 'no match inside a category', query: { query: 'isolation', live_only: 'true' }, found: [] },
      { name: 'exact name before prefixes', query: { query: 'alicia' }, found: ['alicia'] },
      { name: 'a shared prefix', query: { query: 'ali', live_only: 'true' }, found: ['alice_plays', 'alicia'] },
    ];
    for (const c of cases) assert.deepEqual(await search(c.query), c.found, c.name);
    const [alice] = (await (await helix(access_token, '/helix/search/channels?query=alice&first=10&live_only=true')).json()).data;
    assert.deepEqual([alice.id, alice.game_name, alice.title, alice.is_live], [ALICE.id, 'Celeste', 'speedrun', true]);
  });

  test('user emotes come a few a page with repeats and no images, follower emotes of a named channel added', async () => {
    const own = Array.from({ length: 10 }, (_, i) => ({ id: `e${i}`, name: `emote${i}`, emote_type: i < 2 ? 'globals' : 'subscriptions', owner_id: i === 3 ? VIEWER.id : '42' }));
    fake.seed({
      emotes: {
        user: { [VIEWER.id]: own },
        channel: { [ALICE.id]: [{ id: 'f1', name: 'aliceHi', emote_type: 'follower' }, { id: 's1', name: 'aliceSub' }, { id: 'e4', name: 'emote4', emote_type: 'follower' }] },
      },
    });
    const { access_token } = fake.issueTokens({ userId: VIEWER.id });
    const walk = async (extra = '') => {
      const pages = [];
      let cursor;
      do {
        const after = cursor ? `&after=${cursor}` : '';
        const page = await (await helix(access_token, `/helix/chat/emotes/user?user_id=${VIEWER.id}${extra}${after}`)).json();
        pages.push(page);
        cursor = page.pagination.cursor;
      } while (cursor);
      return pages;
    };

    const pages = await walk();
    assert.deepEqual(pages.map((p) => p.data.map((e) => e.id)), [
      ['e0', 'e1', 'e2', 'e3'],
      ['e3', 'e4', 'e5', 'e6', 'e7'], // the user's own emote again
      ['e3', 'e8', 'e9'],
    ]);
    const [first] = pages[0].data;
    assert.deepEqual(Object.keys(first).sort(), ['emote_set_id', 'emote_type', 'format', 'id', 'name', 'owner_id', 'scale', 'theme_mode']);
    assert.equal(pages[0].template, `${fake.url}/emoticons/v2/{{id}}/{{format}}/{{theme_mode}}/{{scale}}`);
    const image = await fetch(pages[0].template.replace('{{id}}', first.id).replace('{{format}}', 'static').replace('{{theme_mode}}', 'dark').replace('{{scale}}', '1.0'));
    assert.equal(image.headers.get('content-type'), 'image/png');

    // A named channel adds its follower emotes the user does not have yet, and nothing else of it.
    const withChannel = (await walk(`&broadcaster_id=${ALICE.id}`)).flatMap((p) => p.data.map((e) => e.id));
    assert.deepEqual([...new Set(withChannel)], [...own.map((e) => e.id), 'f1']);

    // Without emotes of the user's own, an earlier entry comes again; the page size is a setting.
    fake.configure({ userEmotesPageSize: 2 });
    fake.seed({ emotes: { user: { [VIEWER.id]: own.slice(0, 5).map((e) => ({ ...e, owner_id: '42' })) } } });
    assert.deepEqual((await walk()).map((p) => p.data.map((e) => e.id)), [['e0', 'e1'], ['e0', 'e2', 'e3'], ['e1', 'e4']]);
    const bad = await fetch(`${fake.url}/helix/chat/emotes/user?user_id=${VIEWER.id}&after=garbage`, { headers: { Authorization: `Bearer ${access_token}`, 'Client-Id': FAKE_CLIENT_ID } });
    assert.equal(bad.status, 400);
  });

  test('emotes take only the emote types Twitch documents', () => {
    for (const type of ['none', 'bitstier', 'follower', 'subscriptions', 'channelpoints', 'rewards', 'hypetrain', 'prime', 'turbo', 'smilies', 'globals', 'owl2019', 'twofactor', 'limitedtime']) {
      fake.seed({ emotes: { user: { [VIEWER.id]: [{ id: 'x', name: 'x', emote_type: type }] } } });
    }
    assert.throws(() => fake.seed({ emotes: { user: { [VIEWER.id]: [{ id: 'x', name: 'x', emote_type: 'twitch' }] } } }), /emote_type must be one of/);
  });

  test('global and channel emotes keep their image addresses', async () => {
    fake.seed({ emotes: { channel: { [ALICE.id]: [{ id: 'c1', name: 'aliceHi', emote_type: 'follower' }] } } });
    const { access_token } = fake.issueTokens({ userId: VIEWER.id });
    const global = await (await helix(access_token, '/helix/chat/emotes/global')).json();
    assert.equal(global.data[0].images.url_1x, `${fake.url}/emoticons/v2/25/default/dark/1.0`);
    const channel = await (await helix(access_token, `/helix/chat/emotes?broadcaster_id=${ALICE.id}`)).json();
    assert.deepEqual([channel.data[0].emote_type, channel.data[0].images.url_2x], ['follower', `${fake.url}/emoticons/v2/c1/default/dark/2.0`]);
    const bytes = Buffer.from(await (await fetch(channel.data[0].images.url_1x)).arrayBuffer());
    assert.equal(bytes.subarray(1, 4).toString(), 'PNG');
    assert.equal(bytes.readUInt32BE(16), 28, 'width of a 1.0 emote');
  });
});

describe('EventSub', () => {
  test('injected and posted chat messages reach only the sockets subscribed to the channel', async () => {
    const { access_token } = fake.issueTokens({ userId: VIEWER.id });
    const subscribed = await welcomedSocket();
    const other = await welcomedSocket();
    assert.equal(subscribed.welcome.payload.session.keepalive_timeout_seconds, 10);
    assert.equal(subscribed.welcome.payload.session.status, 'connected');

    const res = await helix(access_token, '/helix/eventsub/subscriptions', { method: 'POST', json: chatSubscription(subscribed.sessionId) });
    assert.equal(res.status, 202);
    const created = await res.json();
    assert.deepEqual(
      [created.data[0].status, created.data[0].transport.session_id, created.total, created.max_total_cost],
      ['enabled', subscribed.sessionId, 1, 10],
    );

    const injected = fake.injectChatMessage({ broadcaster_user_id: ALICE.id, chatter_user_id: BOB.id, text: 'hi Kappa @viewer cheer100' });
    assert.equal(injected.delivered, 1);
    const notification = await subscribed.next();
    assert.deepEqual(
      [notification.metadata.message_type, notification.metadata.subscription_type, notification.payload.subscription.id],
      ['notification', 'channel.chat.message', created.data[0].id],
    );
    const { event } = notification.payload;
    assert.deepEqual([event.broadcaster_user_login, event.chatter_user_name, event.color], ['alice_plays', 'BobCasts', '']);
    assert.deepEqual(event.message.fragments.map((f) => [f.type, f.text]), [
      ['text', 'hi '], ['emote', 'Kappa'], ['text', ' '], ['mention', '@viewer'], ['text', ' '], ['cheermote', 'cheer100'],
    ]);
    assert.equal(event.message.fragments[1].emote.id, KAPPA.id);
    assert.equal(event.message.fragments[3].mention.user_id, VIEWER.id);

    const sent = await helix(access_token, '/helix/chat/messages', {
      method: 'POST',
      json: { broadcaster_id: ALICE.id, sender_id: VIEWER.id, message: 'hello' },
    });
    const sentBody = await sent.json();
    assert.deepEqual([sent.status, sentBody.data[0].is_sent, sentBody.data[0].drop_reason], [200, true, null]);
    const echoed = (await subscribed.next()).payload.event;
    assert.deepEqual([echoed.message_id, echoed.chatter_user_id, echoed.message.text], [sentBody.data[0].message_id, VIEWER.id, 'hello']);

    // Frames on one socket keep their order, so the keepalive proves nothing came before it.
    fake.sendKeepalive({ sessionId: other.sessionId });
    assert.equal((await other.next()).metadata.message_type, 'session_keepalive');
  });

  test('refused subscriptions answer with Twitch statuses and a message', async () => {
    const { access_token } = fake.issueTokens({ userId: VIEWER.id });
    const noChatScope = fake.issueTokens({ userId: VIEWER.id, scopes: ['user:read:follows'] }).access_token;
    const { sessionId } = await welcomedSocket();
    const good = chatSubscription(sessionId);
    assert.equal((await helix(access_token, '/helix/eventsub/subscriptions', { method: 'POST', json: good })).status, 202);
    const cases = [
      { name: 'duplicate', json: good, status: 409, message: 'subscription already exists' },
      { name: 'unknown session', json: chatSubscription('nope'), status: 400, message: /session does not exist/ },
      { name: 'another user', json: chatSubscription(sessionId, ALICE.id, BOB.id), status: 403 },
      { name: 'no chat scope', token: noChatScope, json: chatSubscription(sessionId, BOB.id), status: 403 },
      { name: 'other type', json: { ...good, type: 'stream.online' }, status: 400 },
      { name: 'version as number', json: { ...good, version: 1 }, status: 400 },
      { name: 'no condition', json: { ...good, condition: undefined }, status: 400 },
    ];
    for (const c of cases) {
      const res = await helix(c.token ?? access_token, '/helix/eventsub/subscriptions', { method: 'POST', json: c.json });
      const body = await res.json();
      assert.equal(res.status, c.status, c.name);
      if (c.message) assert.match(body.message, c.message instanceof RegExp ? c.message : new RegExp(`^${c.message}$`), c.name);
    }
    const malformed = await fetch(`${fake.url}/helix/eventsub/subscriptions`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${access_token}`, 'Client-Id': FAKE_CLIENT_ID, 'Content-Type': 'application/json' },
      body: '{"type":',
    });
    assert.equal(malformed.status, 400);
    assert.match((await malformed.json()).message, /Malformed JSON/);
  });

  test('a subscription ends with its socket, and DELETE removes it once, for its own user only', async () => {
    const { access_token } = fake.issueTokens({ userId: VIEWER.id });
    const socket = await welcomedSocket();
    const created = await (await helix(access_token, '/helix/eventsub/subscriptions', { method: 'POST', json: chatSubscription(socket.sessionId) })).json();
    const del = (id, token = access_token) => helix(token, `/helix/eventsub/subscriptions?id=${id}`, { method: 'DELETE' });
    const other = fake.issueTokens({ userId: ALICE.id });
    assert.equal((await del(created.data[0].id, other.access_token)).status, 404, "another user's token deletes nothing");
    assert.equal((await del(created.data[0].id)).status, 204);
    assert.equal((await del(created.data[0].id)).status, 404);

    await helix(access_token, '/helix/eventsub/subscriptions', { method: 'POST', json: chatSubscription(socket.sessionId) });
    const released = fake.waitForSocketClose({ sessionId: socket.sessionId });
    socket.ws.close(1000);
    assert.deepEqual(await released, { code: 1000, reason: '', by: 'client' });
    assert.deepEqual(fake.listSubscriptions(), []);
    const late = await helix(access_token, '/helix/eventsub/subscriptions', { method: 'POST', json: chatSubscription(socket.sessionId) });
    assert.equal(late.status, 400);
  });

  test('reconnect: a new session id takes over the subscriptions, the old socket delivers until the new welcome', async () => {
    const { access_token } = fake.issueTokens({ userId: VIEWER.id });
    const old = await welcomedSocket();
    const created = await (await helix(access_token, '/helix/eventsub/subscriptions', { method: 'POST', json: chatSubscription(old.sessionId) })).json();
    const { reconnect_url } = fake.reconnectSocket({ sessionId: old.sessionId });
    const notice = await old.next();
    assert.deepEqual(
      [notice.metadata.message_type, notice.payload.session.status, notice.payload.session.reconnect_url],
      ['session_reconnect', 'reconnecting', reconnect_url],
    );
    assert.ok(reconnect_url.startsWith(`${fake.wsUrl}?`));
    fake.injectChatMessage({ broadcaster_user_id: ALICE.id, chatter_user_id: BOB.id, text: 'before the move' });
    assert.equal((await old.next()).payload.event.message.text, 'before the move');

    const moved = await welcomedSocket(reconnect_url);
    assert.notEqual(moved.sessionId, old.sessionId);
    assert.deepEqual(await old.closed, { code: 1000, reason: 'Normal closure' }, 'closed once the new welcome went out');
    assert.deepEqual(fake.listSubscriptions().map((sub) => [sub.id, sub.transport.session_id]), [[created.data[0].id, moved.sessionId]]);
    assert.equal(fake.injectChatMessage({ broadcaster_user_id: ALICE.id, chatter_user_id: BOB.id, text: 'still here' }).delivered, 1);
    assert.equal((await moved.next()).payload.event.message.text, 'still here');

    // The moved subscription exists on the new session: a second create is a conflict that names no id.
    const again = await helix(access_token, '/helix/eventsub/subscriptions', { method: 'POST', json: chatSubscription(moved.sessionId) });
    assert.deepEqual([again.status, await again.json()], [409, { error: 'Conflict', status: 409, message: 'subscription already exists' }]);
    const stale = await helix(access_token, '/helix/eventsub/subscriptions', { method: 'POST', json: chatSubscription(old.sessionId, BOB.id) });
    assert.equal(stale.status, 400, 'the old session is gone');

    const reused = openSocket(reconnect_url);
    assert.equal((await reused.closed).code, 4007, 'a reconnect URL works once');
  });

  test('reconnect: a client that never leaves is closed with 4004 and its subscriptions end', async () => {
    fake.configure({ reconnectGraceMs: 20 });
    const { access_token } = fake.issueTokens({ userId: VIEWER.id });
    const old = await welcomedSocket();
    await helix(access_token, '/helix/eventsub/subscriptions', { method: 'POST', json: chatSubscription(old.sessionId) });
    fake.reconnectSocket({ sessionId: old.sessionId });
    assert.equal((await old.closed).code, 4004);
    assert.deepEqual(fake.listSubscriptions(), []);
  });

  test('the user\'s subscriptions are listed, narrowed by one filter at a time', async () => {
    const { access_token } = fake.issueTokens({ userId: VIEWER.id });
    const other = fake.issueTokens({ userId: BOB.id }).access_token;
    const { sessionId } = await welcomedSocket();
    const create = async (token, json) => (await (await helix(token, '/helix/eventsub/subscriptions', { method: 'POST', json })).json()).data[0].id;
    const toAlice = await create(access_token, chatSubscription(sessionId, ALICE.id));
    const toBob = await create(access_token, chatSubscription(sessionId, BOB.id));
    await create(other, chatSubscription(sessionId, ALICE.id, BOB.id));
    const list = async (query) => {
      const res = await helix(access_token, `/helix/eventsub/subscriptions?${new URLSearchParams(query)}`);
      return [res.status, await res.json()];
    };

    const [status, all] = await list({});
    assert.equal(status, 200);
    assert.deepEqual([all.data.map((s) => s.id), all.total, all.max_total_cost, all.pagination], [[toAlice, toBob], 2, 10, {}]);
    assert.deepEqual(all.data[0].condition, { broadcaster_user_id: ALICE.id, user_id: VIEWER.id });
    const cases = [
      { query: { type: 'channel.chat.message' }, ids: [toAlice, toBob] },
      { query: { type: 'stream.online' }, ids: [] },
      { query: { user_id: BOB.id }, ids: [toBob] }, // any user id of the condition
      { query: { user_id: VIEWER.id }, ids: [toAlice, toBob] },
      { query: { status: 'enabled' }, ids: [toAlice, toBob] },
      { query: { subscription_id: toBob }, ids: [toBob] },
    ];
    for (const c of cases) assert.deepEqual((await list(c.query))[1].data.map((s) => s.id), c.ids, JSON.stringify(c.query));
    const [twoFilters, refusal] = await list({ type: 'channel.chat.message', user_id: ALICE.id });
    assert.deepEqual([twoFilters, refusal.status], [400, 400]);
  });

  test('the service closes sockets with EventSub codes', async () => {
    const cases = [
      { name: 'unused after welcome', setup: () => fake.configure({ welcomeTimeoutMs: 1 }), act: () => {}, code: 4003 },
      { name: 'client sent a frame', act: (s) => s.ws.send('hello'), code: 4001 },
      { name: 'closed by control', act: (s) => fake.closeSocket({ sessionId: s.sessionId, code: 4000 }), code: 4000 },
      { name: 'normal close by control', act: (s) => fake.closeSocket({ sessionId: s.sessionId }), code: 1000 },
      { name: 'dropped', act: (s) => fake.dropSocket({ sessionId: s.sessionId }), code: 1006 },
    ];
    for (const c of cases) {
      fake.reset();
      c.setup?.();
      const socket = await welcomedSocket();
      c.act(socket);
      assert.equal((await socket.closed).code, c.code, c.name);
    }
    const socket = await welcomedSocket();
    assert.throws(() => fake.closeSocket({ sessionId: socket.sessionId, code: 4999 }), /code must be one of/);
  });

  test('revocation names the subscription and removes it', async () => {
    const { access_token } = fake.issueTokens({ userId: VIEWER.id });
    const socket = await welcomedSocket();
    const created = await (await helix(access_token, '/helix/eventsub/subscriptions', { method: 'POST', json: chatSubscription(socket.sessionId) })).json();
    fake.revokeSubscription({ id: created.data[0].id, status: 'user_removed' });
    const frame = await socket.next();
    assert.deepEqual(
      [frame.metadata.message_type, frame.payload.subscription.id, frame.payload.subscription.status],
      ['revocation', created.data[0].id, 'user_removed'],
    );
    assert.equal(fake.injectChatMessage({ broadcaster_user_id: ALICE.id, chatter_user_id: BOB.id, text: 'x' }).delivered, 0);
  });

  test('a message can be delivered twice, and a silenced socket gets nothing more while it stays open', async () => {
    fake.configure({ keepaliveIntervalMs: 20 });
    const { access_token } = fake.issueTokens({ userId: VIEWER.id });
    const socket = await welcomedSocket();
    await helix(access_token, '/helix/eventsub/subscriptions', { method: 'POST', json: chatSubscription(socket.sessionId) });
    fake.injectChatMessage({ broadcaster_user_id: ALICE.id, chatter_user_id: BOB.id, text: 'again', deliveries: 2 });
    // Keepalives keep coming every 20 ms, before the message too.
    const nextNotification = async () => {
      for (;;) {
        const frame = await socket.next();
        if (frame.metadata.message_type !== 'session_keepalive') return frame;
      }
    };
    const first = await nextNotification();
    const second = await socket.next();
    assert.equal(first.metadata.message_type, 'notification');
    assert.deepEqual(second, first);
    assert.throws(() => fake.injectChatMessage({ broadcaster_user_id: ALICE.id, chatter_user_id: BOB.id, text: 'x', deliveries: 0 }), /deliveries/);

    fake.silenceSocket({ sessionId: socket.sessionId });
    assert.equal(fake.injectChatMessage({ broadcaster_user_id: ALICE.id, chatter_user_id: BOB.id, text: 'lost' }).delivered, 0);
    const [listed] = fake.listSockets();
    assert.deepEqual([listed.open, listed.silenced, listed.subscriptions.length], [true, true, 1]);
    // A keepalive on a second socket comes after several intervals; the silenced one has sent none meanwhile.
    const other = await welcomedSocket();
    assert.equal((await other.next()).metadata.message_type, 'session_keepalive');
    assert.equal((await other.next()).metadata.message_type, 'session_keepalive');
    fake.closeSocket({ sessionId: socket.sessionId });
    assert.equal((await socket.closed).code, 1000);
    await assert.rejects(socket.next(), /closed/);
  });

  test('a flood sends the asked rate per channel with tagged, varied messages and some duplicates', async () => {
    fake.seed({ users: [{ id: '2003', login: 'carol' }], emotes: { channel: { [ALICE.id]: [{ id: '301', name: 'aliceHype' }] } } });
    const { access_token } = fake.issueTokens({ userId: VIEWER.id });
    const socket = await welcomedSocket();
    for (const id of [ALICE.id, BOB.id]) {
      await helix(access_token, '/helix/eventsub/subscriptions', { method: 'POST', json: chatSubscription(socket.sessionId, id) });
    }
    const before = Date.now();
    const started = fake.startChatFlood({ broadcasterIds: [ALICE.id, BOB.id], perSecond: 1000, durationMs: 300, duplicateEvery: 10, tag: true });
    assert.equal(started.running, true);

    const perChannel = new Map([[ALICE.id, []], [BOB.id, []]]);
    for (let i = 0; i < 660; i += 1) {
      const { event } = (await socket.next()).payload;
      perChannel.get(event.broadcaster_user_id).push(event);
    }
    const status = fake.chatFloodStatus();
    assert.equal(status.running, false);
    assert.deepEqual(status.channels.map((c) => [c.sent, c.delivered, c.duplicated]), [[300, 300, 30], [300, 300, 30]]);

    for (const [id, events] of perChannel) {
      const unique = [...new Map(events.map((e) => [e.message_id, e])).values()];
      const tags = unique.map((e) => /^\[(\d+)#(\d+)\|(\d+)\] /.exec(e.message.text));
      assert.deepEqual(tags.map((t) => Number(t[2])), Array.from({ length: 300 }, (_, i) => i + 1), `sequence of ${id}`);
      assert.ok(tags.every((t) => t[1] === id && Number(t[3]) >= before && Number(t[3]) <= Date.now()));
      const types = new Set(unique.flatMap((e) => e.message.fragments.map((f) => f.type)));
      assert.deepEqual([...types].sort(), ['emote', 'mention', 'text'], `fragment types of ${id}`);
      assert.ok(unique.some((e) => e.message.text.length > 300), 'long lines');
      assert.equal(unique.map((e) => e.message.fragments.map((f) => f.text).join('')).join(), unique.map((e) => e.message.text).join());
    }
    // Emotes come from what the channel has: Kappa everywhere, aliceHype only in Alice's chat.
    const emoteNames = (id) => new Set(perChannel.get(id).flatMap((e) => e.message.fragments.filter((f) => f.emote).map((f) => f.text)));
    assert.deepEqual([...emoteNames(ALICE.id)].sort(), ['Kappa', 'aliceHype']);
    assert.deepEqual([...emoteNames(BOB.id)], ['Kappa']);

    assert.throws(() => fake.startChatFlood({ broadcasterIds: ['9999'] }), /unknown broadcaster/);
    assert.throws(() => fake.startChatFlood({ broadcasterIds: [ALICE.id], perSecond: 0 }), /perSecond/);
  });

  test('a wandering flood keeps each channel between its two rates, each channel on a wave of its own', async (t) => {
    t.mock.timers.enable({ apis: ['setTimeout', 'Date'] });
    fake.startChatFlood({ broadcasterIds: [ALICE.id, BOB.id], perSecond: 30, minPerSecond: 1, seed: 5 });
    const sentBy = () => new Map(fake.chatFloodStatus().channels.map((c) => [c.broadcasterId, c.sent]));
    // Each second's count, for two minutes (about three waves).
    const perSecond = new Map([[ALICE.id, []], [BOB.id, []]]);
    let last = sentBy();
    for (let s = 0; s < 120; s += 1) {
      for (let ms = 0; ms < 1000; ms += 10) t.mock.timers.tick(10);
      const now = sentBy();
      for (const [id, counts] of perSecond) counts.push(now.get(id) - last.get(id));
      last = now;
    }
    fake.stopChatFlood();
    for (const [id, counts] of perSecond) {
      assert.ok(counts.every((n) => n <= 31), `${id} never above the top rate: ${counts}`);
      assert.ok(Math.min(...counts) <= 3 && Math.max(...counts) >= 27, `${id} reaches both ends: ${counts}`);
    }
    assert.notDeepEqual(perSecond.get(ALICE.id), perSecond.get(BOB.id), 'the channels do not wander together');
    for (const minPerSecond of [0, 31, Number.NaN]) {
      assert.throws(() => fake.startChatFlood({ broadcasterIds: [ALICE.id], perSecond: 30, minPerSecond }), /minPerSecond/);
    }
  });

  test("a flood with an emote service's codes makes every other word of its lines one of them", async () => {
    const { access_token } = fake.issueTokens({ userId: VIEWER.id });
    const socket = await welcomedSocket();
    await helix(access_token, '/helix/eventsub/subscriptions', { method: 'POST', json: chatSubscription(socket.sessionId, ALICE.id) });
    const codes = ['catJAM', 'OMEGALUL'];
    fake.startChatFlood({ broadcasterIds: [ALICE.id], perSecond: 1000, durationMs: 100, codeWords: codes });
    const lines = [];
    for (let i = 0; i < 100; i += 1) lines.push((await socket.next()).payload.event.message.text.split(' '));
    const short = lines.filter((words) => words.length <= 12);
    assert.ok(short.length > 50);
    for (const words of short) assert.deepEqual(words.map((w) => codes.includes(w)), words.map((_, i) => i % 2 === 1), words.join(' '));
    assert.throws(() => fake.startChatFlood({ broadcasterIds: [ALICE.id], codeWords: ['two words'] }), /codeWords/);
  });

  test('keepalives follow the configured interval when nothing else is sent', async () => {
    fake.configure({ keepaliveIntervalMs: 5 });
    const socket = await welcomedSocket();
    assert.equal((await socket.next()).metadata.message_type, 'session_keepalive');
    assert.equal((await socket.next()).metadata.message_type, 'session_keepalive');
  });
});

describe('Twitch failures', () => {
  const SUBSCRIPTIONS = '/helix/eventsub/subscriptions';
  const create = async (token, json) => {
    const res = await helix(token, SUBSCRIPTIONS, { method: 'POST', json });
    return { status: res.status, body: await res.json() };
  };

  test('a ban or a timeout revokes that channel\'s chat subscriptions and refuses creates while it lasts', async () => {
    const cases = [
      { name: 'timeout', ban: { seconds: 90 }, stillOn: 60, lift: () => fake.advanceClock({ seconds: 31 }) },
      { name: 'ban', ban: {}, stillOn: 3 * 3600, lift: () => fake.unbanViewer({ broadcasterId: ALICE.id, userId: VIEWER.id }) },
    ];
    for (const c of cases) {
      fake.reset();
      fake.seed({ users: [VIEWER, ALICE, BOB] });
      const { access_token } = fake.issueTokens({ userId: VIEWER.id });
      const socket = await welcomedSocket();
      const subs = [[ALICE.id, 'channel.chat.message'], [ALICE.id, 'channel.chat.clear'], [BOB.id, 'channel.chat.message']];
      for (const [broadcaster, type] of subs) {
        assert.equal((await create(access_token, chatSubscription(socket.sessionId, broadcaster, VIEWER.id, type))).status, 202, c.name);
      }
      const banned = fake.banViewer({ broadcasterId: ALICE.id, userId: VIEWER.id, ...c.ban });
      assert.equal(banned.revoked, 2, c.name);
      const frames = [await socket.next(), await socket.next()];
      assert.deepEqual(
        frames.map((f) => [f.metadata.message_type, f.payload.subscription.status, f.payload.subscription.condition.broadcaster_user_id, f.payload.subscription.type]).sort(),
        [['revocation', 'chat_user_banned', ALICE.id, 'channel.chat.clear'], ['revocation', 'chat_user_banned', ALICE.id, 'channel.chat.message']],
        c.name,
      );
      assert.deepEqual(fake.listSubscriptions().map((s) => s.condition.broadcaster_user_id), [BOB.id], `${c.name}: other channels keep theirs`);

      fake.advanceClock({ seconds: c.stillOn });
      const refused = await create(access_token, chatSubscription(socket.sessionId));
      assert.deepEqual([refused.status, refused.body.message], [403, 'subscription missing proper authorization'], c.name);
      assert.equal((await create(access_token, chatSubscription(socket.sessionId, BOB.id, VIEWER.id, 'channel.chat.clear'))).status, 202, c.name);
      c.lift();
      assert.equal((await create(access_token, chatSubscription(socket.sessionId))).status, 202, `${c.name}: lifted`);
      socket.ws.close();
    }
    assert.throws(() => fake.banViewer({ broadcasterId: ALICE.id, userId: VIEWER.id, seconds: 0 }), /seconds/);
    assert.throws(() => fake.unbanViewer({ broadcasterId: BOB.id, userId: VIEWER.id }), /not banned/);
  });

  test('revoking a token revokes the subscriptions made with it, and only those, with authorization_revoked', async () => {
    for (const via of ['POST /oauth2/revoke', 'revokeToken control']) {
      fake.reset();
      fake.seed({ users: [VIEWER, ALICE, BOB] });
      const first = fake.issueTokens({ userId: VIEWER.id }).access_token;
      const second = fake.issueTokens({ userId: VIEWER.id }).access_token;
      const socket = await welcomedSocket();
      const made = (await create(first, chatSubscription(socket.sessionId))).body.data[0];
      await create(second, chatSubscription(socket.sessionId, BOB.id));
      if (via === 'revokeToken control') fake.revokeToken({ token: first });
      else assert.equal((await fetch(`${fake.url}/oauth2/revoke`, form({ client_id: FAKE_CLIENT_ID, token: first }))).status, 200);
      const frame = await socket.next();
      assert.deepEqual([frame.metadata.message_type, frame.payload.subscription.id, frame.payload.subscription.status], ['revocation', made.id, 'authorization_revoked'], via);
      assert.deepEqual(fake.listSubscriptions().map((s) => s.condition.broadcaster_user_id), [BOB.id], via);
      socket.ws.close();
    }
  });

  test('chat joins: 20 per 10 seconds per user, other chat types uncounted, a refused create not counted', async () => {
    const { access_token } = fake.issueTokens({ userId: VIEWER.id });
    const other = fake.issueTokens({ userId: BOB.id }).access_token;
    const { sessionId } = await welcomedSocket();
    const bobs = await welcomedSocket();
    for (let i = 1; i <= 20; i += 1) assert.equal((await create(access_token, chatSubscription(sessionId, `9${i}`))).status, 202);
    fake.advanceClock({ seconds: 5 });
    const over = await create(access_token, chatSubscription(sessionId, '921'));
    assert.deepEqual([over.status, over.body.message], [429, 'chat join rate limit exceeded']);
    assert.equal((await create(access_token, chatSubscription(sessionId, '921', VIEWER.id, 'channel.chat.clear'))).status, 202);
    assert.equal((await create(other, chatSubscription(bobs.sessionId, '921', BOB.id))).status, 202, 'another user has a budget of their own');
    fake.advanceClock({ seconds: 5 });
    assert.equal((await create(access_token, chatSubscription(sessionId, '921'))).status, 202, 'the window has slid past the first joins');
  });

  test('three connections per user, three of one type and condition, 300 per connection, and the costs', async () => {
    const { access_token } = fake.issueTokens({ userId: VIEWER.id });
    const sockets = [await welcomedSocket(), await welcomedSocket(), await welcomedSocket(), await welcomedSocket()];
    for (const socket of sockets.slice(0, 3)) assert.equal((await create(access_token, chatSubscription(socket.sessionId))).status, 202);
    const fourth = sockets[3].sessionId;
    const cases = [
      { json: chatSubscription(fourth), message: 'number of subscriptions with the same type and condition exceeded' },
      { json: chatSubscription(fourth, BOB.id), message: 'number of websocket transports limit exceeded' },
    ];
    for (const c of cases) {
      const res = await create(access_token, c.json);
      assert.deepEqual([res.status, res.body.message], [429, c.message]);
    }
    sockets[2].ws.close();
    await fake.waitForSocketClose({ sessionId: sockets[2].sessionId });
    assert.equal((await create(access_token, chatSubscription(fourth))).status, 202, 'a connection without subscriptions frees its place');

    // The moderation types are no chat joins, so a connection fills to its limit at once.
    const { sessionId } = sockets[0];
    let last;
    for (let i = 1; last === undefined || last.status === 202; i += 1) {
      last = await create(access_token, chatSubscription(sessionId, `8${Math.ceil(i / 3)}`, VIEWER.id, MODERATION_TYPES[i % 3]));
      if (last.status === 202 && i === 1) {
        assert.deepEqual([last.body.data[0].cost, last.body.total, last.body.total_cost, last.body.max_total_cost], [0, 4, 0, 10]);
      }
      assert.ok(i <= 300 || last.status === 429, 'no more than 300 on one connection');
    }
    assert.deepEqual([last.status, last.body.message], [429, 'websocket transport subscription limit exceeded']);
    const list = await (await helix(access_token, SUBSCRIPTIONS)).json();
    assert.deepEqual([list.total, list.total_cost, list.max_total_cost], [302, 0, 10]);
    assert.equal(fake.listSockets().find((s) => s.sessionId === sessionId).subscriptions.length, 300);
  });

  test('Helix answers carry the rate-limit headers of a bucket per user, and an empty bucket answers 429', async () => {
    const { access_token } = fake.issueTokens({ userId: VIEWER.id });
    const other = fake.issueTokens({ userId: BOB.id }).access_token;
    const limits = (res) => ['limit', 'remaining', 'reset'].map((name) => res.headers.get(`ratelimit-${name}`));
    const first = await helix(access_token, '/helix/users');
    const [limit, remaining, reset] = limits(first);
    assert.deepEqual([limit, remaining], ['800', '799']);
    const resetIn = Number(reset) - Date.now() / 1000;
    assert.ok(resetIn > 0 && resetIn <= 61, `the bucket is full again within a minute (${resetIn} s)`);

    fake.configure({ helixRatePoints: 3 });
    const answers = [
      await helix(access_token, '/helix/streams'),
      await helix(access_token, '/helix/channels/followers'),
      await helix(access_token, '/helix/users'),
    ];
    assert.deepEqual(answers.map((res) => [res.status, ...limits(res)]), [
      [200, '3', '1', reset],
      [400, '3', '0', reset],
      [429, '3', '0', reset],
    ]);
    assert.deepEqual(await answers[2].json(), { error: 'Too Many Requests', status: 429, message: 'Too Many Requests' });
    assert.deepEqual(limits(await helix(other, '/helix/users')).slice(0, 2), ['3', '2'], 'another user has a bucket of their own');
    fake.advanceClock({ seconds: 60 });
    assert.deepEqual(limits(await helix(access_token, '/helix/users')).slice(0, 2), ['3', '2'], 'full again after the minute');

    const cors = await fetch(`${fake.url}/helix/users`, { headers: { Authorization: `Bearer ${access_token}`, 'Client-Id': FAKE_CLIENT_ID, Origin: 'http://localhost:1420' } });
    assert.match(cors.headers.get('access-control-expose-headers'), /Ratelimit-Reset/);
  });

  test('a stream that ends leaves Get Streams and is told on the players\' live line; a new one has its own start', async () => {
    const { access_token } = fake.issueTokens({ userId: VIEWER.id });
    const line = (login) => openSocket(`${fake.wsUrl.replace(/\/ws$/, '')}/embed/live?channel=${login}`);
    const [alice, bob, unseeded] = [line(ALICE.login), line(BOB.login.toUpperCase()), line('nobody_here')];
    assert.deepEqual(
      [await alice.next(), await bob.next(), await unseeded.next()],
      [{ live: true, latency: 0 }, { live: false, latency: 0 }, { live: true, latency: 0 }],
    );
    const streams = async () => (await (await helix(access_token, `/helix/streams?user_id=${ALICE.id}&user_id=${BOB.id}`)).json()).data;
    const STARTED = '2020-01-01T00:00:00Z';
    fake.seed({ channels: [{ broadcaster_id: ALICE.id, started_at: STARTED }] });
    assert.deepEqual((await streams()).map((s) => [s.user_id, s.started_at]), [[ALICE.id, STARTED]]);

    fake.seed({ channels: [{ broadcaster_id: ALICE.id, is_live: false }] });
    assert.deepEqual(await alice.next(), { live: false, latency: 0 });
    assert.deepEqual(await streams(), []);
    fake.seed({ channels: [{ broadcaster_id: ALICE.id, title: 'still offline' }] });
    fake.seed({ channels: [{ broadcaster_id: ALICE.id, is_live: true }] });
    assert.deepEqual(await alice.next(), { live: true, latency: 0 }, 'a change of title tells nothing');
    // The picture's delay is told on the same line, to that channel's frames only.
    fake.setPlayerLatency({ channel: BOB.login, seconds: 4.5 });
    assert.deepEqual(await bob.next(), { live: false, latency: 4.5 });
    const [after] = await streams();
    assert.equal(after.user_id, ALICE.id);
    assert.notEqual(after.started_at, STARTED, 'a stream of its own');
    for (const socket of [alice, bob, unseeded]) socket.ws.close();
  });

  test('503 faults answer a given path a given number of times in Helix\'s shape', async () => {
    const { access_token } = fake.issueTokens({ userId: VIEWER.id });
    fake.injectFault({ path: SUBSCRIPTIONS, method: 'POST', status: 503, times: 2 });
    const { sessionId } = await welcomedSocket();
    const statuses = [];
    for (let i = 0; i < 3; i += 1) statuses.push(await create(access_token, chatSubscription(sessionId)));
    assert.deepEqual(statuses.map((r) => r.status), [503, 503, 202]);
    assert.deepEqual(statuses[0].body, { error: 'Service Unavailable', status: 503, message: '' });
    assert.equal((await helix(access_token, SUBSCRIPTIONS)).status, 200, 'only the path and method named');
  });
});

describe('moderation events', () => {
  const MODERATION = ['channel.chat.message_delete', 'channel.chat.clear', 'channel.chat.clear_user_messages'];

  test('accepts the three types with the broadcaster and the user, and sends each only where that type is subscribed', async () => {
    const { access_token } = fake.issueTokens({ userId: VIEWER.id });
    const all = await welcomedSocket();
    const deletesOnly = await welcomedSocket();
    const otherChannel = await welcomedSocket();
    for (const type of MODERATION) {
      const res = await helix(access_token, '/helix/eventsub/subscriptions', { method: 'POST', json: chatSubscription(all.sessionId, ALICE.id, VIEWER.id, type) });
      assert.equal(res.status, 202, type);
      assert.deepEqual((await res.json()).data[0].condition, { broadcaster_user_id: ALICE.id, user_id: VIEWER.id });
      const otherUser = chatSubscription(all.sessionId, ALICE.id, BOB.id, type);
      assert.equal((await helix(access_token, '/helix/eventsub/subscriptions', { method: 'POST', json: otherUser })).status, 403, type);
      const noUser = { ...chatSubscription(all.sessionId, ALICE.id, VIEWER.id, type), condition: { broadcaster_user_id: ALICE.id } };
      assert.equal((await helix(access_token, '/helix/eventsub/subscriptions', { method: 'POST', json: noUser })).status, 400, type);
    }
    await helix(access_token, '/helix/eventsub/subscriptions', { method: 'POST', json: chatSubscription(deletesOnly.sessionId, ALICE.id, VIEWER.id, MODERATION[0]) });
    await helix(access_token, '/helix/eventsub/subscriptions', { method: 'POST', json: chatSubscription(otherChannel.sessionId, BOB.id, VIEWER.id, MODERATION[1]) });

    const broadcaster = { broadcaster_user_id: ALICE.id, broadcaster_user_login: ALICE.login, broadcaster_user_name: ALICE.display_name };
    const target = { target_user_id: BOB.id, target_user_login: BOB.login, target_user_name: BOB.display_name };
    assert.deepEqual(fake.deleteChatMessage({ broadcaster_user_id: ALICE.id, target_user_id: BOB.id, message_id: 'm1' }), { delivered: 2 });
    assert.deepEqual(fake.clearChatUserMessages({ broadcaster_user_id: ALICE.id, target_user_id: '9', target_user_login: 'ghost' }), { delivered: 1 });
    assert.deepEqual(fake.clearChat({ broadcaster_user_id: ALICE.id }), { delivered: 1 });
    // No socket has the chat messages of the channel: a message reaches nobody.
    assert.equal(fake.injectChatMessage({ broadcaster_user_id: ALICE.id, chatter_user_id: BOB.id, text: 'hi' }).delivered, 0);

    const frames = [await all.next(), await all.next(), await all.next()];
    assert.deepEqual(frames.map((f) => [f.metadata.subscription_type, f.payload.subscription.type]), [
      [MODERATION[0], MODERATION[0]], [MODERATION[2], MODERATION[2]], [MODERATION[1], MODERATION[1]],
    ]);
    assert.deepEqual(frames.map((f) => f.payload.event), [
      { ...broadcaster, ...target, message_id: 'm1' },
      { ...broadcaster, target_user_id: '9', target_user_login: 'ghost', target_user_name: 'ghost' },
      broadcaster,
    ]);
    assert.deepEqual((await deletesOnly.next()).payload.event.message_id, 'm1');
    // Keepalives on demand prove that nothing else came before them.
    for (const socket of [deletesOnly, otherChannel]) {
      fake.sendKeepalive({ sessionId: socket.sessionId });
      assert.equal((await socket.next()).metadata.message_type, 'session_keepalive');
    }
  });

  test('refuses moderation calls it cannot make an event of', () => {
    assert.throws(() => fake.clearChat({ broadcaster_user_id: 'nope' }), /unknown broadcaster/);
    assert.throws(() => fake.deleteChatMessage({ broadcaster_user_id: ALICE.id, target_user_id: BOB.id }), /message_id/);
    assert.throws(() => fake.clearChatUserMessages({ broadcaster_user_id: ALICE.id, target_user_id: '9' }), /target_user_login/);
  });
});

describe('chat notices and message kinds', () => {
  const NOTICE = 'channel.chat.notification';

  async function subscribedTo(type, broadcasterId = ALICE.id) {
    const { access_token } = fake.issueTokens({ userId: VIEWER.id });
    const socket = await welcomedSocket();
    const res = await helix(access_token, '/helix/eventsub/subscriptions', { method: 'POST', json: chatSubscription(socket.sessionId, broadcasterId, VIEWER.id, type) });
    assert.equal(res.status, 202);
    return socket;
  }

  test('each documented notice type comes with its own object, the others null, and Twitch\'s system message', async () => {
    const socket = await subscribedTo(NOTICE);
    const cases = [
      ['sub', {}, 'sub_tier', 'BobCasts subscribed at Tier 1.'],
      ['resub', { cumulative_months: 14 }, 'cumulative_months', 'BobCasts subscribed at Tier 1. They\'ve subscribed for 14 months!'],
      ['sub_gift', {}, 'recipient_user_login', 'BobCasts gifted a Tier 1 sub to Viewer!'],
      ['community_sub_gift', { total: 3 }, 'total', 'BobCasts is gifting 3 Tier 1 Subs to AlicePlays\'s community!'],
      ['raid', { viewer_count: 1234 }, 'viewer_count', '1234 raiders from BobCasts have joined!'],
      ['announcement', { color: 'BLUE' }, 'color', ''],
      ['bits_badge_tier', { tier: 5000 }, 'tier', 'bits badge tier notification: BobCasts reached 5000'],
      ['charity_donation', {}, 'charity_name', 'BobCasts: Donated USD 5.00 to support Example Charity'],
      ['pay_it_forward', {}, 'gifter_user_login', 'BobCasts is paying forward the Gift they got from Viewer!'],
      ['gift_paid_upgrade', {}, 'gifter_user_id', 'BobCasts is continuing the Gift Sub they got from Viewer!'],
      ['prime_paid_upgrade', {}, 'sub_tier', 'BobCasts converted from a Prime sub to a Tier 1 sub!'],
      ['unraid', {}, null, 'The raid has been canceled.'],
    ];
    for (const [notice_type, detail] of cases) {
      const sent = fake.sendChatNotification({ broadcaster_user_id: ALICE.id, chatter_user_id: BOB.id, other_user_id: VIEWER.id, notice_type, detail, text: 'hi Kappa' });
      assert.equal(sent.delivered, 1, notice_type);
    }
    for (const [notice_type, detail, field, system] of cases) {
      const frame = await socket.next();
      assert.equal(frame.payload.subscription.type, NOTICE);
      const { event } = frame.payload;
      assert.deepEqual([event.notice_type, event.system_message, event.chatter_user_name, event.broadcaster_user_id], [notice_type, system, 'BobCasts', ALICE.id]);
      if (field) assert.notEqual(event[notice_type][field], undefined, `${notice_type}.${field}`);
      for (const [key, value] of Object.entries(detail)) assert.equal(event[notice_type][key], value);
      const others = Object.keys(event).filter((key) => key !== notice_type && /^(shared_chat_)?(sub|resub|sub_gift|community_sub_gift|gift_paid_upgrade|prime_paid_upgrade|raid|unraid|pay_it_forward|announcement|bits_badge_tier|charity_donation)$/.test(key));
      assert.equal(others.length, 20, notice_type);
      assert.ok(others.every((key) => event[key] === null), notice_type);
      assert.deepEqual(event.message.fragments.map((f) => f.type), ['text', 'emote']);
      assert.equal(event.source_broadcaster_user_id, null);
    }
  });

  test('a community gift is followed by one sub_gift per recipient naming the gift; shared chat names its source', async () => {
    const socket = await subscribedTo(NOTICE);
    fake.sendChatNotification({ broadcaster_user_id: ALICE.id, chatter_user_id: BOB.id, notice_type: 'community_sub_gift', detail: { total: 2 }, recipient_user_ids: [VIEWER.id, ALICE.id] });
    const gift = (await socket.next()).payload.event;
    const recipients = [(await socket.next()).payload.event, (await socket.next()).payload.event];
    assert.deepEqual(recipients.map((e) => [e.notice_type, e.sub_gift.community_gift_id, e.sub_gift.recipient_user_id]), [
      ['sub_gift', gift.community_sub_gift.id, VIEWER.id],
      ['sub_gift', gift.community_sub_gift.id, ALICE.id],
    ]);
    fake.sendChatNotification({ broadcaster_user_id: ALICE.id, chatter_user_id: BOB.id, notice_type: 'shared_chat_raid', source_broadcaster_user_id: BOB.id });
    const shared = (await socket.next()).payload.event;
    assert.deepEqual([shared.source_broadcaster_user_login, shared.shared_chat_raid.user_login, shared.raid], [BOB.login, BOB.login, null]);
    assert.throws(() => fake.sendChatNotification({ broadcaster_user_id: ALICE.id, chatter_user_id: BOB.id, notice_type: 'shared_chat_sub' }), /source_broadcaster_user_id/);
    assert.throws(() => fake.sendChatNotification({ broadcaster_user_id: ALICE.id, chatter_user_id: BOB.id, notice_type: 'mystery' }), /system_message/);
    assert.throws(() => fake.sendChatNotification({ broadcaster_user_id: ALICE.id, chatter_user_id: BOB.id, notice_type: 'sub', recipient_user_ids: [VIEWER.id] }), /community_sub_gift/);
  });

  test('notices reach only sockets subscribed to them, and chat messages only those subscribed to messages', async () => {
    const messages = await subscribedTo('channel.chat.message');
    assert.equal(fake.sendChatNotification({ broadcaster_user_id: ALICE.id, chatter_user_id: BOB.id, notice_type: 'sub' }).delivered, 0);
    fake.sendKeepalive({ sessionId: messages.sessionId });
    assert.equal((await messages.next()).metadata.message_type, 'session_keepalive');
  });

  test('a /me message carries the action marker in its text and its first and last fragments; a shared chat message its source', async () => {
    const socket = await subscribedTo('channel.chat.message');
    fake.injectChatMessage({ broadcaster_user_id: ALICE.id, chatter_user_id: BOB.id, text: 'waves Kappa', action: true });
    const action = (await socket.next()).payload.event;
    assert.equal(action.message.text, '\u0001ACTION waves Kappa\u0001');
    assert.deepEqual(action.message.fragments.map((f) => [f.type, f.text]), [['text', '\u0001ACTION waves '], ['emote', 'Kappa'], ['text', '\u0001']]);
    fake.injectChatMessage({ broadcaster_user_id: ALICE.id, chatter_user_id: VIEWER.id, text: 'hi', message_type: 'channel_points_highlighted', source_broadcaster_user_id: BOB.id, source_badges: [{ set_id: 'subscriber', id: '6', info: '6' }] });
    const shared = (await socket.next()).payload.event;
    assert.deepEqual(
      [shared.message_type, shared.source_broadcaster_user_id, shared.source_broadcaster_user_name, shared.source_badges[0].set_id, typeof shared.source_message_id],
      ['channel_points_highlighted', BOB.id, BOB.display_name, 'subscriber', 'string'],
    );
    assert.throws(() => fake.injectChatMessage({ broadcaster_user_id: ALICE.id, chatter_user_id: BOB.id, text: 'x', source_broadcaster_user_id: '404' }), /seeded channel/);
  });
});

describe('chat modes and replies', () => {
  const send = (token, message, extra = {}) =>
    helix(token, '/helix/chat/messages', { method: 'POST', json: { broadcaster_id: ALICE.id, sender_id: VIEWER.id, message, ...extra } }).then((r) => r.json());

  test('Get Chat Settings answers the modes, and an update reaches the sockets subscribed to it', async () => {
    const { access_token } = fake.issueTokens({ userId: VIEWER.id });
    const socket = await welcomedSocket();
    const res = await helix(access_token, '/helix/eventsub/subscriptions', { method: 'POST', json: chatSubscription(socket.sessionId, ALICE.id, VIEWER.id, 'channel.chat_settings.update') });
    assert.equal(res.status, 202);
    const read = async () => (await (await helix(access_token, `/helix/chat/settings?broadcaster_id=${ALICE.id}`)).json()).data[0];
    assert.deepEqual(
      [(await read()).slow_mode, (await read()).slow_mode_wait_time, (await read()).follower_mode_duration, (await read()).emote_mode],
      [false, null, null, false],
    );
    assert.deepEqual(fake.setChatSettings({ broadcaster_user_id: ALICE.id, slow_mode_wait_time_seconds: 30, follower_mode_duration_minutes: 10 }), { delivered: 1 });
    const { event } = (await socket.next()).payload;
    assert.deepEqual(
      [event.slow_mode, event.slow_mode_wait_time_seconds, event.follower_mode, event.follower_mode_duration_minutes, event.emote_mode, event.broadcaster_user_login],
      [true, 30, true, 10, false, ALICE.login],
    );
    const settings = await read();
    assert.deepEqual([settings.slow_mode, settings.slow_mode_wait_time, settings.follower_mode, settings.follower_mode_duration], [true, 30, true, 10]);
    fake.setChatSettings({ broadcaster_user_id: ALICE.id, slow_mode_wait_time_seconds: null });
    assert.deepEqual([(await socket.next()).payload.event.slow_mode, (await read()).follower_mode], [false, true]);
    assert.equal((await helix(access_token, '/helix/chat/settings')).status, 400);
    assert.throws(() => fake.setChatSettings({ broadcaster_user_id: ALICE.id, slow_mode_wait_time_seconds: 121 }), /from 0 to 120/);
    assert.throws(() => fake.setChatSettings({ broadcaster_user_id: ALICE.id, emote_mode: 'yes' }), /boolean/);
  });

  test('the modes drop what they refuse with Twitch\'s drop reason, on the service clock; the broadcaster is exempt', async () => {
    const { access_token } = fake.issueTokens({ userId: VIEWER.id });
    fake.setChatSettings({ broadcaster_user_id: ALICE.id, slow_mode_wait_time_seconds: 30 });
    assert.equal((await send(access_token, 'one')).data[0].is_sent, true);
    const dropped = (await send(access_token, 'two')).data[0];
    assert.deepEqual([dropped.is_sent, dropped.drop_reason.code], [false, 'msg_slowmode']);
    fake.advanceClock({ seconds: 30 });
    assert.equal((await send(access_token, 'three')).data[0].is_sent, true);

    fake.setChatSettings({ broadcaster_user_id: ALICE.id, slow_mode_wait_time_seconds: null, emote_mode: true });
    assert.equal((await send(access_token, 'words Kappa')).data[0].drop_reason.code, 'msg_emoteonly');
    assert.equal((await send(access_token, 'Kappa Kappa')).data[0].is_sent, true);
    fake.setChatSettings({ broadcaster_user_id: ALICE.id, emote_mode: false, subscriber_mode: true });
    assert.deepEqual((await send(access_token, 'hi')).data[0].drop_reason, { code: 'msg_subsonly', message: 'This room is in subscribers-only mode.' });
    fake.setChatSettings({ broadcaster_user_id: ALICE.id, subscriber_mode: false, follower_mode_duration_minutes: 0 });
    assert.equal((await send(access_token, 'hi')).data[0].drop_reason.code, 'msg_followersonly');

    const own = fake.issueTokens({ userId: ALICE.id }).access_token;
    const res = await helix(own, '/helix/chat/messages', { method: 'POST', json: { broadcaster_id: ALICE.id, sender_id: ALICE.id, message: 'mine' } });
    assert.equal((await res.json()).data[0].is_sent, true);
  });

  test('a reply names its parent and the thread; an unknown parent is refused', async () => {
    const { access_token } = fake.issueTokens({ userId: VIEWER.id });
    const socket = await welcomedSocket();
    await helix(access_token, '/helix/eventsub/subscriptions', { method: 'POST', json: chatSubscription(socket.sessionId) });
    const { message_id } = fake.injectChatMessage({ broadcaster_user_id: ALICE.id, chatter_user_id: BOB.id, text: 'question?' });
    await socket.next();
    const sent = (await send(access_token, 'answer', { reply_parent_message_id: message_id })).data[0];
    assert.equal(sent.is_sent, true);
    const { reply } = (await socket.next()).payload.event;
    assert.deepEqual(
      [reply.parent_message_id, reply.parent_message_body, reply.parent_user_login, reply.thread_message_id],
      [message_id, 'question?', BOB.login, message_id],
    );
    const unknown = await helix(access_token, '/helix/chat/messages', { method: 'POST', json: { broadcaster_id: ALICE.id, sender_id: VIEWER.id, message: 'x', reply_parent_message_id: 'nope' } });
    assert.equal(unknown.status, 400);
  });
});

describe('recent messages', () => {
  const recent = (login, query = '') => fetch(`${fake.url}/api/v2/recent-messages/${login}${query}`);

  test('answers the channel\'s lines in the service\'s shape: tags escaped, emotes by code point, removals, raw lines as given', async () => {
    const { lines } = fake.setRecentMessages({
      broadcaster_user_id: ALICE.id,
      lines: [
        { chatter_user_id: BOB.id, text: '😀 Kappa hi Kappa', message_id: 'r1', ago_seconds: 60 },
        { chatter_user_id: VIEWER.id, text: 'oops; wrong chat', message_id: 'r2' },
        { clear_message_id: 'r2' },
        { chatter_user_id: VIEWER.id, text: 'answer', message_id: 'r3', reply_to: 'r1', tags: { 'a-future-tag': 'x y' } },
        'this line is not IRC',
      ],
    });
    const res = await recent(ALICE.login, '?limit=100');
    assert.equal(res.status, 200);
    const body = await res.json();
    assert.deepEqual([body.error, body.error_code, body.messages], [null, null, lines]);
    const [first, second, clear, reply, raw] = body.messages;
    assert.match(first, /^@historical=1;rm-received-ts=\d+;.*emotes=25:2-6,11-15;.*id=r1;.*tmi-sent-ts=\d+;.* :bobcasts!bobcasts@bobcasts\.tmi\.twitch\.tv PRIVMSG #alice_plays :😀 Kappa hi Kappa$/);
    assert.match(second, /PRIVMSG #alice_plays :oops; wrong chat$/);
    assert.match(clear, /;target-msg-id=r2;.* :tmi\.twitch\.tv CLEARMSG #alice_plays :oops; wrong chat$/);
    assert.match(reply, /reply-parent-msg-body=😀\\sKappa\\shi\\sKappa;reply-parent-msg-id=r1;.*a-future-tag=x\\sy .*PRIVMSG #alice_plays :@bobcasts answer$/);
    assert.equal(raw, 'this line is not IRC');
    assert.deepEqual((await (await recent(ALICE.login, '?limit=2')).json()).messages, lines.slice(-2));
    assert.deepEqual((await (await recent(BOB.login)).json()).messages, []);
    assert.equal((await recent(ALICE.login, '?limit=-1')).status, 400);
    assert.throws(() => fake.setRecentMessages({ broadcaster_user_id: ALICE.id, lines: [{ clear_user_id: '404' }] }), /clear_user_id/);
    assert.throws(() => fake.setRecentMessages({ broadcaster_user_id: ALICE.id, lines: [{ chatter_user_id: BOB.id, text: 'x', reply_to: 'nope' }] }), /reply_to/);
  });
});

describe('chat badges', () => {
  test('serves the global and a channel\'s sets in Twitch\'s shape, with images of Twitch\'s sizes', async () => {
    const { access_token } = fake.issueTokens({ userId: VIEWER.id });
    fake.seedBadges({ channel: { [ALICE.id]: [{ set_id: 'subscriber', versions: [{ id: '0', title: 'Alice Sub' }] }] } });
    const global = await (await helix(access_token, '/helix/chat/badges/global')).json();
    const moderator = global.data.find((set) => set.set_id === 'moderator');
    assert.deepEqual(Object.keys(moderator.versions[0]), ['id', 'image_url_1x', 'image_url_2x', 'image_url_4x', 'title', 'description', 'click_action', 'click_url']);
    assert.equal(moderator.versions[0].title, 'Moderator');

    const channel = await (await helix(access_token, `/helix/chat/badges?broadcaster_id=${ALICE.id}`)).json();
    assert.deepEqual(channel.data.map((set) => [set.set_id, set.versions.map((v) => [v.id, v.title])]), [['subscriber', [['0', 'Alice Sub']]]]);
    assert.deepEqual((await (await helix(access_token, `/helix/chat/badges?broadcaster_id=${BOB.id}`)).json()).data, []);
    assert.equal((await helix(access_token, '/helix/chat/badges')).status, 400);
    assert.equal((await helix('bad-token', '/helix/chat/badges/global')).status, 401);

    const version = channel.data[0].versions[0];
    const sides = [];
    for (const url of [version.image_url_1x, version.image_url_2x, version.image_url_4x]) {
      const image = await fetch(url);
      assert.equal(image.headers.get('content-type'), 'image/png');
      sides.push(Buffer.from(await image.arrayBuffer()).readUInt32BE(16));
    }
    assert.deepEqual(sides, [18, 36, 72]);
    assert.notEqual(version.image_url_1x, moderator.versions[0].image_url_1x);

    // A reset goes back to the global sets alone.
    fake.reset();
    fake.seed({ users: [VIEWER, ALICE] });
    const token = fake.issueTokens({ userId: VIEWER.id }).access_token;
    assert.deepEqual((await (await helix(token, `/helix/chat/badges?broadcaster_id=${ALICE.id}`)).json()).data, []);
  });
});

describe('chat send replies', () => {
  test('a dropped or failing send is answered as configured and delivers nothing', async () => {
    const { access_token } = fake.issueTokens({ userId: VIEWER.id });
    const socket = await welcomedSocket();
    await helix(access_token, '/helix/eventsub/subscriptions', { method: 'POST', json: chatSubscription(socket.sessionId) });
    const send = (message) => helix(access_token, '/helix/chat/messages', { method: 'POST', json: { broadcaster_id: ALICE.id, sender_id: VIEWER.id, message } });

    fake.setChatSendReply({ is_sent: false, drop_reason: { code: 'msg_duplicate', message: 'duplicate' } });
    fake.setChatSendReply({ status: 422, message: 'Message not allowed' });
    const dropped = await (await send('one')).json();
    assert.deepEqual(dropped.data[0], { message_id: '', is_sent: false, drop_reason: { code: 'msg_duplicate', message: 'duplicate' } });
    const failed = await send('two');
    assert.deepEqual([failed.status, (await failed.json()).message], [422, 'Message not allowed']);
    assert.equal((await send('three')).status, 200);
    assert.equal((await socket.next()).payload.event.message.text, 'three', 'only the accepted message arrives');
  });

  test('a message Twitch finds too large is refused with 422; 500 characters, emoji counted once, pass', async () => {
    const { access_token } = fake.issueTokens({ userId: VIEWER.id });
    const send = (message) => helix(access_token, '/helix/chat/messages', { method: 'POST', json: { broadcaster_id: ALICE.id, sender_id: VIEWER.id, message } });
    const tooLarge = await send('x'.repeat(501));
    assert.deepEqual([tooLarge.status, await tooLarge.json()], [422, { error: 'Unprocessable Entity', status: 422, message: 'The message is too large' }]);
    assert.equal((await send('x'.repeat(500))).status, 200);
    assert.equal((await send('😀'.repeat(500))).status, 200);
  });
});

describe('failure injection and robustness', () => {
  test('faults answer once or stickily, and a dropped connection fails the request', async () => {
    const { access_token } = fake.issueTokens({ userId: VIEWER.id });
    fake.injectFault({ method: 'GET', path: '/helix/streams', status: 503, body: { message: 'busy' } });
    const faulted = await helix(access_token, `/helix/streams?user_id=${ALICE.id}`);
    assert.deepEqual([faulted.status, await faulted.json()], [503, { message: 'busy' }]);
    const normal = await (await helix(access_token, `/helix/streams?user_id=${ALICE.id}`)).json();
    assert.equal(normal.data[0].viewer_count, 1500);

    fake.injectFault({ path: '/helix/chat/emotes*', status: 500, sticky: true });
    for (const path of ['/helix/chat/emotes/global', `/helix/chat/emotes?broadcaster_id=${ALICE.id}`]) {
      assert.equal((await helix(access_token, path)).status, 500, path);
    }
    fake.clearFaults();
    assert.equal((await helix(access_token, '/helix/chat/emotes/global')).status, 200);

    fake.injectFault({ path: '/js/embed/v1.js', drop: true });
    await assert.rejects(fetch(`${fake.url}/js/embed/v1.js`));
    fake.injectFault({ path: '/ws', status: 503 });
    assert.notEqual((await openSocket().closed).code, 1000);
  });

  test('a held fault keeps its requests waiting until released, then lets them go on as it says', async () => {
    const { access_token } = fake.issueTokens({ userId: VIEWER.id });
    const { id } = fake.injectFault({ path: '/helix/streams', query: { user_id: ALICE.id }, hold: true, times: 2 });
    const held = [helix(access_token, `/helix/streams?user_id=${ALICE.id}`), helix(access_token, `/helix/streams?user_id=${ALICE.id}`)];
    const first = await fake.waitForRequest({ path: '/helix/streams' });
    await fake.waitForRequest({ path: '/helix/streams' }, { after: first.seq });
    // Other requests pass meanwhile; the held ones have no answer yet.
    assert.equal((await helix(access_token, `/helix/streams?user_id=${BOB.id}`)).status, 200);
    assert.deepEqual(fake.requests({ path: '/helix/streams', query: { user_id: ALICE.id } }).map((r) => r.status), [undefined, undefined]);
    assert.deepEqual(fake.releaseFault({ id }), {});
    for (const reply of await Promise.all(held)) assert.equal((await reply.json()).data[0].viewer_count, 1500);
    assert.throws(() => fake.releaseFault({ id }), /no held fault/);

    // Held, then answered as the fault says; clearing the faults lets a held request go on too.
    const failing = fake.injectFault({ path: '/helix/users', hold: true, status: 503, body: { message: 'busy' } });
    const refused = helix(access_token, '/helix/users');
    await fake.waitForRequest({ path: '/helix/users' });
    fake.releaseFault(failing);
    assert.equal((await refused).status, 503);
    fake.injectFault({ path: '/helix/users', hold: true });
    const cleared = helix(access_token, '/helix/users');
    await fake.waitForRequest({ path: '/helix/users' }, { after: fake.requests({ path: '/helix/users' })[0].seq });
    fake.clearFaults();
    assert.equal((await cleared).status, 200);
    assert.throws(() => fake.injectFault({ path: '/x', hold: 'yes' }), /hold must be a boolean/);
  });

  test('every call of the handle is a control call over HTTP too', async () => {
    const names = Object.keys(fake).filter((name) => typeof fake[name] === 'function' && !['close'].includes(name));
    assert.ok(names.includes('bytesSent'));
    const unreachable = [];
    for (const name of names) if ((await fetch(`${fake.url}/_control/${name}`, { method: 'OPTIONS' })).status === 404) unreachable.push(name);
    assert.deepEqual(unreachable, []);
  });

  test('bytesSent counts what clients received: headers and body', async () => {
    const before = fake.bytesSent().bytes;
    const reply = await fetch(`${fake.url}/previews-ttv/live_user_x-640x360.jpg`);
    const body = Buffer.from(await reply.arrayBuffer());
    const sent = fake.bytesSent().bytes - before;
    assert.ok(sent > body.length && sent < body.length + 1024, `${sent} bytes for a ${body.length}-byte body`);
  });

  test('close() ends a request held by a delay and rejects pending waits', async () => {
    const own = await startFakeTwitch();
    own.injectFault({ path: '/js/embed/v1.js', delayMs: 600000 });
    const held = fetch(`${own.url}/js/embed/v1.js`);
    await own.waitForRequest({ path: '/js/embed/v1.js' });
    const waiting = assert.rejects(own.waitForRequest({ path: '/never' }, { timeoutMs: 600000 }), /closed/);
    await own.close();
    await assert.rejects(held);
    await waiting;
  });

  test('bad input gets a JSON error, not a crash', async () => {
    const cases = [
      { name: 'unknown path', path: '/helix/nothing', init: {}, status: 404 },
      { name: 'form endpoint with JSON', path: '/oauth2/token', init: { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}' }, status: 400 },
      { name: 'control with bad JSON', path: '/_control/seed', init: { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{' }, status: 400 },
      { name: 'seed with a bad user', path: '/_control/seed', init: { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"users":[{"id":"9"}]}' }, status: 400 },
      { name: 'unknown control call', path: '/_control/explode', init: { method: 'POST' }, status: 404 },
      { name: 'no control call by an inherited name', path: '/_control/constructor', init: { method: 'POST' }, status: 404 },
      { name: 'body too large', path: '/oauth2/token', init: { method: 'POST', body: 'x'.repeat(2 * 1024 * 1024) }, status: 413 },
    ];
    for (const c of cases) {
      const res = await fetch(fake.url + c.path, c.init);
      assert.equal(res.status, c.status, c.name);
      assert.match(res.headers.get('content-type'), /application\/json/, c.name);
      await res.json();
    }
    assert.equal((await fetch(`${fake.url}/helix/users`)).status, 401, 'still serving');
  });

  test('CORS: preflights allow the page headers and replies carry the origin back', async () => {
    const origin = 'http://127.0.0.1:1420';
    const preflight = await fetch(`${fake.url}/helix/eventsub/subscriptions`, {
      method: 'OPTIONS',
      headers: { Origin: origin, 'Access-Control-Request-Method': 'POST', 'Access-Control-Request-Headers': 'authorization,client-id,content-type' },
    });
    assert.equal(preflight.status, 204);
    assert.equal(preflight.headers.get('access-control-allow-origin'), origin);
    assert.match(preflight.headers.get('access-control-allow-methods'), /DELETE/);
    assert.deepEqual(preflight.headers.get('access-control-allow-headers').split(',').map((h) => h.trim().toLowerCase()).sort(), ['authorization', 'client-id', 'content-type']);
    const reply = await fetch(`${fake.url}/oauth2/device`, { ...form({}), headers: { ...form({}).headers, Origin: origin } });
    assert.equal(reply.headers.get('access-control-allow-origin'), origin);
  });
});

describe('request log and HTTP control', () => {
  test('the log keeps headers and bodies, and waits can be made over HTTP', async () => {
    const control = async (name, body) => {
      const res = await fetch(`${fake.url}/_control/${name}`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
      return { status: res.status, body: await res.json() };
    };
    const { body: tokens } = await control('issueTokens', { userId: VIEWER.id });
    const waiting = control('waitForRequest', { match: { path: '/helix/users', query: { id: [ALICE.id, BOB.id] } }, timeoutMs: 5000 });
    await helix(tokens.access_token, `/helix/users?id=${ALICE.id}&id=${BOB.id}`);
    const { status, body: entry } = await waiting;
    assert.equal(status, 200);
    assert.deepEqual([entry.headers.authorization, entry.headers['client-id']], [`Bearer ${tokens.access_token}`, FAKE_CLIENT_ID]);

    await post('/oauth2/device', { scopes: 'user:read:chat' });
    const [device] = fake.requests({ method: 'POST', path: '/oauth2/*' });
    assert.deepEqual(device.body, { client_id: FAKE_CLIENT_ID, scopes: 'user:read:chat' });
    assert.equal(device.headers.authorization, undefined);
    assert.equal((await control('requests', { match: { path: '/_control/*' } })).body.length, 0, 'control calls are not logged');
  });
});

const CHROMIUM = '/usr/bin/chromium';
describe('player script', { skip: !existsSync(CHROMIUM) && 'no chromium here' }, () => {
  test('Twitch.Player builds a frame, follows mute calls and reports to the server', async (t) => {
    const { chromium } = await import('playwright-core');
    const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--disable-gpu', '--no-first-run'] });
    t.after(() => browser.close());
    const page = await browser.newPage();
    await page.goto(`${fake.url}/embed/player?channel=blank&parent=127.0.0.1`);
    // `destroy` is not in Twitch's documented interface; the setting gives the players one.
    fake.configure({ playerRefusesUnmute: true, playerHasDestroy: true });
    await page.addScriptTag({ url: `${fake.url}/js/embed/v1.js` });
    const state = await page.evaluate(async () => {
      const host = document.createElement('div');
      host.id = 'slot';
      document.body.append(host);
      const player = new window.Twitch.Player('slot', { channel: 'alice_plays', parent: ['127.0.0.1'], muted: true, autoplay: true, width: '100%', height: '100%' });
      // A player takes calls once its frame is ready.
      await new Promise((resolve) => player.addEventListener(window.Twitch.Player.READY, resolve));
      player.setMuted(false);
      const refused = player.getMuted();
      window.__fakeTwitchPlayerConfig = { refuseUnmute: false };
      player.setMuted(false);
      const src = document.querySelector('#slot iframe').src;
      player.destroy();
      player.getMuted();
      return { refused, muted: player.getMuted(), src, frames: document.querySelectorAll('#slot iframe').length, record: window.__fakeTwitchPlayers[0], ready: window.Twitch.Player.READY };
    });
    assert.deepEqual([state.refused, state.muted, state.frames, state.ready], [true, false, 0, 'ready']);
    const src = new URL(state.src);
    assert.deepEqual([src.origin, src.pathname, src.searchParams.get('channel'), src.searchParams.getAll('parent')], [fake.url, '/embed/player', 'alice_plays', ['127.0.0.1']]);
    assert.deepEqual(state.record.calls.filter((c) => c.afterDestroy).map((c) => c.method), ['getMuted', 'getMuted']);
    await fake.waitForRequest({ method: 'POST', path: '/embed/report', body: { event: 'destroy' } });
    const [reported] = fake.listPlayers();
    assert.deepEqual(
      [reported.channel, reported.options.parent, reported.events.filter((e) => e !== 'autoplay' && e !== 'blocked')],
      ['alice_plays', ['127.0.0.1'], ['create', 'ready', 'setMuted', 'setMuted', 'destroy']],
    );
  });

  test('a stream that ends is told as ENDED then OFFLINE, one offline from the start as OFFLINE, and a return as ONLINE', async (t) => {
    const { chromium } = await import('playwright-core');
    const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--disable-gpu', '--no-first-run', '--autoplay-policy=no-user-gesture-required'] });
    t.after(() => browser.close());
    const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
    await page.goto(`${fake.url}/embed/player?channel=blank&parent=127.0.0.1`);
    await page.addScriptTag({ url: `${fake.url}/js/embed/v1.js` });
    await page.evaluate(() => {
      window.__heard = {};
      for (const channel of ['alice_plays', 'bobcasts']) {
        const slot = document.createElement('div');
        slot.id = channel;
        slot.style.cssText = 'width:480px;height:360px';
        document.body.append(slot);
        const player = new window.Twitch.Player(channel, { channel, parent: ['127.0.0.1'], muted: true, autoplay: true, width: '100%', height: '100%' });
        const heard = (window.__heard[channel] = []);
        for (const name of ['READY', 'PLAYING', 'ENDED', 'OFFLINE', 'ONLINE']) {
          player.addEventListener(window.Twitch.Player[name], () => heard.push(name));
        }
      }
    });
    const heardBy = (channel, count) =>
      page.waitForFunction(([c, n]) => window.__heard[c].length >= n && window.__heard[c], [channel, count]).then((h) => h.jsonValue());
    assert.deepEqual(await heardBy('bobcasts', 2), ['READY', 'OFFLINE'], 'offline from the start: no video');
    assert.deepEqual(await heardBy('alice_plays', 2), ['READY', 'PLAYING']);

    fake.seed({ channels: [{ broadcaster_id: ALICE.id, is_live: false }] });
    assert.deepEqual((await heardBy('alice_plays', 4)).slice(2), ['ENDED', 'OFFLINE']);
    fake.seed({ channels: [{ broadcaster_id: ALICE.id, is_live: true }, { broadcaster_id: BOB.id, is_live: true }] });
    assert.deepEqual((await heardBy('alice_plays', 6)).slice(4), ['ONLINE', 'PLAYING'], 'starts by itself again');
    assert.deepEqual((await heardBy('bobcasts', 4)).slice(2), ['ONLINE', 'PLAYING']);
    assert.deepEqual(await page.evaluate(() => window.__heard.bobcasts), ['READY', 'OFFLINE', 'ONLINE', 'PLAYING'], 'nothing ended that never played');
  });
});

describe('player clip', () => {
  let clipDir;
  before(async () => {
    clipDir = join(mkdtempSync(join(tmpdir(), 'fake-twitch-clip-')), 'clip');
    await ensurePlayerClip(clipDir);
  });
  after(() => rmSync(join(clipDir, '..'), { recursive: true, force: true }));

  test('the frame holds a video and the clip is served only while the setting names a directory', async () => {
    const frame = () => fetch(`${fake.url}/embed/player?channel=alice_plays&parent=localhost`).then((r) => r.text());
    assert.doesNotMatch(await frame(), /<video/);
    assert.equal((await fetch(`${fake.url}/embed/clip/chunked/video.mp4`)).status, 404);

    fake.configure({ playerClipDir: clipDir });
    // The frame decides itself whether to start: the video element does not autoplay.
    assert.match(await frame(), /<video id="video" muted playsinline>/);
    assert.equal((await fetch(`${fake.url}/embed/clip/1440p60/video.mp4`)).status, 404);
    for (const track of [...RENDITIONS.map((r) => `${r.group}/video`), 'audio']) {
      const res = await fetch(`${fake.url}/embed/clip/${track}.mp4`);
      const bytes = Buffer.from(await res.arrayBuffer());
      // A fragmented MP4 starts with its file type box; the movie box is empty, fragments follow.
      assert.deepEqual([res.status, res.headers.get('content-type'), bytes.subarray(4, 8).toString()], [200, 'video/mp4', 'ftyp']);
      assert.ok(bytes.includes(Buffer.from('moof')), `${track} has fragments`);
    }
    // The player frames are still counted as loads, clip or not.
    assert.equal(fake.requests({ path: '/embed/player' }).length, 2);
    assert.throws(() => fake.configure({ playerClipDir: '' }), /playerClipDir must be null or a directory path/);
  });

  test('a channel named in playerClipLooks plays a clip of its own look; others and unknown looks as the setting says', async () => {
    const looksDir = join(clipDir, '..', 'looks');
    await ensurePlayerClip(looksDir, { looks: 3 });
    fake.configure({ playerClipDir: looksDir, playerClipLooks: { alice_plays: 2 } });
    const lookOf = async (channel) => {
      const html = await fetch(`${fake.url}/embed/player?channel=${channel}&parent=localhost`).then((r) => r.text());
      return JSON.parse(/"look":(\d+)/.exec(html)[1]);
    };
    assert.deepEqual([await lookOf('alice_plays'), await lookOf('Alice_Plays'), await lookOf('bobcasts'), await lookOf('constructor')], [2, 2, 0, 0]);
    const video = (query) => fetch(`${fake.url}/embed/clip/360p30/video.mp4${query}`).then(async (r) => [r.status, Buffer.from(await r.arrayBuffer())]);
    const [[plain, plainBytes], [second, secondBytes], [third]] = [await video(''), await video('?look=2'), await video('?look=1')];
    assert.deepEqual([plain, second, third], [200, 200, 200]);
    assert.ok(!plainBytes.equals(secondBytes), 'another look is another clip');
    for (const query of ['?look=' + CLIP_LOOKS, '?look=-1', '?look=x']) assert.equal((await video(query))[0], 404, query);
    // Looks not made in this directory fail as a file that cannot be read.
    assert.equal((await video('?look=5'))[0], 500);
    for (const looks of [{ alice_plays: CLIP_LOOKS }, { alice_plays: 1.5 }, null, [1]]) {
      assert.throws(() => fake.configure({ playerClipLooks: looks }), /playerClipLooks must be/);
    }
    await assert.rejects(ensurePlayerClip(looksDir, { looks: CLIP_LOOKS + 1 }), /looks must be/);
  });

  test('frames start by themselves from Twitch\'s 400x300, or from the size playerMinSize gives', async () => {
    const limits = async () => {
      const html = await fetch(`${fake.url}/embed/player?channel=alice_plays&parent=localhost`).then((r) => r.text());
      return /"minWidth":(\d+),"minHeight":(\d+)/.exec(html).slice(1).map(Number);
    };
    assert.deepEqual(await limits(), [400, 300]);
    fake.configure({ playerMinSize: { width: 160, height: 90 } });
    assert.deepEqual(await limits(), [160, 90]);
    for (const size of [{ width: 0, height: 90 }, { width: 160 }, { width: 160, height: 90, depth: 1 }, null]) {
      assert.throws(() => fake.configure({ playerMinSize: size }), /playerMinSize must be/);
    }
  });

  test('a clip already made is kept, and playback reports need a frame id', async () => {
    assert.equal(await ensurePlayerClip(clipDir), clipDir);
    const report = (body) => fetch(`${fake.url}/embed/playback`, { method: 'PUT', body }).then((r) => r.status);
    assert.deepEqual([await report('not json'), await report('{}'), await report('{"frameId":"f1","totalFrames":3}')], [400, 400, 200]);
    // A reply that states its length, so the engine keeps the connection for the next report.
    const kept = await fetch(`${fake.url}/embed/playback`, { method: 'PUT', body: '{"frameId":"f1","totalFrames":3}' });
    assert.deepEqual([kept.status, kept.headers.get('content-length'), kept.headers.get('connection')], [200, '0', 'keep-alive']);
    assert.deepEqual(fake.listPlayback().map((p) => [p.frameId, p.totalFrames]), [['f1', 3]]);
    fake.reset();
    assert.deepEqual(fake.listPlayback(), []);
  });

  test('in a browser the frame plays the clip on past its end without a stall', { skip: !existsSync(CHROMIUM) && 'no chromium here', timeout: 60000 }, async (t) => {
    fake.configure({ playerClipDir: clipDir });
    const { chromium } = await import('playwright-core');
    const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--disable-gpu', '--no-first-run', '--autoplay-policy=no-user-gesture-required'] });
    t.after(() => browser.close());
    const page = await browser.newPage();
    await page.goto(`${fake.url}/embed/player?channel=alice_plays&parent=127.0.0.1`);
    // Reports come once a second; wait until playback has crossed the clip's end into its second loop.
    let last;
    for (let after = 0; !(last?.mediaSeconds > CLIP.seconds + 1); ) {
      const entry = await fake.waitForRequest({ method: 'PUT', path: '/embed/playback' }, { after, timeoutMs: 5000 });
      after = entry.seq;
      last = entry.body;
    }
    assert.deepEqual([last.channel, last.quality, last.fps, last.stalls, last.error], ['alice_plays', 'chunked', CLIP.fps, 0, null]);
    // Frames rendered keep up with the media clock (software decoding, so allow a margin).
    assert.ok(last.totalFrames >= last.mediaSeconds * CLIP.fps * 0.8, JSON.stringify(last));
  });
});

describe('raids', () => {
  const SUBSCRIPTIONS = '/helix/eventsub/subscriptions';
  const raidSubscription = (sessionId, condition) => ({ type: 'channel.raid', version: '1', condition, transport: { method: 'websocket', session_id: sessionId } });

  test('channel.raid takes one side of the raid, needs no authorisation, and is heard from that side only', async () => {
    const { access_token } = fake.issueTokens({ userId: VIEWER.id, scopes: [] });
    const fromAlice = await welcomedSocket();
    const fromBob = await welcomedSocket();
    const post = (sessionId, condition) =>
      helix(access_token, SUBSCRIPTIONS, { method: 'POST', json: raidSubscription(sessionId, condition) });
    const made = await post(fromAlice.sessionId, { from_broadcaster_user_id: ALICE.id });
    assert.equal(made.status, 202);
    const [sub] = (await made.json()).data;
    assert.deepEqual([sub.condition, sub.cost], [{ from_broadcaster_user_id: ALICE.id, to_broadcaster_user_id: '' }, 1]);
    assert.equal((await post(fromAlice.sessionId, { from_broadcaster_user_id: ALICE.id })).status, 409);
    for (const bad of [{}, { from_broadcaster_user_id: ALICE.id, to_broadcaster_user_id: BOB.id }, { from_broadcaster_user_id: 7 }]) {
      assert.equal((await post(fromAlice.sessionId, bad)).status, 400, JSON.stringify(bad));
    }
    assert.equal((await post(fromBob.sessionId, { from_broadcaster_user_id: BOB.id })).status, 202);

    assert.deepEqual(fake.raidChannel({ from: ALICE.id, to: BOB.id, viewers: 12 }).delivered, 1);
    const frame = await fromAlice.next();
    assert.equal(frame.metadata.subscription_type, 'channel.raid');
    assert.deepEqual(frame.payload.event, {
      from_broadcaster_user_id: ALICE.id, from_broadcaster_user_login: ALICE.login, from_broadcaster_user_name: ALICE.display_name,
      to_broadcaster_user_id: BOB.id, to_broadcaster_user_login: BOB.login, to_broadcaster_user_name: BOB.display_name,
      viewers: 12,
    });
    // The raided side hears nothing of raids into it: its subscription names raids out of it.
    fake.sendKeepalive({ sessionId: fromBob.sessionId });
    assert.equal((await fromBob.next()).metadata.message_type, 'session_keepalive');
    assert.throws(() => fake.raidChannel({ from: 'nope', to: BOB.id }), /unknown raiding broadcaster/);
    assert.throws(() => fake.raidChannel({ from: ALICE.id, to: BOB.id, viewers: -1 }), /viewers/);
  });
});
