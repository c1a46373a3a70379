import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { captureConsole } from '../../test/consoleLog';
import { json, installFetch } from '../../test/fakeFetch';
import type { Route } from '../../test/fakeFetch';
import { host, resetHost } from '../../test/fakeHost';
import { recordSession } from '../../test/recordSession';
import { TWITCH_ID_BASE } from '../twitch/endpoints';
import { REVOKE_TIMEOUT_MS } from '../twitch/identity';
import { NEEDED_SCOPES } from './deviceCodeFlow';
import { Session, TOKEN_REMOVAL_LIMIT_MS } from './session';
import { type SessionEnd, onSessionEnded } from './sessionEvents';

// `removalsHeld`: the store never answers a removal, as with an unlock prompt left on screen.
const keyring = vi.hoisted(() => ({ removalsHeld: false }));
vi.mock('../host/invokeCommand', async () => {
  const { fakeInvokeCommand } = await import('../../test/fakeHost');
  return {
    invokeCommand: (command: string, args?: Record<string, unknown>) =>
      keyring.removalsHeld && command === 'remove_stored_token' ? new Promise(() => {}) : fakeInvokeCommand(command, args),
  };
});

const USER = { id: '1001', login: 'viewer', display_name: 'Viewer', profile_image_url: 'http://img/viewer.png' };

const sessions: Session[] = [];
let ended: SessionEnd[] = [];
let stopListening: () => void = () => {};

function startSession() {
  const recorded = recordSession();
  sessions.push(recorded.session);
  return recorded;
}

/**
 * Twitch accepting only `validTokens`: its validation answers `validateStatus` for any other token, and
 * `/helix/users` answers `usersStatus` for the tokens in `profileFails`.
 */
function twitch(options: {
  validTokens: string[];
  validateStatus?: number;
  profileFails?: { tokens: string[]; status: number };
  refresh?: Response;
  /** The scopes the validation lists for a valid token; all the page needs by default. */
  scopes?: readonly string[];
}): Route {
  return (request) => {
    const valid = options.validTokens.includes(request.token ?? '');
    if (request.path === '/oauth2/validate') {
      if (valid) return json({ client_id: 'client', login: 'viewer', scopes: options.scopes ?? NEEDED_SCOPES, user_id: '1001', expires_in: 3600 });
      const status = options.validateStatus ?? 401;
      return json({ status, message: 'invalid access token' }, status);
    }
    if (request.path === '/helix/users') {
      const failure = options.profileFails?.tokens.includes(request.token ?? '') ? options.profileFails.status : null;
      if (valid && failure === null) return json({ data: [USER] });
      const status = failure ?? 401;
      return json({ error: 'Unauthorized', status, message: 'Invalid OAuth token' }, status);
    }
    if (request.path === '/oauth2/token' && options.refresh) return options.refresh.clone();
    return json({ message: 'unexpected' }, 404);
  };
}

function storeWrites(): string[] {
  return host.calls.flatMap(({ command, args }) => {
    if (command === 'set_stored_token') return [`set ${String(args.key)}=${String(args.value)}`];
    if (command === 'remove_stored_token') return [`remove ${String(args.key)}`];
    return [];
  });
}

beforeEach(() => {
  resetHost();
  keyring.removalsHeld = false;
  window.localStorage.clear();
  ended = [];
  stopListening = onSessionEnded((reason) => ended.push(reason));
});

// Failed refreshes leave retries armed; they belong to the test that made them.
afterEach(() => {
  for (const session of sessions.splice(0)) session.dispose();
  stopListening();
  vi.useRealTimers();
});

