import { helixError } from './http-io.mjs';

const WINDOW_MS = 60_000;

/**
 * Helix's rate limit for user tokens: a bucket of `helixRatePoints` points (800 on Twitch) per client and user,
 * full again a minute after its first point is spent; each request costs one point. Every answer carries
 * Ratelimit-Limit, -Remaining and -Reset (Unix seconds of the refill); an empty bucket answers 429.
 */
export class HelixRateLimit {
  /** @type {Map<string, {resetAt: number, used: number}>} */
  #buckets = new Map();

  /** @param {{config: () => {helixRatePoints: number}, clock: import('./clock.mjs').ServiceClock}} deps */
  constructor({ config, clock }) {
    this.config = config;
    this.clock = clock;
  }

  /**
   * Spends a point of the bucket of the client and user.
   * @returns {Record<string, string>} the headers for the answer
   * @throws {import('./http-io.mjs').HttpError} 429 with the headers when the bucket is empty
   */
  spend(clientId, userId) {
    const now = this.clock.now();
    const limit = this.config().helixRatePoints;
    const key = `${clientId}:${userId}`;
    let bucket = this.#buckets.get(key);
    if (!bucket || now >= bucket.resetAt) {
      bucket = { resetAt: now + WINDOW_MS, used: 0 };
      this.#buckets.set(key, bucket);
    }
    // Counted as points used, so a change of the setting applies to the bucket at once.
    const empty = bucket.used >= limit;
    if (!empty) bucket.used += 1;
    const headers = {
      'Ratelimit-Limit': String(limit),
      'Ratelimit-Remaining': String(Math.max(0, limit - bucket.used)),
      'Ratelimit-Reset': String(Math.ceil(bucket.resetAt / 1000)),
    };
    if (!empty) return headers;
    throw helixError(429, 'Too Many Requests', headers);
  }

  reset() {
    this.#buckets.clear();
  }
}
