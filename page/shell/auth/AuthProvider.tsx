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
  /** True until the start-up check of the stored sign-in has ended: no sign-in button is offered meanwhile. */
  checkingStoredSignIn: boolean;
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
  const [checkingStoredSignIn, setCheckingStoredSignIn] = useState(true);

  // Every Helix request of the page renews the token through this session when Twitch rejects it.
  useEffect(() => setTokenRenewer(session), [session]);

  // The ref survives the development double mount, so the check runs once per page.
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void session.startupCheck().finally(() => setCheckingStoredSignIn(false));
  }, [session]);

  const value = useMemo<AuthContextValue>(
    () => ({
      ...auth,
      checkingStoredSignIn,
      deviceCodeState,
      login: () => session.login(),
      logout: () => void session.logout(),
      cancelDeviceCodeFlow: () => session.cancelDeviceCodeFlow(),
    }),
    [auth, checkingStoredSignIn, deviceCodeState, session],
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
