import { createContext, useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import type { ReactNode } from 'react';
import type { DeviceCodeState, TwitchUser } from './authTypes';
import { Session } from './session';
import { authStateOf, checkingOf, connectingOf, deviceCodeOf, signInProblemOf } from './sessionState';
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
  const [session] = useState(() => new Session());
  const subscribe = useCallback((listener: () => void) => session.subscribe(listener), [session]);
  const snapshot = useCallback(() => session.state, [session]);
  // The document's built-in first screen is rendered from the same state the page starts in.
  const state = useSyncExternalStore(subscribe, snapshot, snapshot);

  // Every Helix request of the page renews the token through this session when Twitch rejects it.
  useEffect(() => setTokenRenewer(session), [session]);

  // The ref survives the development double mount, so the check runs once per page.
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void session.startupCheck();
  }, [session]);

  // Each view hears only of the part it reads: a retry's next time does not render the signed-in view.
  const auth = authStateOf(state);
  const checkingStoredSignIn = checkingOf(state);
  const deviceCodeState = deviceCodeOf(state);
  const value = useMemo<AuthContextValue>(
    () => ({
      isAuthenticated: auth.isAuthenticated,
      accessToken: auth.accessToken,
      user: auth.user,
      checkingStoredSignIn,
      deviceCodeState,
      login: () => session.login(),
      logout: () => void session.logout(),
      cancelDeviceCodeFlow: () => session.cancelDeviceCodeFlow(),
    }),
    [auth.isAuthenticated, auth.accessToken, auth.user, checkingStoredSignIn, deviceCodeState, session],
  );

  const signInProblem = signInProblemOf(state);
  const nextAttemptAt = connectingOf(state)?.nextAttemptAt;
  const status = useMemo<SignInStatus>(
    () => ({
      signInProblem,
      connectingState: nextAttemptAt === undefined ? null : { nextAttemptAt },
      signInAgain: () => void session.signInAgain(),
    }),
    [signInProblem, nextAttemptAt, session],
  );

  return (
    <AuthContext value={value}>
      <SignInStatusContext value={status}>{children}</SignInStatusContext>
    </AuthContext>
  );
}
