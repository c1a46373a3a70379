/** Twitch lets one user join this many channels' chats per window. */
export const JOINS_PER_WINDOW = 20;
export const JOIN_WINDOW_MS = 10_000;

/**
 * The page's own count of Twitch's chat joins, so that a reconnect's subscriptions are spread over the limit
 * instead of being refused past it: each join books the earliest time at which it stays within the limit.
 */
export class JoinBudget {
  /** Booked join times, ascending. */
  private booked: number[] = [];

  /** Books a join and returns when it may go (now, or later when the window is full). */
  book(now = Date.now()): number {
    this.booked = this.booked.filter((at) => at > now - JOIN_WINDOW_MS);
    const blocking = this.booked[this.booked.length - JOINS_PER_WINDOW];
    const at = blocking === undefined ? now : Math.max(now, blocking + JOIN_WINDOW_MS);
    this.booked.push(at);
    return at;
  }
}
