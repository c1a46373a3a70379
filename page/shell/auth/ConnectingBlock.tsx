import { Spinner } from '../ui/Spinner';
import type { ConnectingState } from './authTypes';

const twoDigits = (n: number) => String(n).padStart(2, '0');

/** A clock time of today as the user reads it at a glance: 14:05:10. */
export function clockTime(at: number): string {
  const time = new Date(at);
  return [time.getHours(), time.getMinutes(), time.getSeconds()].map(twoDigits).join(':');
}

/** In place of the sign-in button while a start with stored tokens waits for Twitch to answer. */
export function ConnectingBlock({ state, onSignInAgain }: { state: ConnectingState; onSignInAgain: () => void }) {
  return (
    <div className="login-screen__connecting" role="status">
      <div className="login-screen__waiting">
        <Spinner className="login-screen__spinner" />
        <span>Connecting to Twitch…</span>
      </div>
      <p className="login-screen__next-try">
        {state.nextAttemptAt === null ? 'Trying now…' : `Next try at ${clockTime(state.nextAttemptAt)}`}
      </p>
      <button type="button" className="login-screen__cancel" onClick={onSignInAgain}>
        Sign in again
      </button>
    </div>
  );
}
