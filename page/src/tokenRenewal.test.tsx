import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { json, installFetch } from '../test/fakeFetch';
import { host, resetHost } from '../test/fakeHost';
import { renewingTwitch } from '../test/renewingTwitch';
import { StreamProvider } from '../grid/state/StreamProvider';
import { AuthProvider } from '../shell/auth/AuthProvider';
import { useAuth } from '../shell/auth/useAuth';
import { helixJson } from '../shell/twitch/helix';
import { AppRoot } from '../shell/views/AppRoot';
import { mainScreen } from './App';
// Loaded up front so that the on-demand imports resolve from the module cache.
import '../shell/host/openExternalUrl';
import './MainScreen';

vi.mock('../shell/host/invokeCommand', async () => ({ invokeCommand: (await import('../test/fakeHost')).fakeInvokeCommand }));

const DEVICE = { device_code: 'dev', user_code: 'WXYZ-1234', verification_uri: 'https://www.twitch.tv/activate', expires_in: 1800 };

function TokenProbe() {
  return <output data-testid="token">{useAuth().accessToken ?? 'none'}</output>;
}

function renderApp() {
  return render(
    <AuthProvider>
      <StreamProvider>
        <AppRoot signedInView={mainScreen} />
        <TokenProbe />
      </StreamProvider>
    </AuthProvider>,
  );
}

const flush = () => act(() => vi.advanceTimersByTimeAsync(0));

beforeEach(() => {
  resetHost();
  vi.useFakeTimers();
  for (const level of ['log', 'warn', 'error'] as const) vi.spyOn(console, level).mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('AuthProvider', () => {
  it('a renewed token reaches the consumers without remounting the main view', async () => {
    const twitch = renewingTwitch();
    host.store.set('twitch_access_token', 'a1');
    host.store.set('twitch_refresh_token', 'r1');
    renderApp();
    await flush();
    const mainView = document.querySelector('.main-view');
    expect(mainView).not.toBeNull();
    expect(screen.getByTestId('token').textContent).toBe('a1');

    twitch.valid = 'expired';
    await act(() => helixJson('/helix/streams', 'a1'));

    expect(screen.getByTestId('token').textContent).toBe('a2');
    expect(document.querySelector('.main-view')).toBe(mainView);
    expect(host.store.get('twitch_refresh_token')).toBe('r2');
  });

  it('a start that Twitch does not answer shows it is connecting, not the sign-in button, then signs in', async () => {
    vi.setSystemTime(new Date(2026, 11, 21, 14, 5, 0));
    const twitch = renewingTwitch();
    twitch.reachable = false;
    host.store.set('twitch_access_token', 'a1');
    host.store.set('twitch_refresh_token', 'r1');
    renderApp();
    await flush();

    expect(screen.queryByRole('button', { name: 'Login with Twitch' })).toBeNull();
    expect(screen.getByText('Connecting to Twitch…')).toBeTruthy();
    expect(screen.getByText('Next try at 14:05:10')).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(screen.getByText('Next try at 14:05:30')).toBeTruthy();

    twitch.reachable = true;
    await act(() => vi.advanceTimersByTimeAsync(20_000));

    expect(document.querySelector('.main-view')).not.toBeNull();
    expect(screen.queryByText('Connecting to Twitch…')).toBeNull();
    expect(screen.getByTestId('token').textContent).toBe('a2');
  });

  it('"Sign in again" drops the stored tokens, ends the retries and shows the sign-in button', async () => {
    let reachable = false;
    const sent = installFetch((request) => {
      if (!reachable) return Promise.reject(new TypeError('Failed to fetch'));
      if (request.path === '/oauth2/device') return json(DEVICE);
      return json({ status: 400, message: 'authorization_pending' }, 400);
    });
    host.store.set('twitch_access_token', 'a1');
    host.store.set('twitch_refresh_token', 'r1');
    renderApp();
    await flush();

    fireEvent.click(screen.getByRole('button', { name: 'Sign in again' }));
    await flush();
    expect(host.store.size).toBe(0);
    expect(screen.queryByText('Connecting to Twitch…')).toBeNull();

    reachable = true;
    fireEvent.click(screen.getByRole('button', { name: 'Login with Twitch' }));
    await flush();
    expect(screen.getByText('WXYZ-1234')).toBeTruthy();

    await act(() => vi.advanceTimersByTimeAsync(600_000));
    const refreshes = sent.filter((r) => r.path === '/oauth2/token' && r.form.get('grant_type') === 'refresh_token');
    expect(refreshes).toHaveLength(1);
  });
});
