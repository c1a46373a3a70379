/** How often a player is asked how far its picture runs behind the broadcaster. */
export const LATENCY_POLL_MS = 2000;

/** Beyond this a reported latency is taken for a fault of the player, not a delay of its picture. */
export const MAX_LATENCY_S = 60;

/**
 * The broadcaster latency, in seconds, from the answer of the player's `getPlaybackStats`
 * (`hlsLatencyBroadcaster`), or null when the answer holds no usable value: missing, not a number, negative or
 * over `MAX_LATENCY_S`.
 */
export function readBroadcasterLatency(stats: unknown): number | null {
  if (typeof stats !== 'object' || stats === null) return null;
  const value: unknown = (stats as Record<string, unknown>).hlsLatencyBroadcaster;
  if (typeof value !== 'number' || !Number.isFinite(value) || value < 0 || value > MAX_LATENCY_S) return null;
  return value;
}
