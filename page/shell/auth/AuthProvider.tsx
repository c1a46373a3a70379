import { createContext, useEffect, useMemo, useRef, useState } from 'react';
import type { ReactNode } from 'react';
import type { AuthState, ConnectingState, DeviceCodeState, TwitchUser } from './authTypes';
import { SIGNED_OUT } from './authTypes';
import { Session } from './session';
import type { SignInStatus } from './useSignInStatus';
import { SignInStatusContext } from './useSignInStatus';
import { setTokenRenewer } from '../twitch/helix';

export interface AuthContextValue {
  isAuthenticated: boolean;
  accessToken: string | null;
  user: TwitchUser | null;
  login: () => void;
  logout: () => void;
  deviceCodeState: DeviceCodeState | null;
  cancelDeviceCodeFlow: () => void;
}

export const AuthContext = createContext<AuthContextValue | null>(null);

/** The page's Twitch session: checks the stored tokens at start, runs sign-in and sign-out, renews the token. */
export function AuthProvider({ children }: { children: ReactNode }) {
  const [auth, setAuth] = useState<AuthState>(SIGNED_OUT);
  const [deviceCodeState, setDeviceCodeState] = useState<DeviceCodeState | null>(null);
  const [signInProblem, setSignInProblem] = useState<string | null>(null);
  const [connectingState, setConnectingState] = useState<ConnectingState | null>(null);
  const [session] = useState(
    () => new Session({ setAuthState: setAuth, setDeviceCodeState, setSignInProblem, setConnectingState }),
  );

  // Every Helix request of the page renews the token through this session when Twitch rejects it.
  useEffect(() => setTokenRenewer(session), [session]);

  // The ref survives the development double mount, so the check runs once per page.
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void session.startupCheck();
  }, [session]);

  const value = useMemo<AuthContextValue>(
    () => ({
      ...auth,
      deviceCodeState,
      login: () => session.login(),
      logout: () => void session.logout(),
      cancelDeviceCodeFlow: () => session.cancelDeviceCodeFlow(),
    }),
    [auth, deviceCodeState, session],
  );

  const status = useMemo<SignInStatus>(
    () => ({ signInProblem, connectingState, signInAgain: () => void session.signInAgain() }),
    [signInProblem, connectingState, session],
  );

  return (
    <AuthContext value={value}>
      <SignInStatusContext value={status}>{children}</SignInStatusContext>
    </AuthContext>
  );
}
