import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { captureConsole } from '../../test/consoleLog';
import { json, installFetch } from '../../test/fakeFetch';
import { host, resetHost } from '../../test/fakeHost';
import { recordSession } from '../../test/recordSession';
import { NEEDED_SCOPES, SCOPES } from './deviceCodeFlow';
import { SignOutMarker } from './signOutMarker';
// Loaded up front so the on-demand import resolves from the module cache.
import '../host/openExternalUrl';

vi.mock('../host/invokeCommand', async () => ({ invokeCommand: (await import('../../test/fakeHost')).fakeInvokeCommand }));

const DEVICE_CODE = 'secret-device-code-7f3a';
const USER = { id: '1001', display_name: 'Viewer', profile_image_url: 'http://img/viewer.png' };

function deviceReply(fields: Record<string, unknown> = {}) {
  return {
    device_code: DEVICE_CODE,
    user_code: 'ABCD-EFGH',
    verification_uri: 'https://www.twitch.tv/activate?device-code=ABCD-EFGH',
    expires_in: 1800,
    ...fields,
  };
}

/**
 * Twitch for the device flow: the device reply, then `tokenReplies` in turn for each token request (the last one
 * repeats); the validation lists `scopes` for the token "granted", and `/helix/users` accepts it.
 */
function deviceTwitch(device: Response, tokenReplies: (() => Response | Promise<Response>)[], scopes = NEEDED_SCOPES) {
  let polls = 0;
  return installFetch((request) => {
    if (request.path === '/oauth2/device') return device.clone();
    if (request.path === '/oauth2/token') return tokenReplies[Math.min(polls++, tokenReplies.length - 1)]();
    if (request.path === '/oauth2/validate' && request.token === 'granted') return json({ user_id: USER.id, scopes, expires_in: 3600 });
    if (request.path === '/helix/users' && request.token === 'granted') return json({ data: [USER] });
    return json({ message: 'invalid token' }, 401);
  });
}

const pending = () => json({ status: 400, message: 'authorization_pending' }, 400);

/** Resolves with the clock reading when the page asks the host to open the browser; the host answers at once. */
function openerCalled(): Promise<number> {
  return new Promise((resolve) => {
    host.openUrl = () => {
      resolve(Date.now());
      return Promise.resolve(null);
    };
  });
}

const startSession = recordSession;

const pollTimes = (sent: ReturnType<typeof installFetch>, since: number) =>
  sent.filter((r) => r.path === '/oauth2/token').map((r) => r.at - since);

