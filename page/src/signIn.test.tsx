import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { json, installFetch } from '../test/fakeFetch';
import type { Route, SentRequest } from '../test/fakeFetch';
import { host, resetHost } from '../test/fakeHost';
import { StreamProvider } from '../grid/state/StreamProvider';
import { AuthProvider } from '../shell/auth/AuthProvider';
import { LoginScreen } from '../shell/auth/LoginScreen';
import { AppRoot } from '../shell/views/AppRoot';
import { mainScreen } from './App';
// Loaded up front so the on-demand imports resolve from the module cache.
import '../shell/host/openExternalUrl';
import './MainScreen';

vi.mock('../shell/host/invokeCommand', async () => ({ invokeCommand: (await import('../test/fakeHost')).fakeInvokeCommand }));

const USER = { id: '1001', display_name: 'Viewer', profile_image_url: 'http://img/viewer.png' };
const DEVICE = {
  device_code: 'dev-secret',
  user_code: 'WXYZ-1234',
  verification_uri: 'https://www.twitch.tv/activate',
  expires_in: 1800,
  interval: 5,
};

function twitch(tokenReply: () => Response) {
  return installFetch((request) => {
    if (request.path === '/oauth2/device') return json(DEVICE);
    if (request.path === '/oauth2/token') return tokenReply();
    if (request.path === '/oauth2/validate' && request.token === 'good') return json({ user_id: USER.id, expires_in: 3600 });
    if (request.path === '/helix/users' && request.token === 'good') return json({ data: [USER] });
    return json({ status: 401, message: 'invalid' }, 401);
  });
}

const flush = () => act(() => vi.advanceTimersByTimeAsync(0));

function renderApp() {
  return render(
    <AuthProvider>
      <StreamProvider>
        <AppRoot signedInView={mainScreen} />
      </StreamProvider>
    </AuthProvider>,
  );
}

