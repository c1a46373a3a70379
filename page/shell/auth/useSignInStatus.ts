import { createContext, useContext } from 'react';
import type { ConnectingState } from './authTypes';

/** What the sign-in screen shows besides the sign-in itself: why the last one failed, or a start still connecting. */
export interface SignInStatus {
  /** One line under the sign-in button saying what went wrong and what to do; null when nothing did. */
  signInProblem: string | null;
  /** Set while a start with stored tokens waits for Twitch to answer. */
  connectingState: ConnectingState | null;
  /** Gives up waiting: drops the stored tokens and shows the sign-in button. */
  signInAgain: () => void;
}

export const SignInStatusContext = createContext<SignInStatus | null>(null);

export function useSignInStatus(): SignInStatus {
  const value = useContext(SignInStatusContext);
  if (!value) throw new Error('useSignInStatus must be used within an AuthProvider');
  return value;
}
