import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { json, installFetch } from '../../test/fakeFetch';
import { host, resetHost } from '../../test/fakeHost';
import { AppRoot } from './AppRoot';
import { AuthProvider } from '../auth/AuthProvider';
import { LoginScreen } from '../auth/LoginScreen';
import { StreamProvider } from '../../grid/state/StreamProvider';
// Loaded up front so the on-demand imports resolve from the module cache.
import '../host/openExternalUrl';
import './MainView';

vi.mock('../host/invokeCommand', async () => ({ invokeCommand: (await import('../../test/fakeHost')).fakeInvokeCommand }));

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
    if (request.path === '/helix/users' && request.token === 'good') return json({ data: [USER] });
    return json({ status: 401, message: 'invalid' }, 401);
  });
}

const flush = () => act(() => vi.advanceTimersByTimeAsync(0));

function renderApp() {
  return render(
    <AuthProvider>
      <StreamProvider>
        <AppRoot />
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
    expect(screen.getByText('https://www.twitch.tv/activate').tagName).not.toBe('A');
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
    expect(host.store.size).toBe(0);
  });

  it('a failed sign-in shows no error, only the idle block', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    installFetch(() => new Response('{"status":400,"message":"invalid client"}', { status: 400 }));
    renderApp();
    await flush();

    fireEvent.click(screen.getByRole('button', { name: 'Login with Twitch' }));
    await flush();

    expect(screen.getByRole('button', { name: 'Login with Twitch' })).toBeTruthy();
    expect(document.body.textContent).not.toMatch(/error|invalid|failed/i);
  });
});
