import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { captureConsole } from '../../test/consoleLog';
import { json, installFetch } from '../../test/fakeFetch';
import type { SentRequest } from '../../test/fakeFetch';
import { host, resetHost } from '../../test/fakeHost';
import { recordSession } from '../../test/recordSession';
import { helixJson, setTokenRenewer } from '../twitch/helix';
import { IDENTITY_TIMEOUT_MS } from '../twitch/identity';
import { SESSION_CHECK_INTERVAL_MS, Session } from './session';
import { type SessionEnd, onSessionEnded } from './sessionEvents';

vi.mock('../host/invokeCommand', async () => ({ invokeCommand: (await import('../../test/fakeHost')).fakeInvokeCommand }));

const USER = { id: '1001', display_name: 'Viewer', profile_image_url: 'http://img/viewer.png' };

/**
 * Twitch with single-use refresh tokens: refresh token `rN` yields access token `aN+1` and refresh token `rN+1`;
 * only the newest access token is accepted. `reachable` false: no request gets an answer; `refreshStatus` 'none':
 * refreshes get none.
 */
function fakeTwitch() {
  const state = {
    reachable: true,
    refreshStatus: 200 as number | 'none',
    validAccess: 'a1',
    liveRefresh: 'r1',
    /** Held refresh replies: tests let them go to line requests up. */
    holdRefresh: null as Promise<void> | null,
    /** The scopes the validation lists for the valid token; none listed by default. */
    scopes: undefined as string[] | undefined,
  };
  const sent = installFetch(async (request) => {
    if (!state.reachable) throw new TypeError('Failed to fetch');
    if (request.path === '/oauth2/token') {
      if (state.holdRefresh) await state.holdRefresh;
      if (state.refreshStatus === 'none') throw new TypeError('Failed to fetch');
      if (state.refreshStatus !== 200) return json({ status: state.refreshStatus, message: 'nope' }, state.refreshStatus);
      const used = request.form.get('refresh_token');
      if (used !== state.liveRefresh) return json({ status: 400, message: 'Invalid refresh token' }, 400);
      const n = Number(used!.slice(1)) + 1;
      state.validAccess = `a${n}`;
      state.liveRefresh = `r${n}`;
      return json({ access_token: state.validAccess, refresh_token: state.liveRefresh, expires_in: 20 });
    }
    if (request.token !== state.validAccess) return json({ status: 401, message: 'Invalid OAuth token' }, 401);
    if (request.path === '/helix/users') return json({ data: [USER] });
    if (request.path === '/oauth2/validate' && state.scopes) return json({ user_id: USER.id, scopes: state.scopes, expires_in: 3600 });
    return json({ data: [{ path: request.path, token: request.token }] });
  });
  return { state, sent };
}

const line = (r: SentRequest) => `${r.method} ${r.path}${r.token ? ` ${r.token}` : ''}`;
const refreshTimes = (sent: SentRequest[]) => sent.filter((r) => r.path === '/oauth2/token').map((r) => r.at);

const sessions: Session[] = [];
let removeRenewer: () => void = () => {};
let ended: SessionEnd[] = [];
let stopListening: () => void = () => {};

function startSession() {
  const recorded = recordSession();
  sessions.push(recorded.session);
  removeRenewer = setTokenRenewer(recorded.session);
  return recorded;
}

async function signedInSession() {
  host.store.set('twitch_access_token', 'a1');
  host.store.set('twitch_refresh_token', 'r1');
  const started = startSession();
  await started.session.startupCheck();
  expect(started.last()?.accessToken).toBe('a1');
  return started;
}

beforeEach(() => {
  resetHost();
  ended = [];
  stopListening = onSessionEnded((reason) => ended.push(reason));
  vi.useFakeTimers();
});

afterEach(() => {
  for (const session of sessions.splice(0)) session.dispose();
  removeRenewer();
  stopListening();
  vi.useRealTimers();
});

