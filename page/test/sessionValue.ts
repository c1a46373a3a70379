import type { AuthContextValue } from '../shell/auth/AuthProvider';

export const SESSION_USER = { id: '1001', display_name: 'Viewer', profile_image_url: '' };

/** A signed-in session value for views under test, without the real provider's start-up check. */
export function sessionValue(overrides: Partial<AuthContextValue> = {}): AuthContextValue {
  return {
    isAuthenticated: true,
    accessToken: 'tok',
    user: SESSION_USER,
    checkingStoredSignIn: false,
    login: () => {},
    logout: () => {},
    deviceCodeState: null,
    cancelDeviceCodeFlow: () => {},
    ...overrides,
  };
}
