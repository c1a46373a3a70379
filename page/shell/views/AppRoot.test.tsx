import { act, cleanup, render, waitFor } from '@testing-library/react';
import { useEffect } from 'react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { host, resetHost } from '../../test/fakeHost';
import { renewingTwitch } from '../../test/renewingTwitch';
import { AuthProvider } from '../auth/AuthProvider';
import { helixJson } from '../twitch/helix';
import { AppRoot } from './AppRoot';
import { onDemandView } from './onDemandView';

// The signed-in view's code arrives only when the test lets it, as after a slow start of the web view.
const chunk = (() => {
  let open = () => {};
  const gate = new Promise<void>((resolve) => (open = resolve));
  return { gate, open: () => open(), mounts: 0 };
})();

function CountingView() {
  useEffect(() => void chunk.mounts++, []);
  return <div className="main-view" />;
}
const signedInView = onDemandView(() => chunk.gate.then(() => CountingView));

vi.mock('../host/invokeCommand', async () => ({ invokeCommand: (await import('../../test/fakeHost')).fakeInvokeCommand }));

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
      <AppRoot signedInView={signedInView} />
    </AuthProvider>,
  );
  // Signed in: the switch waits for the main view's code.
  await waitFor(() => expect(document.querySelector('.login-screen')).toBeNull());
  expect(document.querySelector('.main-view')).toBeNull();

  chunk.open();
  await waitFor(() => expect(document.querySelector('.main-view')).not.toBeNull());
  const mainView = document.querySelector('.main-view');

  twitch.valid = 'expired';
  await act(() => helixJson('/helix/streams', 'a1'));

  expect(host.store.get('twitch_access_token')).toBe('a2');
  expect(document.querySelector('.main-view')).toBe(mainView);
  expect(chunk.mounts).toBe(1);
});