describe('a start without network', () => {
  it('keeps the refresh token and retries at 10 s doubling to 5 min until Twitch answers', async () => {
    const console = captureConsole();
    const { state, sent } = fakeTwitch();
    host.store.set('twitch_access_token', 'a0');
    host.store.set('twitch_refresh_token', 'r1');
    state.reachable = false;
    const { session, last } = startSession();
    const start = Date.now();

    await session.startupCheck();

    // The unanswered check drops the access token, as any failed check does; the refresh token stays.
    expect(Object.fromEntries(host.store)).toEqual({ twitch_refresh_token: 'r1' });
    expect(console.heads()).toEqual([
      'error: Auth error:',
      'error: Token refresh error:',
    ]);

    await vi.advanceTimersByTimeAsync((10 + 20 + 40 + 80 + 160 + 300 + 300) * 1000);
    const gaps = refreshTimes(sent).map((at, i, all) => (at - (all[i - 1] ?? start)) / 1000);
    expect(gaps).toEqual([0, 10, 20, 40, 80, 160, 300, 300]);
    expect(host.store.get('twitch_refresh_token')).toBe('r1');
    expect(last()?.isAuthenticated ?? false).toBe(false);

    state.reachable = true;
    await vi.advanceTimersByTimeAsync(300_000);

    expect(last()).toEqual({ isAuthenticated: true, accessToken: 'a2', user: USER });
    expect(Object.fromEntries(host.store)).toEqual({ twitch_access_token: 'a2', twitch_refresh_token: 'r2' });
    expect(sent.filter((r) => r.path === '/oauth2/device')).toEqual([]);
    // Signed in: no more retries.
    const count = sent.length;
    await vi.advanceTimersByTimeAsync(600_000);
    expect(sent.filter((r) => r.path === '/oauth2/token')).toHaveLength(refreshTimes(sent.slice(0, count)).length);
    expect(console.text()).not.toMatch(/\b[ar][0-9]\b/);
  });

  it('shows it is connecting from the unanswered check on, with each next attempt\'s time, until signed in', async () => {
    captureConsole();
    const { state } = fakeTwitch();
    host.store.set('twitch_access_token', 'a0');
    host.store.set('twitch_refresh_token', 'r1');
    state.reachable = false;
    const { session, connecting, last } = startSession();
    const start = Date.now();

    await session.startupCheck();
    await vi.advanceTimersByTimeAsync(30_000);
    state.reachable = true;
    await vi.advanceTimersByTimeAsync(40_000);

    expect(last()?.accessToken).toBe('a2');
    // null: an attempt is on its way; a time: the next one's.
    expect(connecting.map((c) => (c === null ? 'none' : c.nextAttemptAt === null ? 'trying' : (c.nextAttemptAt - start) / 1000))).toEqual(
      ['trying', 10, 'trying', 30, 'trying', 70, 'trying', 'none'],
    );
  });

  it.each([
    {
      name: 'Twitch refusing the refresh token at a retry',
      act: async (_session: Session, state: ReturnType<typeof fakeTwitch>['state']) => {
        state.reachable = true;
        state.refreshStatus = 400;
        await vi.advanceTimersByTimeAsync(10_000);
      },
    },
    {
      name: '"Sign in again"',
      act: async (session: Session) => {
        await session.signInAgain();
      },
    },
  ])('$name ends the connecting state with both tokens gone and no more retries', async ({ act }) => {
    captureConsole();
    const { state, sent } = fakeTwitch();
    host.store.set('twitch_access_token', 'a0');
    host.store.set('twitch_refresh_token', 'r1');
    state.reachable = false;
    const { session, connecting, auth } = startSession();
    await session.startupCheck();
    expect(connecting.at(-1)?.nextAttemptAt).toEqual(expect.any(Number));

    await act(session, state);
    const refreshes = refreshTimes(sent).length;
    state.reachable = true;
    state.refreshStatus = 200;
    await vi.advanceTimersByTimeAsync(3_600_000);

    expect(connecting.at(-1)).toBeNull();
    expect(Object.fromEntries(host.store)).toEqual({});
    expect(refreshTimes(sent)).toHaveLength(refreshes);
    expect(auth.some((a) => a.isAuthenticated)).toBe(false);
  });

  it('"Sign in again" while a retry is on its way: its late success neither signs in nor stores a token', async () => {
    captureConsole();
    const { state } = fakeTwitch();
    host.store.set('twitch_access_token', 'a0');
    host.store.set('twitch_refresh_token', 'r1');
    state.reachable = false;
    const { session, connecting, auth } = startSession();
    await session.startupCheck();

    state.reachable = true;
    let release!: () => void;
    state.holdRefresh = new Promise((resolve) => (release = resolve));
    await vi.advanceTimersByTimeAsync(10_000);
    expect(connecting.at(-1)).toEqual({ nextAttemptAt: null });
    await session.signInAgain();
    release();
    await vi.advanceTimersByTimeAsync(600_000);

    expect(connecting.at(-1)).toBeNull();
    expect(auth.some((a) => a.isAuthenticated)).toBe(false);
    expect(Object.fromEntries(host.store)).toEqual({});
  });

  it('a check of the access token that hangs counts as no answer, and the start shows it is connecting', async () => {
    captureConsole();
    host.store.set('twitch_access_token', 'a0');
    host.store.set('twitch_refresh_token', 'r1');
    installFetch(
      (request) =>
        new Promise<Response>((_resolve, reject) =>
          request.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))),
        ),
    );
    const { session, connecting } = startSession();

    const checked = session.startupCheck();
    await vi.advanceTimersByTimeAsync(IDENTITY_TIMEOUT_MS);
    expect(connecting).toEqual([{ nextAttemptAt: null }]);
    await vi.advanceTimersByTimeAsync(IDENTITY_TIMEOUT_MS);
    await checked;

    expect(connecting.at(-1)?.nextAttemptAt).toEqual(expect.any(Number));
    expect(host.store.get('twitch_refresh_token')).toBe('r1');
  });

  it('retries at once when the page comes back online', async () => {
    const { state, sent } = fakeTwitch();
    captureConsole();
    host.store.set('twitch_access_token', 'a0');
    host.store.set('twitch_refresh_token', 'r1');
    state.reachable = false;
    const { session, last } = startSession();
    await session.startupCheck();

    state.reachable = true;
    window.dispatchEvent(new Event('online'));
    await vi.advanceTimersByTimeAsync(0);

    expect(refreshTimes(sent)).toHaveLength(2);
    expect(last()?.accessToken).toBe('a2');
  });

  it('stops when Twitch refuses the refresh token, and removes both tokens', async () => {
    const { state, sent } = fakeTwitch();
    const console = captureConsole();
    host.store.set('twitch_access_token', 'a0');
    host.store.set('twitch_refresh_token', 'r1');
    state.reachable = false;
    const { session } = startSession();
    await session.startupCheck();

    state.reachable = true;
    state.refreshStatus = 400;
    await vi.advanceTimersByTimeAsync(10_000);
    expect(Object.fromEntries(host.store)).toEqual({});
    expect(console.heads().at(-1)).toBe('error: Failed to refresh token');

    await vi.advanceTimersByTimeAsync(3_600_000);
    expect(refreshTimes(sent)).toHaveLength(2);
  });

  it('stops when the user starts a sign-in, and a retry already on its way changes nothing', async () => {
    const { state, sent } = fakeTwitch();
    captureConsole();
    host.store.set('twitch_access_token', 'a0');
    host.store.set('twitch_refresh_token', 'r1');
    state.reachable = false;
    const { session, auth } = startSession();
    await session.startupCheck();

    state.reachable = true;
    let release!: () => void;
    state.holdRefresh = new Promise((resolve) => (release = resolve));
    await vi.advanceTimersByTimeAsync(10_000);
    session.login();
    release();
    await vi.advanceTimersByTimeAsync(3_600_000);

    expect(refreshTimes(sent)).toHaveLength(2);
    expect(sent.some((r) => r.path === '/oauth2/device')).toBe(true);
    expect(auth.some((a) => a.isAuthenticated)).toBe(false);
    expect(host.store.get('twitch_access_token')).toBeUndefined();
  });

  it('a sign-in started while the first refresh is on its way leaves nothing to retry', async () => {
    const { state, sent } = fakeTwitch();
    captureConsole();
    host.store.set('twitch_access_token', 'a0');
    host.store.set('twitch_refresh_token', 'r1');
    let release!: () => void;
    state.holdRefresh = new Promise((resolve) => (release = resolve));
    const { session } = startSession();
    const checked = session.startupCheck();
    await vi.advanceTimersByTimeAsync(0);

    session.login();
    state.refreshStatus = 'none';
    release();
    await checked;
    await vi.advanceTimersByTimeAsync(600_000);

    expect(refreshTimes(sent)).toHaveLength(1);
  });

  it("the start-up check's own 401 leads to one refresh, with the Helix client's renewal installed", async () => {
    const { sent } = fakeTwitch();
    captureConsole();
    host.store.set('twitch_access_token', 'a0');
    host.store.set('twitch_refresh_token', 'r1');
    const { session, last } = startSession();

    await session.startupCheck();

    expect(sent.map(line)).toEqual([
      'GET /oauth2/validate a0',
      'POST /oauth2/token',
      'GET /oauth2/validate a2',
      'GET /helix/users a2',
    ]);
    expect(last()?.accessToken).toBe('a2');
  });
});

