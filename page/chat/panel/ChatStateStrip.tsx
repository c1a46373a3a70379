import { useEffect, useState } from 'react';
import type { ChatChannelState } from '../client/chatTypes';

export const BANNED_TEXT = "You can't chat in this channel right now (a ban or a timeout).";
export const CONNECTING_TEXT = 'Connecting to chat…';
export const OFFLINE_TEXT = 'The stream is offline; chat stays open.';

/** The clock, once a second while `ticking`: the countdowns read it. */
function useSecondClock(ticking: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!ticking) return;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [ticking]);
  return now;
}

const remaining = (retryAt: number, now: number, unitMs: number) => Math.max(0, Math.ceil((retryAt - now) / unitMs));

/** The strip atop a panel that says where the channel's chat stands, when it is anything but live. */
export function ChatStateStrip({
  state,
  streamOffline,
  onRetryNow,
}: {
  state: ChatChannelState;
  streamOffline: boolean;
  onRetryNow: () => void;
}) {
  const now = useSecondClock(state.kind === 'reconnecting' || state.kind === 'banned');
  switch (state.kind) {
    case 'live':
      return streamOffline ? <div className="chat-panel__state">{OFFLINE_TEXT}</div> : null;
    case 'connecting':
      return <div className="chat-panel__state">{CONNECTING_TEXT}</div>;
    case 'reconnecting':
      return (
        <div className="chat-panel__state chat-panel__state--row">
          <span>Reconnecting in {remaining(state.retryAt, now, 1000)} s…</span>
          <button type="button" className="chat-panel__retry" onClick={onRetryNow}>
            Retry now
          </button>
        </div>
      );
    case 'banned':
      return (
        <div className="chat-panel__state chat-panel__state--refused" role="status">
          <div>{BANNED_TEXT}</div>
          <div>Trying again in {remaining(state.retryAt, now, 60_000)} min</div>
        </div>
      );
    case 'refused':
      return (
        <div className="chat-panel__state chat-panel__state--refused" role="status">
          {state.message}
        </div>
      );
  }
}