beforeEach(() => {
  resetHost();
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('device-code sign-in', () => {
  it('shows the code, opens the verification address and signs in once the user approves', async () => {
    const console = captureConsole();
    const sent = deviceTwitch(json(deviceReply({ interval: 2 })), [
      pending,
      () => json({ access_token: 'granted', refresh_token: 'refresh-1', token_type: 'bearer' }),
    ]);
    const { session, auth, code } = startSession();
    const opened = openerCalled();

    session.login();
    await opened;
    expect(code()).toMatchObject({ userCode: 'ABCD-EFGH', deviceCode: DEVICE_CODE, interval: 2 });
    await vi.advanceTimersByTimeAsync(4000);

    expect(host.calls.find((c) => c.command === 'plugin:opener|open_url')?.args).toEqual({
      url: 'https://www.twitch.tv/activate?device-code=ABCD-EFGH',
    });
    expect(sent.map((r) => r.path)).toEqual([
      '/oauth2/device',
      '/oauth2/token',
      '/oauth2/token',
      '/oauth2/validate',
      '/helix/users',
    ]);
    expect(Object.fromEntries(sent[0].form)).toEqual({ client_id: expect.any(String), scopes: SCOPES });
    expect(SCOPES).toBe('user:read:follows user:read:chat user:write:chat user:read:emotes');
    expect(Object.fromEntries(sent[1].form)).toEqual({
      client_id: expect.any(String),
      scopes: SCOPES,
      device_code: DEVICE_CODE,
      grant_type: 'urn:ietf:params:oauth:grant-type:device_code',
    });
    expect(auth.at(-1)).toEqual({ isAuthenticated: true, accessToken: 'granted', user: USER });
    expect(Object.fromEntries(host.store)).toEqual({
      twitch_access_token: 'granted',
      twitch_refresh_token: 'refresh-1',
    });
    expect(code()).toBeNull();
    // A sign-in that goes well reports nothing, so neither the device code nor a token reaches the log.
    expect(console.lines).toEqual([]);
  });

  it('without an interval polls every 5 s, the first 5 s after the opener has answered', async () => {
    captureConsole();
    const sent = deviceTwitch(json(deviceReply()), [pending]);
    let answer!: () => void;
    let askedAt = 0;
    host.openUrl = () => {
      askedAt = Date.now();
      return new Promise((resolve) => (answer = () => resolve(null)));
    };
    const { session, code } = startSession();

    session.login();
    await vi.advanceTimersByTimeAsync(7000);
    expect(askedAt).toBeGreaterThan(0);
    expect(pollTimes(sent, 0)).toEqual([]);
    expect(code()?.interval).toBe(5);

    const answeredAt = Date.now();
    answer();
    await vi.advanceTimersByTimeAsync(15_000);

    expect(pollTimes(sent, answeredAt)).toEqual([5000, 10_000, 15_000]);
  });

  it('one "slow_down" adds 5000 ms to the next wait only', async () => {
    captureConsole();
    const sent = deviceTwitch(json(deviceReply({ interval: 2 })), [
      () => json({ status: 400, message: 'slow_down' }, 400),
      pending,
    ]);
    const { session } = startSession();
    const opened = openerCalled();

    session.login();
    const start = await opened;
    await vi.advanceTimersByTimeAsync(14_000);

    expect(pollTimes(sent, start)).toEqual([2000, 9000, 11_000, 13_000]);
  });

  it.each([
    { reply: () => json({ token_type: 'bearer' }), logs: [] },
    { reply: () => json({ status: 429, message: 'Too Many Requests' }, 429), logs: [] },
    { reply: () => new Response('Bad gateway', { status: 502 }), logs: ['error: Polling error:'] },
  ])('a reply without a token ($logs) polls on until the deadline, then goes idle', async ({ reply, logs }) => {
    const console = captureConsole();
    const sent = deviceTwitch(json(deviceReply({ expires_in: 12 })), [reply]);
    const { session, code } = startSession();
    const opened = openerCalled();

    session.login();
    const start = await opened;
    await vi.advanceTimersByTimeAsync(60_000);

    // The deadline is tested before each wait: at 10 s it has not passed, so one more request goes out at 15 s.
    expect(pollTimes(sent, start)).toEqual([5000, 10_000, 15_000]);
    expect(code()).toBeNull();
    expect(console.heads()).toEqual(logs.length ? [logs[0], logs[0], logs[0]] : []);
    expect(vi.getTimerCount()).toBe(0);
  });

  it.each([
    {
      reply: { status: 400, message: 'invalid device code' },
      line: 'warn: Device code refused by Twitch:',
      problem: 'Twitch no longer accepts this code. Log in again for a new code.',
    },
    {
      reply: { status: 400, message: 'missing scopes' },
      line: 'warn: Device code refused by Twitch:',
      problem: 'Twitch says: "missing scopes". Try again later.',
    },
    {
      reply: { status: 400 },
      line: 'warn: Device code refused by Twitch:',
      problem: 'Twitch refused the sign-in (status 400). Try again later.',
    },
    {
      reply: { status: 400, message: 'expired_token' },
      line: 'log: Device code expired',
      problem: 'The code expired before it was entered. Log in again for a new code.',
    },
    {
      reply: { status: 400, message: 'access_denied' },
      line: 'log: User denied access',
      problem: 'Access was denied on Twitch. Log in again if you want to sign in.',
    },
  ])('a token reply $reply ends polling at once with its line for the sign-in screen', async ({ reply, line, problem }) => {
    const console = captureConsole();
    const sent = deviceTwitch(json(deviceReply()), [() => json(reply, 400)]);
    const { session, code, auth, problems } = startSession();
    const opened = openerCalled();

    session.login();
    await opened;
    await vi.advanceTimersByTimeAsync(30_000);

    expect(pollTimes(sent, 0)).toHaveLength(1);
    expect(code()).toBeNull();
    expect(auth).toEqual([]);
    expect(problems).toEqual([problem]);
    // Twitch's refusals are reported; an expired code or a denial is the user's doing, shown and not logged.
    expect(console.heads()).toEqual(line ? [line] : []);
    expect(console.text()).not.toContain(DEVICE_CODE);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('"authorization_pending" keeps polling at the interval until Twitch grants the token', async () => {
    captureConsole();
    const sent = deviceTwitch(json(deviceReply({ interval: 1 })), [pending, pending, pending, () => json({ access_token: 'granted' })]);
    const { session, last } = startSession();
    const opened = openerCalled();

    session.login();
    const start = await opened;
    await vi.advanceTimersByTimeAsync(10_000);

    expect(pollTimes(sent, start)).toEqual([1000, 2000, 3000, 4000]);
    expect(last()).toEqual({ isAuthenticated: true, accessToken: 'granted', user: USER });
  });

  it('a sign-in after a sign-out the keyring refused removes what it kept before storing the new tokens', async () => {
    captureConsole();
    host.store.set('twitch_access_token', 'old-access');
    host.store.set('twitch_refresh_token', 'old-refresh');
    SignOutMarker.set();
    deviceTwitch(json(deviceReply({ interval: 1 })), [() => json({ access_token: 'granted', refresh_token: 'refresh-1' })]);
    const { session, last } = startSession();

    session.login();
    await vi.advanceTimersByTimeAsync(5000);

    expect(last()).toEqual({ isAuthenticated: true, accessToken: 'granted', user: USER });
    expect(host.calls.map((c) => `${c.command} ${String(c.args.key)}`).filter((c) => !c.startsWith('plugin:'))).toEqual([
      'remove_stored_token twitch_access_token',
      'remove_stored_token twitch_refresh_token',
      'set_stored_token twitch_refresh_token',
      'set_stored_token twitch_access_token',
    ]);
    expect(SignOutMarker.isSet()).toBe(false);
  });

  it('a granted token without a permission the page needs signs nobody in and says to sign in again', async () => {
    captureConsole();
    const sent = deviceTwitch(json(deviceReply({ interval: 1 })), [() => json({ access_token: 'granted', refresh_token: 'r1' })], [
      'user:read:follows',
    ]);
    const { session, auth, problems } = startSession();

    session.login();
    await vi.advanceTimersByTimeAsync(5000);

    expect(auth).toEqual([]);
    expect(problems).toEqual(['Tessellon needs new permissions: sign in again']);
    expect(Object.fromEntries(host.store)).toEqual({});
    expect(sent.map((r) => r.path)).not.toContain('/helix/users');
  });

  it('cancelling during a wait sends no further request and clears the code', async () => {
    captureConsole();
    const sent = deviceTwitch(json(deviceReply()), [pending]);
    const { session, code } = startSession();
    const opened = openerCalled();

    session.login();
    await opened;
    await vi.advanceTimersByTimeAsync(7000);
    expect(pollTimes(sent, 0)).toHaveLength(1);

    session.cancelDeviceCodeFlow();
    expect(code()).toBeNull();
    await vi.advanceTimersByTimeAsync(60_000);

    expect(pollTimes(sent, 0)).toHaveLength(1);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('cancelling while a token request is on its way withdraws it, and its late reply changes nothing', async () => {
    captureConsole();
    let reply!: (response: Response) => void;
    const sent = deviceTwitch(json(deviceReply()), [
      () => new Promise<Response>((resolve) => (reply = resolve)),
    ]);
    const { session, code, auth } = startSession();
    const opened = openerCalled();

    session.login();
    await opened;
    await vi.advanceTimersByTimeAsync(5000);
    const [request] = sent.filter((r) => r.path === '/oauth2/token');
    expect(request.signal?.aborted).toBe(false);

    session.cancelDeviceCodeFlow();
    expect(request.signal?.aborted).toBe(true);
    reply(json({ access_token: 'granted', refresh_token: 'refresh-1' }));
    await vi.advanceTimersByTimeAsync(60_000);

    expect(code()).toBeNull();
    expect(auth).toEqual([]);
    expect(host.store.size).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('cancelling while the browser is being opened never starts polling', async () => {
    captureConsole();
    const sent = deviceTwitch(json(deviceReply()), [pending]);
    let answer!: () => void;
    const asked = new Promise<void>((resolveAsked) => {
      host.openUrl = () => {
        resolveAsked();
        return new Promise((resolve) => (answer = () => resolve(null)));
      };
    });
    const { session, code } = startSession();

    session.login();
    await asked;
    session.cancelDeviceCodeFlow();
    answer();
    await vi.advanceTimersByTimeAsync(60_000);

    expect(pollTimes(sent, 0)).toEqual([]);
    expect(code()).toBeNull();
  });

  it('a second sign-in after a cancel keeps its code when the first loop wakes up', async () => {
    captureConsole();
    const sent = deviceTwitch(json(deviceReply()), [pending]);
    const { session, code } = startSession();

    let opened = openerCalled();
    session.login();
    await opened;
    await vi.advanceTimersByTimeAsync(2000);
    session.cancelDeviceCodeFlow();
    opened = openerCalled();
    session.login();
    const restart = await opened;
    await vi.advanceTimersByTimeAsync(11_000);

    expect(code()).toMatchObject({ userCode: 'ABCD-EFGH' });
    expect(pollTimes(sent, restart)).toEqual([5000, 10_000]);
  });

  it('a failure to open the browser is a warning and polling goes on', async () => {
    const console = captureConsole();
    host.openUrl = () => Promise.reject('Not allowed to open url nope:');
    const sent = deviceTwitch(json(deviceReply()), [pending]);
    const { session } = startSession();

    session.login();
    await vi.advanceTimersByTimeAsync(5000);

    expect(console.heads()).toContain('warn: Could not auto-open browser:');
    expect(pollTimes(sent, 0).length).toBeGreaterThan(0);
  });

  it.each([
    {
      name: 'a refused device request',
      reply: () => new Response('{"status":400,"message":"invalid client"}', { status: 400 }),
      error: 'Failed to get device code: {"status":400,"message":"invalid client"}',
    },
    { name: 'a reply without a user code', reply: () => json({ device_code: DEVICE_CODE }), error: 'Malformed' },
    { name: 'a reply that is not JSON', reply: () => new Response('<html>', { status: 200 }), error: '' },
  ])('$name logs "Device code flow error:" and stays idle', async ({ reply, error }) => {
    const console = captureConsole();
    const sent = deviceTwitch(reply(), [pending]);
    const { session, code } = startSession();

    session.login();
    await vi.advanceTimersByTimeAsync(30_000);

    const failure = console.lines.find((l) => l.args[0] === 'Device code flow error:');
    expect(failure?.level).toBe('error');
    expect(String((failure?.args[1] as Error).message)).toContain(error);
    expect(code()).toBeNull();
    expect(sent.map((r) => r.path)).toEqual(['/oauth2/device']);
    expect(host.calls.filter((c) => c.command === 'plugin:opener|open_url')).toEqual([]);
    expect(console.text()).not.toContain(DEVICE_CODE);
  });
});