describe('renewal while signed in', () => {
  it('a 401 refreshes once, stores the new refresh token first, and retries the request with the new token', async () => {
    const { state, sent } = fakeTwitch();
    const console = captureConsole();
    const { last } = await signedInSession();
    const user = last()!.user;
    state.validAccess = 'expired';
    state.liveRefresh = 'r1';
    host.calls.length = 0;
    sent.length = 0;

    const reply = await helixJson<{ data: { token: string }[] }>('/helix/streams', 'a1', { query: { user_id: '1' } });

    expect(reply.data[0].token).toBe('a2');
    expect(sent.map(line)).toEqual(['GET /helix/streams a1', 'POST /oauth2/token', 'GET /helix/streams a2']);
    expect(sent[2].url.search).toBe('?user_id=1');
    expect(host.calls.map((c) => `${c.command} ${String(c.args.key)}`)).toEqual([
      'set_stored_token twitch_refresh_token',
      'set_stored_token twitch_access_token',
    ]);
    expect(last()).toEqual({ isAuthenticated: true, accessToken: 'a2', user });
    // The same user record: consumers keyed on it see no change.
    expect(last()!.user).toBe(user);
    expect(console.text()).not.toMatch(/\b[ar][0-9]\b/);
  });

  it('three concurrent 401s share one refresh; a late request with the old token needs none', async () => {
    const { state, sent } = fakeTwitch();
    captureConsole();
    await signedInSession();
    state.validAccess = 'expired';
    let release!: () => void;
    state.holdRefresh = new Promise((resolve) => (release = resolve));

    const replies = Promise.all(
      ['/helix/streams', '/helix/channels/followers', '/helix/search/channels'].map((path) =>
        helixJson<{ data: { token: string }[] }>(path, 'a1'),
      ),
    );
    await vi.advanceTimersByTimeAsync(0);
    release();
    const tokens = (await replies).map((r) => r.data[0].token);
    const late = await helixJson<{ data: { token: string }[] }>('/helix/streams', 'a1');

    expect(tokens).toEqual(['a2', 'a2', 'a2']);
    expect(late.data[0].token).toBe('a2');
    expect(refreshTimes(sent)).toHaveLength(1);
    expect(host.store.get('twitch_refresh_token')).toBe('r2');
  });

  it('a refused refresh removes both tokens, announces the dropped token and signs out; the request fails', async () => {
    const { state } = fakeTwitch();
    const console = captureConsole();
    const { last } = await signedInSession();
    state.validAccess = 'expired';
    state.refreshStatus = 400;

    await expect(helixJson('/helix/streams', 'a1')).rejects.toMatchObject({ status: 401 });

    expect(last()).toEqual({ isAuthenticated: false, accessToken: null, user: null });
    expect(Object.fromEntries(host.store)).toEqual({});
    expect(ended).toEqual(['token-dropped']);
    expect(console.heads()).toContain('error: Failed to refresh token');
  });

  it('a 401 with no refresh token to renew it signs out and removes the rejected token', async () => {
    const { state, sent } = fakeTwitch();
    captureConsole();
    host.store.set('twitch_access_token', 'a1');
    const { session, last } = startSession();
    await session.startupCheck();
    expect(last()?.isAuthenticated).toBe(true);
    state.validAccess = 'expired';

    await expect(helixJson('/helix/streams', 'a1')).rejects.toMatchObject({ status: 401 });

    expect(last()).toEqual({ isAuthenticated: false, accessToken: null, user: null });
    expect(Object.fromEntries(host.store)).toEqual({});
    expect(refreshTimes(sent)).toHaveLength(0);
  });

  it.each([
    ['no answer', 'none' as const],
    ['a 503', 503],
  ])('a refresh that gets %s keeps the session and both tokens', async (_label, refreshStatus) => {
    const { state, sent } = fakeTwitch();
    captureConsole();
    const { last } = await signedInSession();
    state.validAccess = 'expired';
    state.refreshStatus = refreshStatus;

    await expect(helixJson('/helix/streams', 'a1')).rejects.toMatchObject({ status: 401 });

    expect(last()?.accessToken).toBe('a1');
    expect(Object.fromEntries(host.store)).toEqual({ twitch_access_token: 'a1', twitch_refresh_token: 'r1' });
    // The next 401 tries again.
    state.refreshStatus = 200;
    await expect(helixJson('/helix/streams', 'a1')).resolves.toBeDefined();
    expect(refreshTimes(sent)).toHaveLength(2);
    expect(last()?.accessToken).toBe('a2');
  });

  it('a sign-out while a renewal is on its way stays signed out, the store empty', async () => {
    const { state } = fakeTwitch();
    captureConsole();
    const { session, last } = await signedInSession();
    state.validAccess = 'expired';
    let release!: () => void;
    state.holdRefresh = new Promise((resolve) => (release = resolve));

    const outcome = helixJson('/helix/streams', 'a1');
    await vi.advanceTimersByTimeAsync(0);
    await session.logout();
    release();

    await expect(outcome).rejects.toMatchObject({ status: 401 });
    expect(last()).toEqual({ isAuthenticated: false, accessToken: null, user: null });
    expect(Object.fromEntries(host.store)).toEqual({});
  });

  it('validates the token every hour while signed in, renewing it on a 401, and stops after sign-out', async () => {
    const { state, sent } = fakeTwitch();
    captureConsole();
    const { session, last } = await signedInSession();
    sent.length = 0;

    await vi.advanceTimersByTimeAsync(SESSION_CHECK_INTERVAL_MS - 1);
    expect(sent).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(sent.map(line)).toEqual(['GET /oauth2/validate a1']);
    expect(sent[0].headers.authorization).toBe('OAuth a1');

    state.validAccess = 'expired';
    await vi.advanceTimersByTimeAsync(SESSION_CHECK_INTERVAL_MS);
    expect(sent.map(line).slice(1)).toEqual(['GET /oauth2/validate a1', 'POST /oauth2/token']);
    expect(last()?.accessToken).toBe('a2');

    // The next hour validates the renewed token.
    await vi.advanceTimersByTimeAsync(SESSION_CHECK_INTERVAL_MS);
    expect(sent.map(line).slice(3)).toEqual(['GET /oauth2/validate a2']);

    await session.logout();
    sent.length = 0;
    await vi.advanceTimersByTimeAsync(3 * SESSION_CHECK_INTERVAL_MS);
    expect(sent.filter((r) => r.path !== '/oauth2/revoke')).toEqual([]);
  });

  it('an hourly validation refused with no refresh token signs out and announces the dropped token', async () => {
    const { state } = fakeTwitch();
    captureConsole();
    host.store.set('twitch_access_token', 'a1');
    const { session, last } = startSession();
    await session.startupCheck();
    state.validAccess = 'expired';

    await vi.advanceTimersByTimeAsync(SESSION_CHECK_INTERVAL_MS);

    expect(last()).toEqual({ isAuthenticated: false, accessToken: null, user: null });
    expect(Object.fromEntries(host.store)).toEqual({});
    expect(ended).toEqual(['token-dropped']);
  });

  it('an hourly validation listing fewer permissions than needed signs out, forgets both tokens and says why', async () => {
    const { state, sent } = fakeTwitch();
    captureConsole();
    const { session, last, problems } = await signedInSession();
    state.scopes = ['user:read:follows', 'user:read:chat'];
    sent.length = 0;

    await vi.advanceTimersByTimeAsync(SESSION_CHECK_INTERVAL_MS);

    expect(sent.map(line)).toEqual(['GET /oauth2/validate a1']);
    expect(last()).toEqual({ isAuthenticated: false, accessToken: null, user: null });
    expect(Object.fromEntries(host.store)).toEqual({});
    expect(ended).toEqual(['token-dropped']);
    expect(problems).toEqual(['Tessellon needs new permissions: sign in again']);
    expect(session.state).toEqual({ phase: 'signed-out', problem: 'Tessellon needs new permissions: sign in again' });
  });

  it('an hourly validation that gets no answer keeps the session', async () => {
    const { state } = fakeTwitch();
    const console = captureConsole();
    const { last } = await signedInSession();
    state.reachable = false;

    await vi.advanceTimersByTimeAsync(SESSION_CHECK_INTERVAL_MS);

    expect(last()?.accessToken).toBe('a1');
    expect(console.heads()).toEqual(['warn: Session check failed:']);
    expect(ended).toEqual([]);
  });
});
