import type { AuthState, ConnectingState, DeviceCodeState, TwitchUser } from './authTypes';
import { SIGNED_OUT } from './authTypes';

/**
 * Where the session stands, one phase at a time:
 * - `checking`: the tokens stored at start are being checked; no sign-in button is offered meanwhile.
 * - `signed-out`: the sign-in button, with why the last sign-in failed (`problem`) if it did.
 * - `connecting`: a start with stored tokens waits for Twitch to answer (`checking` while the start-up check runs).
 * - `code-shown`: a device-code sign-in waits for the user to enter the code on Twitch.
 * - `signed-in`: the session is open with a validated token.
 */
export type SessionState =
  | { phase: 'checking' }
  | { phase: 'signed-out'; problem: string | null }
  | { phase: 'connecting'; nextAttemptAt: number | null; checking: boolean }
  | { phase: 'code-shown'; code: DeviceCodeState }
  | { phase: 'signed-in'; accessToken: string; user: TwitchUser };

/** What the start-up check, the device-code flow, the renewal and the validation tell the session. */
export type SessionEvent =
  | { type: 'check-ended' }
  | { type: 'sign-in-started' }
  | { type: 'code-shown'; code: DeviceCodeState }
  | { type: 'code-ended' }
  | { type: 'sign-in-failed'; problem: string }
  | { type: 'connecting'; nextAttemptAt: number | null }
  | { type: 'connecting-ended' }
  | { type: 'signed-in'; accessToken: string; user: TwitchUser }
  | { type: 'token-renewed'; accessToken: string }
  | { type: 'signed-out' };

export const INITIAL_SESSION_STATE: SessionState = { phase: 'checking' };

const IDLE: SessionState = { phase: 'signed-out', problem: null };

/**
 * The session's one state change. An event that does not apply to the phase it meets changes nothing: a code that
 * ends does not sign anyone out, a sign-out during the start-up check leaves the check showing, and a retry's news
 * reaches no open session.
 */
export function reduceSession(state: SessionState, event: SessionEvent): SessionState {
  switch (event.type) {
    case 'check-ended':
      if (state.phase === 'checking') return IDLE;
      if (state.phase === 'connecting' && state.checking) return { ...state, checking: false };
      return state;
    case 'sign-in-started':
      return state.phase === 'signed-out' || state.phase === 'connecting' ? IDLE : state;
    case 'code-shown':
      return state.phase === 'signed-in' ? state : { phase: 'code-shown', code: event.code };
    case 'code-ended':
      return state.phase === 'code-shown' ? IDLE : state;
    case 'sign-in-failed':
      // A stored sign-in found wanting ends the start-up check with its reason.
      return state.phase === 'signed-out' || state.phase === 'checking' ? { phase: 'signed-out', problem: event.problem } : state;
    case 'connecting':
      if (state.phase === 'connecting') {
        return state.nextAttemptAt === event.nextAttemptAt ? state : { ...state, nextAttemptAt: event.nextAttemptAt };
      }
      if (state.phase === 'checking' || state.phase === 'signed-out') {
        return { phase: 'connecting', nextAttemptAt: event.nextAttemptAt, checking: state.phase === 'checking' };
      }
      return state;
    case 'connecting-ended':
      if (state.phase !== 'connecting') return state;
      return state.checking ? { phase: 'checking' } : IDLE;
    case 'signed-in':
      return { phase: 'signed-in', accessToken: event.accessToken, user: event.user };
    case 'token-renewed':
      return state.phase === 'signed-in' ? { ...state, accessToken: event.accessToken } : state;
    case 'signed-out':
      return state.phase === 'signed-in' ? IDLE : state;
  }
}

export function authStateOf(state: SessionState): AuthState {
  return state.phase === 'signed-in'
    ? { isAuthenticated: true, accessToken: state.accessToken, user: state.user }
    : SIGNED_OUT;
}

export const deviceCodeOf = (state: SessionState): DeviceCodeState | null =>
  state.phase === 'code-shown' ? state.code : null;

export const signInProblemOf = (state: SessionState): string | null =>
  state.phase === 'signed-out' ? state.problem : null;

export const connectingOf = (state: SessionState): ConnectingState | null =>
  state.phase === 'connecting' ? { nextAttemptAt: state.nextAttemptAt } : null;

/** True until the start-up check has ended, also while it shows that it is connecting. */
export const checkingOf = (state: SessionState): boolean =>
  state.phase === 'checking' || (state.phase === 'connecting' && state.checking);