describe('start-up check', () => {
  it.each([
    {
      name: 'a valid access token opens the session and is written back',
      stored: { twitch_access_token: 'good', twitch_refresh_token: 'r1' },
      twitch: { validTokens: ['good'] },
      requests: ['GET /oauth2/validate good', 'GET /helix/users good'],
      signedInWith: 'good',
      writes: ['set twitch_access_token=good'],
      storeAfter: { twitch_access_token: 'good', twitch_refresh_token: 'r1' },
      logs: [],
    },
    {
      name: '401 with a refresh token: one refresh, then the new token is validated and both are replaced',
      stored: { twitch_access_token: 'old', twitch_refresh_token: 'r1' },
      twitch: { validTokens: ['new'], refresh: json({ access_token: 'new', refresh_token: 'r2' }) },
      requests: ['GET /oauth2/validate old', 'POST /oauth2/token', 'GET /oauth2/validate new', 'GET /helix/users new'],
      signedInWith: 'new',
      writes: ['set twitch_refresh_token=r2', 'set twitch_access_token=new'],
      storeAfter: { twitch_access_token: 'new', twitch_refresh_token: 'r2' },
      logs: [],
    },
    {
      name: '401 with a refresh token whose reply brings no new refresh token keeps the old one',
      stored: { twitch_access_token: 'old', twitch_refresh_token: 'r1' },
      twitch: { validTokens: ['new'], refresh: json({ access_token: 'new' }) },
      requests: ['GET /oauth2/validate old', 'POST /oauth2/token', 'GET /oauth2/validate new', 'GET /helix/users new'],
      signedInWith: 'new',
      writes: ['set twitch_access_token=new'],
      storeAfter: { twitch_access_token: 'new', twitch_refresh_token: 'r1' },
      logs: [],
    },
    {
      name: '401 without a refresh token stays signed out and keeps the rejected token',
      stored: { twitch_access_token: 'old' },
      twitch: { validTokens: [] },
      requests: ['GET /oauth2/validate old'],
      signedInWith: null,
      writes: [],
      storeAfter: { twitch_access_token: 'old' },
      logs: [],
    },
    {
      name: 'a refresh token stored alone (left by a start without network) renews the session',
      stored: { twitch_refresh_token: 'r1' },
      twitch: { validTokens: ['new'], refresh: json({ access_token: 'new', refresh_token: 'r2' }) },
      requests: ['POST /oauth2/token', 'GET /oauth2/validate new', 'GET /helix/users new'],
      signedInWith: 'new',
      writes: ['set twitch_refresh_token=r2', 'set twitch_access_token=new'],
      storeAfter: { twitch_access_token: 'new', twitch_refresh_token: 'r2' },
      logs: [],
    },
    {
      name: '500 from the validation removes the access token, then the refresh token is tried',
      stored: { twitch_access_token: 'old', twitch_refresh_token: 'r1' },
      twitch: { validTokens: ['new'], validateStatus: 500, refresh: json({ access_token: 'new', refresh_token: 'r2' }) },
      requests: ['GET /oauth2/validate old', 'POST /oauth2/token', 'GET /oauth2/validate new', 'GET /helix/users new'],
      signedInWith: 'new',
      writes: ['remove twitch_access_token', 'set twitch_refresh_token=r2', 'set twitch_access_token=new'],
      storeAfter: { twitch_access_token: 'new', twitch_refresh_token: 'r2' },
      logs: ['error: Auth error:'],
    },
    {
      name: 'a validated token whose profile answers 500 is removed, then the refresh token is tried',
      stored: { twitch_access_token: 'old', twitch_refresh_token: 'r1' },
      twitch: {
        validTokens: ['old', 'new'],
        profileFails: { tokens: ['old'], status: 500 },
        refresh: json({ access_token: 'new', refresh_token: 'r2' }),
      },
      requests: ['GET /oauth2/validate old', 'GET /helix/users old', 'POST /oauth2/token', 'GET /oauth2/validate new', 'GET /helix/users new'],
      signedInWith: 'new',
      writes: ['remove twitch_access_token', 'set twitch_refresh_token=r2', 'set twitch_access_token=new'],
      storeAfter: { twitch_access_token: 'new', twitch_refresh_token: 'r2' },
      logs: ['error: Auth error:'],
    },
    {
      name: 'a refused refresh removes both tokens',
      stored: { twitch_access_token: 'old', twitch_refresh_token: 'r1' },
      twitch: { validTokens: [], refresh: json({ status: 400, message: 'Invalid refresh token' }, 400) },
      requests: ['GET /oauth2/validate old', 'POST /oauth2/token'],
      signedInWith: null,
      writes: ['remove twitch_access_token', 'remove twitch_refresh_token'],
      storeAfter: {},
      logs: ['error: Failed to refresh token'],
    },
    ...[
      { label: 'a reply that is not JSON', reply: new Response('<html>gateway</html>', { status: 200 }), log: 'error: Token refresh error:' },
      { label: 'a 502', reply: json({ message: 'Bad Gateway' }, 502), log: 'error: Failed to refresh token' },
      { label: 'a 429', reply: json({ message: 'Too Many Requests' }, 429), log: 'error: Failed to refresh token' },
    ].map(({ label, reply, log }) => ({
      name: `a refresh answered with ${label} keeps both tokens`,
      stored: { twitch_access_token: 'old', twitch_refresh_token: 'r1' },
      twitch: { validTokens: [], refresh: reply },
      requests: ['GET /oauth2/validate old', 'POST /oauth2/token'],
      signedInWith: null,
      writes: [],
      storeAfter: { twitch_access_token: 'old', twitch_refresh_token: 'r1' },
      logs: [log],
    })),
  ])('$name', async (row) => {
    const console = captureConsole();
    for (const [key, value] of Object.entries(row.stored)) host.store.set(key, value);
    const sent = installFetch(twitch(row.twitch));
    const { session, last } = startSession();

    await session.startupCheck();

    expect(sent.map((r) => `${r.method} ${r.path}${r.token ? ` ${r.token}` : ''}`)).toEqual(row.requests);
    if (row.signedInWith) {
      expect(last()).toEqual({ isAuthenticated: true, accessToken: row.signedInWith, user: USER });
    } else {
      expect(last()?.isAuthenticated ?? false).toBe(false);
    }
    expect(storeWrites()).toEqual(row.writes);
    expect(Object.fromEntries(host.store)).toEqual(row.storeAfter);
    expect(console.heads()).toEqual(row.logs);
  });

  it('sends the refresh grant as a form with the client id and no Authorization', async () => {
    host.store.set('twitch_access_token', 'old');
    host.store.set('twitch_refresh_token', 'r1');
    const sent = installFetch(twitch({ validTokens: ['new'], refresh: json({ access_token: 'new' }) }));
    captureConsole();

    await startSession().session.startupCheck();

    const refresh = sent.find((r) => r.path === '/oauth2/token')!;
    expect(refresh.headers['content-type']).toBe('application/x-www-form-urlencoded');
    expect(refresh.headers.authorization).toBeUndefined();
    expect(Object.fromEntries(refresh.form)).toEqual({
      client_id: expect.any(String),
      grant_type: 'refresh_token',
      refresh_token: 'r1',
    });
  });

  it('a stored token granted without a needed permission is dropped with its refresh token, and the screen says why', async () => {
    host.store.set('twitch_access_token', 'good');
    host.store.set('twitch_refresh_token', 'r1');
    const sent = installFetch(twitch({ validTokens: ['good'], scopes: NEEDED_SCOPES.filter((s) => s !== 'user:write:chat') }));
    captureConsole();
    const { session, auth } = startSession();

    await session.startupCheck();

    expect(sent.map((r) => r.path)).toEqual(['/oauth2/validate']);
    expect(auth).toEqual([]);
    expect(Object.fromEntries(host.store)).toEqual({});
    expect(session.state).toEqual({ phase: 'signed-out', problem: 'Tessellon needs new permissions: sign in again' });
  });

  it('validates with the OAuth header at the identity host and fetches the profile from Helix', async () => {
    host.store.set('twitch_access_token', 'good');
    const sent = installFetch(twitch({ validTokens: ['good'] }));

    await startSession().session.startupCheck();

    const [validation, profile] = sent;
    expect(`${validation.url.origin}${validation.path}`).toBe(`${new URL(TWITCH_ID_BASE).origin}/oauth2/validate`);
    expect(validation.headers.authorization).toBe('OAuth good');
    expect(profile.headers.authorization).toBe('Bearer good');
  });

  it('a failed validation announces the dropped token and leaves the page signed out, never signed in', async () => {
    host.store.set('twitch_access_token', 'old');
    installFetch(twitch({ validTokens: [], validateStatus: 503 }));
    captureConsole();
    const { session, auth } = startSession();

    await session.startupCheck();

    expect(ended).toEqual(['token-dropped']);
    expect(auth).toEqual([]);
    expect(session.state).toEqual({ phase: 'signed-out', problem: null });
  });

  it('a 401 from the validation announces nothing', async () => {
    host.store.set('twitch_access_token', 'old');
    installFetch(twitch({ validTokens: [] }));

    await startSession().session.startupCheck();

    expect(ended).toEqual([]);
  });

  it.each([
    ['no user in data', json({ data: [] })],
    ['a reply that is not JSON', new Response('not json', { status: 200 })],
  ])('a successful /helix/users status with %s is an auth error', async (_label, reply) => {
    host.store.set('twitch_access_token', 'tok');
    installFetch(() => reply);
    const console = captureConsole();

    await startSession().session.startupCheck();

    expect(console.heads()).toEqual(['error: Auth error:']);
    expect(host.store.has('twitch_access_token')).toBe(false);
  });

  it('a user whose name or picture is not text still opens the session, with text in their place', async () => {
    host.store.set('twitch_access_token', 'tok');
    installFetch(() => json({ data: [{ id: '1001', login: 'viewer', display_name: { text: 'x' }, profile_image_url: 7 }] }));
    const { session, last } = startSession();

    await session.startupCheck();

    expect(last()?.user).toEqual({ id: '1001', login: 'viewer', display_name: 'viewer', profile_image_url: '' });
  });

  it('a network failure of /helix/users is an auth error, not a crash', async () => {
    host.store.set('twitch_access_token', 'tok');
    installFetch(() => Promise.reject(new TypeError('Failed to fetch')));
    const console = captureConsole();
    const { session, last } = startSession();

    await session.startupCheck();

    expect(console.heads()).toEqual(['error: Auth error:']);
    expect(last()?.isAuthenticated).toBe(false);
  });

  it('with the secret store unavailable the page stays signed out and sends nothing', async () => {
    host.failing.add('get_stored_token');
    const sent = installFetch(twitch({ validTokens: [] }));
    const console = captureConsole();

    await startSession().session.startupCheck();

    expect(sent).toEqual([]);
    expect(console.heads()).toEqual([
      'error: Token store: get_stored_token failed for twitch_access_token:',
      'error: Token store: get_stored_token failed for twitch_refresh_token:',
    ]);
  });
});

