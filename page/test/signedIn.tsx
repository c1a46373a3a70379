import { render } from '@testing-library/react';
import type { ReactNode } from 'react';
import { vi } from 'vitest';
import type { AuthContextValue } from '../shell/auth/AuthProvider';
import { AuthContext } from '../shell/auth/AuthProvider';
import { StreamProvider } from '../grid/state/StreamProvider';
import type { StreamContextValue } from '../grid/state/StreamProvider';
import { useStreams } from '../grid/state/useStreams';
import type { ChannelInfo } from '../grid/state/streamTypes';

export const VIEWER = { id: '1001', display_name: 'Viewer', profile_image_url: 'http://img/viewer.png' };

/** A live channel with the given login; the rest follows from it. */
export function channel(login: string, extra: Partial<ChannelInfo> = {}): ChannelInfo {
  return {
    id: `id-${login}`,
    broadcaster_login: login,
    display_name: login.toUpperCase(),
    thumbnail_url: `http://img/${login}.png`,
    is_live: true,
    game_name: 'Just Chatting',
    title: `${login} live`,
    ...extra,
  };
}

/**
 * Renders `ui` signed in (a fixed session value, no start-up check) inside a real grid state. `streams()` reads the
 * grid's current value, so tests can add streams and check what the views did to it.
 */
export function renderSignedIn(ui: ReactNode, auth: Partial<AuthContextValue> = {}) {
  let latest: StreamContextValue | null = null;
  function Probe() {
    latest = useStreams();
    return null;
  }
  const session: AuthContextValue = {
    isAuthenticated: true,
    accessToken: 'token-1',
    user: VIEWER,
    checkingStoredSignIn: false,
    login: vi.fn(),
    logout: vi.fn(),
    deviceCodeState: null,
    cancelDeviceCodeFlow: vi.fn(),
    ...auth,
  };
  const view = render(
    <AuthContext value={session}>
      <StreamProvider>
        <Probe />
        {ui}
      </StreamProvider>
    </AuthContext>,
  );
  return {
    ...view,
    session,
    streams: (): StreamContextValue => {
      if (!latest) throw new Error('the grid state is not mounted');
      return latest;
    },
  };
}
