import type { AuthState, ConnectingState, DeviceCodeState } from '../shell/auth/authTypes';
import { Session } from '../shell/auth/session';
import type { SessionState } from '../shell/auth/sessionState';
import { authStateOf, connectingOf, deviceCodeOf, signInProblemOf } from '../shell/auth/sessionState';

/** Appends `next` when it differs from the last value recorded (or from `initial` before any). */
function recorder<T>(initial: T) {
  const values: T[] = [];
  let last = JSON.stringify(initial);
  return {
    values,
    see(next: T) {
      const text = JSON.stringify(next);
      if (text === last) return;
      last = text;
      values.push(next);
    },
  };
}

/**
 * A new session and what its views would have shown, change by change: the session record, the device code, the
 * sign-in problem and the connecting state, each as the list of the values it took after the start.
 */
export function recordSession() {
  const session = new Session();
  const views = (state: SessionState) => ({
    auth: authStateOf(state),
    code: deviceCodeOf(state),
    problem: signInProblemOf(state),
    connecting: connectingOf(state),
  });
  const first = views(session.state);
  const auth = recorder<AuthState>(first.auth);
  const codes = recorder<DeviceCodeState | null>(first.code);
  const problems = recorder<string | null>(first.problem);
  const connecting = recorder<ConnectingState | null>(first.connecting);
  session.subscribe(() => {
    const now = views(session.state);
    auth.see(now.auth);
    codes.see(now.code);
    problems.see(now.problem);
    connecting.see(now.connecting);
  });
  return {
    session,
    auth: auth.values,
    codes: codes.values,
    problems: problems.values,
    connecting: connecting.values,
    last: () => authStateOf(session.state),
    code: () => deviceCodeOf(session.state),
  };
}
