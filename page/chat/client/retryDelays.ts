/**
 * How long each of the chat client's retry loops waits before its next try. Jitter only ever lengthens a wait, so
 * no loop runs faster than its schedule, and nine tiles failing together do not retry in step.
 */

const MINUTE_MS = 60_000;
/** Up to a quarter more than the schedule's wait. */
const JITTER = 0.25;

function withJitter(ms: number, random: () => number): number {
  return Math.round(ms * (1 + JITTER * random()));
}

/** A lost connection: 1 s, doubling to 30 s. */
export function reconnectDelayMs(attempt: number, random: () => number = Math.random): number {
  return withJitter(Math.min(1000 * 2 ** attempt, 30_000), random);
}

/** A failed subscription: 5 s, doubling to 5 min. */
export function createRetryDelayMs(attempt: number, random: () => number = Math.random): number {
  return withJitter(Math.min(5000 * 2 ** attempt, 5 * MINUTE_MS), random);
}

/** Twitch gives no length for a timeout: 1, 2, 5, 10 min, then every 10 min until it takes the subscription. */
const BAN_RETRY_MINUTES = [1, 2, 5, 10];

export function banRetryDelayMs(attempt: number): number {
  return BAN_RETRY_MINUTES[Math.min(attempt, BAN_RETRY_MINUTES.length - 1)] * MINUTE_MS;
}
