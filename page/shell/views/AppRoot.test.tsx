import { act, cleanup, render, waitFor } from '@testing-library/react';
import { useEffect } from 'react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { host, resetHost } from '../../test/fakeHost';
import { renewingTwitch } from '../../test/renewingTwitch';
import { StreamProvider } from '../../grid/state/StreamProvider';
import { AuthProvider } from '../auth/AuthProvider';
import { helixJson } from '../twitch/helix';
import { AppRoot } from './AppRoot';

// The main view's code arrives only when the test lets it, as after a slow start of the web view. (The gate sits in
// a module that the main view imports: two imports waiting on one mock factory would not both get the mock.)
const chunk = vi.hoisted(() => {
  let open = () => {};
  const gate = new Promise<void>((resolve) => (open = resolve));
  return { gate, open: () => open(), mounts: 0 };
});

vi.mock('../header/HeaderBar', async () => {
  await chunk.gate;
  return {
    HeaderBar: function CountingHeaderBar() {
      useEffect(() => void chunk.mounts++, []);
      return null;
    },
  };
});
vi.mock('../host/invokeCommand', async () => ({ invokeCommand: (await import('../../test/fakeHost')).fakeInvokeCommand }));


// The main view's modules load for the first time in this file, which takes a while on a busy machine.
const LOADING = { timeout: 20_000 };

beforeEach(() => {
  resetHost();
  for (const level of ['log', 'warn', 'error'] as const) vi.spyOn(console, level).mockImplementation(() => {});
});

afterEach(cleanup);

it('a main view signed in before its code loaded is not built again when the token is renewed', async () => {
  const twitch = renewingTwitch();
  host.store.set('twitch_access_token', 'a1');
  host.store.set('twitch_refresh_token', 'r1');
  render(
    <AuthProvider>
      <StreamProvider>
        <AppRoot />
      </StreamProvider>
    </AuthProvider>,
  );
  // Signed in: the switch waits for the main view's code.
  await waitFor(() => expect(document.querySelector('.login-screen')).toBeNull(), LOADING);
  expect(document.querySelector('.main-view')).toBeNull();

  chunk.open();
  await waitFor(() => expect(document.querySelector('.main-view')).not.toBeNull(), LOADING);
  const mainView = document.querySelector('.main-view');

  twitch.valid = 'expired';
  await act(() => helixJson('/helix/streams', 'a1'));

  expect(host.store.get('twitch_access_token')).toBe('a2');
  expect(document.querySelector('.main-view')).toBe(mainView);
  expect(chunk.mounts).toBe(1);
}, 30_000);