describe('migration from Web Storage', () => {
  it('moves both tokens to the store before the first request and leaves other keys alone', async () => {
    window.localStorage.setItem('twitch_access_token', 'legacy');
    window.localStorage.setItem('twitch_refresh_token', 'legacy-r');
    window.localStorage.setItem('volume', '0.5');
    const storageAtFirstRequest: (string | null)[] = [];
    installFetch((request) => {
      if (storageAtFirstRequest.length === 0) storageAtFirstRequest.push(
        window.localStorage.getItem('twitch_access_token'),
        window.localStorage.getItem('twitch_refresh_token'),
      );
      return request.token === 'legacy' ? json({ data: [USER] }) : json({}, 401);
    });
    captureConsole();
    const { session, last } = startSession();

    await session.startupCheck();

    expect(storageAtFirstRequest).toEqual([null, null]);
    expect(Object.fromEntries(host.store)).toEqual({
      twitch_access_token: 'legacy',
      twitch_refresh_token: 'legacy-r',
    });
    expect({ ...window.localStorage }).toEqual({ volume: '0.5' });
    expect(last()?.accessToken).toBe('legacy');
    // Moved values are used as they are: the store is not asked for them.
    expect(host.calls.filter((c) => c.command === 'get_stored_token')).toEqual([]);
  });

  it('removes the Web Storage copy even when the store refuses it, and logs no value', async () => {
    window.localStorage.setItem('twitch_access_token', 'legacy-secret');
    host.failing.add('set_stored_token');
    installFetch(() => json({ data: [USER] }));
    const console = captureConsole();

    await startSession().session.startupCheck();

    expect(window.localStorage.getItem('twitch_access_token')).toBeNull();
    expect(console.heads()).toContain('error: Token store: set_stored_token failed for twitch_access_token:');
    expect(console.text()).not.toContain('legacy-secret');
  });
});