beforeEach(() => {
  resetHost();
  vi.useFakeTimers();
  vi.spyOn(console, 'log').mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('useAuth', () => {
  it('fails outside its provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => render(<LoginScreen />)).toThrow('useAuth must be used within an AuthProvider');
  });
});

describe('sign-in screen and root switch', () => {
  it('stays on the idle screen when nothing is stored', async () => {
    const sent = twitch(() => json({ message: 'authorization_pending' }, 400));
    renderApp();
    await flush();

    expect(screen.getByRole('heading', { name: 'Tessellon' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Login with Twitch' })).toBeTruthy();
    expect(screen.getByText('Login to access your subscriptions and followed channels')).toBeTruthy();
    expect(sent).toEqual([]);
  });

  it('never offers the sign-in button while a stored token is checked: the heading, then the main view', async () => {
    host.store.set('twitch_access_token', 'good');
    twitch(() => json({}, 400));
    renderApp();
    expect(screen.getByRole('heading', { name: 'Tessellon' })).toBeTruthy();
    expect(screen.getByRole('status').textContent).toBe('Connecting to Twitch…');
    expect(screen.queryByRole('button')).toBeNull();

    await flush();

    expect(screen.queryByRole('button', { name: 'Login with Twitch' })).toBeNull();
    expect(screen.getByText('Viewer')).toBeTruthy();
    expect(screen.getByRole('img', { name: 'Viewer' }).getAttribute('src')).toBe('http://img/viewer.png');
  });

  it('offers the sign-in button once the stored token turns out dead, and not before', async () => {
    host.store.set('twitch_access_token', 'expired');
    let answer!: (reply: Response) => void;
    installFetch(() => new Promise<Response>((resolve) => (answer = resolve)));
    renderApp();
    await flush();
    expect(screen.queryByRole('button', { name: 'Login with Twitch' })).toBeNull();

    answer(json({ status: 401, message: 'invalid' }, 401));
    await flush();

    expect(screen.getByRole('button', { name: 'Login with Twitch' })).toBeTruthy();
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('shows the code without a sign-in button, and Cancel returns to the idle block', async () => {
    const sent = twitch(() => json({ message: 'authorization_pending' }, 400));
    renderApp();
    await flush();

    fireEvent.click(screen.getByRole('button', { name: 'Login with Twitch' }));
    await flush();

    expect(screen.getByText('Enter this code on Twitch:')).toBeTruthy();
    expect(screen.getByText('WXYZ-1234')).toBeTruthy();
    expect(screen.getByRole('link', { name: 'https://www.twitch.tv/activate' }).getAttribute('href')).toBe('https://www.twitch.tv/activate');
    expect(screen.getByText('Waiting for authorization...')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Login with Twitch' })).toBeNull();
    expect(document.body.textContent).not.toContain('dev-secret');

    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await act(() => vi.advanceTimersByTimeAsync(20_000));

    expect(screen.getByRole('button', { name: 'Login with Twitch' })).toBeTruthy();
    expect(sent.filter((r) => r.path === '/oauth2/token')).toEqual([]);
  });

  it('approval switches to the main view, and Logout brings the idle screen back', async () => {
    twitch(() => json({ access_token: 'good', refresh_token: 'r1' }));
    renderApp();
    await flush();

    fireEvent.click(screen.getByRole('button', { name: 'Login with Twitch' }));
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(screen.getByText('Viewer')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Logout' }));
    await flush();

    expect(screen.getByRole('button', { name: 'Login with Twitch' })).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(host.store.size).toBe(0);
  });

  it('a Logout whose keyring removal is dismissed says so under the button', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    twitch(() => json({ access_token: 'good', refresh_token: 'r1' }));
    renderApp();
    await flush();
    fireEvent.click(screen.getByRole('button', { name: 'Login with Twitch' }));
    await act(() => vi.advanceTimersByTimeAsync(5000));
    host.failing.add('remove_stored_token');

    fireEvent.click(screen.getByRole('button', { name: 'Logout' }));
    await flush();

    expect(screen.getByRole('button', { name: 'Login with Twitch' })).toBeTruthy();
    expect(screen.getByRole('alert').textContent).toBe("Couldn't remove your sign-in from the keyring");
  });
});

describe('a sign-in that fails says why under the button', () => {
  const hangs = (request: SentRequest) =>
    new Promise<Response>((_resolve, reject) =>
      request.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))),
    );
  const noAnswer = () => Promise.reject(new TypeError('Load failed'));
  const twitchError = (status: number, message: string) => () => json({ status, message }, status);
  const pollReply = (reply: Route) => (request: SentRequest) =>
    request.path === '/oauth2/device' ? json({ ...DEVICE, expires_in: 30 }) : reply(request);

  it.each<{ name: string; route: Route; text: string }>([
    { name: 'no answer', route: noAnswer, text: "Can't reach Twitch. Check your connection and try again." },
    { name: 'a request that hangs', route: hangs, text: "Can't reach Twitch. Check your connection and try again." },
    {
      name: "400 refusing the client id, in Twitch's error shape",
      route: twitchError(400, 'invalid client'),
      text: 'Twitch doesn\'t accept this app\'s client ID ("invalid client"). Update Tessellon or report this to its developers.',
    },
    {
      // The status decides, not the English of the message.
      name: '403 in any words',
      route: twitchError(403, 'Client ID nicht registriert'),
      text: 'Twitch doesn\'t accept this app\'s client ID ("Client ID nicht registriert"). Update Tessellon or report this to its developers.',
    },
    {
      name: 'a 500 whose words name the client',
      route: twitchError(500, 'invalid client'),
      text: 'Twitch says: "invalid client". Try again later.',
    },
    { name: 'a 429', route: twitchError(429, 'Too Many Requests'), text: 'Twitch says: "Too Many Requests". Try again later.' },
    {
      name: 'a 400 that is not in Twitch\'s error shape',
      route: () => new Response('<html>Bad Request</html>', { status: 400 }),
      text: 'Twitch refused the sign-in (status 400). Try again later.',
    },
    {
      name: 'a device reply without a code',
      route: () => json({ user_code: 'ABCD' }),
      text: 'Twitch sent a reply the app could not read. Try again later.',
    },
    {
      name: 'the code expiring',
      route: pollReply(twitchError(400, 'expired_token')),
      text: 'The code expired before it was entered. Log in again for a new code.',
    },
    {
      name: 'the deadline passing while the user has not answered',
      route: pollReply(twitchError(400, 'authorization_pending')),
      text: 'The code expired before it was entered. Log in again for a new code.',
    },
    {
      name: 'Twitch no longer knowing the code',
      route: pollReply(twitchError(400, 'invalid device code')),
      text: 'Twitch no longer accepts this code. Log in again for a new code.',
    },
    {
      name: 'another 400 to the token request',
      route: pollReply(twitchError(400, 'missing scopes')),
      text: 'Twitch says: "missing scopes". Try again later.',
    },
    {
      name: 'the user denying access',
      route: pollReply(twitchError(400, 'access_denied')),
      text: 'Access was denied on Twitch. Log in again if you want to sign in.',
    },
    {
      name: 'a granted token whose account Twitch does not return',
      route: pollReply((request) =>
        request.path === '/oauth2/token'
          ? json({ access_token: 'good', refresh_token: 'r1' })
          : request.path === '/oauth2/validate'
            ? json({ user_id: USER.id, expires_in: 3600 })
            : twitchError(503, 'Service Unavailable')(),
      ),
      text: 'Twitch signed you in, but your account could not be loaded. Try again.',
    },
  ])('$name', async ({ route, text }) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    installFetch(route);
    renderApp();
    await flush();

    fireEvent.click(screen.getByRole('button', { name: 'Login with Twitch' }));
    await act(() => vi.advanceTimersByTimeAsync(60_000));

    expect(screen.getByRole('button', { name: 'Login with Twitch' })).toBeTruthy();
    expect(screen.getByRole('alert').textContent).toBe(text);
  });

  it('the next attempt clears the line at once, and a cancelled sign-in adds none', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let reachable = false;
    installFetch((request) => {
      if (!reachable) return Promise.reject(new TypeError('Load failed'));
      return request.path === '/oauth2/device' ? json(DEVICE) : json({ status: 400, message: 'authorization_pending' }, 400);
    });
    renderApp();
    await flush();
    fireEvent.click(screen.getByRole('button', { name: 'Login with Twitch' }));
    await flush();
    expect(screen.getByRole('alert')).toBeTruthy();

    reachable = true;
    fireEvent.click(screen.getByRole('button', { name: 'Login with Twitch' }));
    expect(screen.queryByRole('alert')).toBeNull();
    await flush();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await act(() => vi.advanceTimersByTimeAsync(20_000));

    expect(screen.getByRole('button', { name: 'Login with Twitch' })).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