describe('logout', () => {
  const ACCESS = 'access-secret-7f3a';

  async function signedIn(route: Route) {
    host.store.set('twitch_access_token', ACCESS);
    host.store.set('twitch_refresh_token', 'r1');
    host.store.set('unrelated', 'kept');
    const sent = installFetch((request) => (request.path === '/oauth2/revoke' ? route(request) : json({ data: [USER] })));
    const started = startSession();
    await started.session.startupCheck();
    expect(started.last()?.isAuthenticated).toBe(true);
    return { ...started, sent };
  }

  const revocations = (sent: ReturnType<typeof installFetch>) => sent.filter((r) => r.path === '/oauth2/revoke');

  it('revokes both tokens, removes both, announces the sign-out and signs out', async () => {
    const { session, last, sent } = await signedIn(() => new Response(null, { status: 200 }));

    await session.logout();

    expect(revocations(sent).map((r) => [r.method, Object.fromEntries(r.form)])).toEqual([
      ['POST', { client_id: expect.any(String), token: ACCESS }],
      ['POST', { client_id: expect.any(String), token: 'r1' }],
    ]);
    expect(revocations(sent)[0].headers['content-type']).toBe('application/x-www-form-urlencoded');
    expect(host.calls.slice(-2)).toEqual([
      { command: 'remove_stored_token', args: { key: 'twitch_access_token' } },
      { command: 'remove_stored_token', args: { key: 'twitch_refresh_token' } },
    ]);
    expect(Object.fromEntries(host.store)).toEqual({ unrelated: 'kept' });
    expect(ended).toEqual(['signed-out']);
    expect(last()).toEqual({ isAuthenticated: false, accessToken: null, user: null });
    expect(session.state).toEqual({ phase: 'signed-out', problem: null });
  });

  it.each([
    ['refused', () => json({ status: 400, message: 'Invalid token' }, 400), 'warn: Token revocation refused with status'],
    ['unanswered', () => Promise.reject(new TypeError('Failed to fetch')), 'warn: Token revocation failed:'],
  ])('a revocation that is %s is a warning without the token, and the sign-out goes on', async (_case, reply, warning) => {
    const { session, last } = await signedIn(reply);
    const console = captureConsole();

    await session.logout();
    await vi.waitFor(() => expect(console.heads()).toEqual([warning, warning]));

    expect(last()?.isAuthenticated).toBe(false);
    expect(Object.fromEntries(host.store)).toEqual({ unrelated: 'kept' });
    expect(console.text()).not.toContain(ACCESS);
    expect(console.text()).not.toContain('r1');
  });

  it('a revocation that hangs does not hold up the sign-out, and is given up after a while', async () => {
    vi.useFakeTimers();
    const { session, last, sent } = await signedIn(() => new Promise<Response>(() => {}));
    const console = captureConsole();

    await session.logout();

    expect(last()).toEqual({ isAuthenticated: false, accessToken: null, user: null });
    expect(Object.fromEntries(host.store)).toEqual({ unrelated: 'kept' });
    const [revocation] = revocations(sent);
    expect(revocation.signal?.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(REVOKE_TIMEOUT_MS);
    expect(revocation.signal?.aborted).toBe(true);
    expect(console.text()).not.toContain(ACCESS);
  });

  const KEYRING_REFUSED = "Couldn't remove your sign-in from the keyring";
  const offline = () => Promise.reject(new TypeError('Failed to fetch'));

  it('with the keyring removal dismissed and Twitch down, says so, and no later start signs in with what was kept', async () => {
    const { session, last, sent } = await signedIn(offline);
    captureConsole();
    host.failing.add('remove_stored_token');

    await session.logout();

    expect(last()).toEqual({ isAuthenticated: false, accessToken: null, user: null });
    expect(session.state).toEqual({ phase: 'signed-out', problem: KEYRING_REFUSED });
    expect(ended).toEqual(['signed-out']);
    // Both removals were asked for, and both tokens are still in the store.
    expect(host.calls.filter((c) => c.command === 'remove_stored_token').map((c) => c.args.key)).toEqual([
      'twitch_access_token',
      'twitch_refresh_token',
    ]);
    expect(host.store.get('twitch_access_token')).toBe(ACCESS);

    // The next start asks Twitch nothing and stays signed out, also while the store still refuses.
    sent.length = 0;
    const callsBefore = host.calls.length;
    const next = startSession();
    await next.session.startupCheck();
    expect(sent).toEqual([]);
    expect(next.auth).toEqual([]);
    expect(host.calls.slice(callsBefore).map((c) => c.command)).toEqual(['remove_stored_token', 'remove_stored_token']);

    // Once the store removes them, the start after that is an ordinary one again.
    host.failing.clear();
    await startSession().session.startupCheck();
    expect(Object.fromEntries(host.store)).toEqual({ unrelated: 'kept' });
    host.store.set('twitch_access_token', ACCESS);
    const ordinary = startSession();
    await ordinary.session.startupCheck();
    expect(ordinary.last()?.isAuthenticated).toBe(true);
  });

  it('a removal the keyring never answers holds the sign-out only so long, then says so', async () => {
    const { session, last } = await signedIn(() => new Response(null, { status: 200 }));
    vi.useFakeTimers();
    keyring.removalsHeld = true;

    let done = false;
    void session.logout().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(TOKEN_REMOVAL_LIMIT_MS - 1);
    expect(done).toBe(false);
    expect(last()?.isAuthenticated).toBe(true);
    await vi.advanceTimersByTimeAsync(1);

    expect(done).toBe(true);
    expect(session.state).toEqual({ phase: 'signed-out', problem: KEYRING_REFUSED });
    keyring.removalsHeld = false;
    host.store.set('twitch_access_token', ACCESS);
    const next = startSession();
    await next.session.startupCheck();
    expect(next.auth).toEqual([]);
  });
});
