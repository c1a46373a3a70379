/** Without a `Ratelimit-Reset`, a refused request waits this long: Twitch refills its bucket within a minute. */
export const RATE_LIMIT_FALLBACK_MS = 60_000;
/** A reset that lies in the past (clock skew) still waits a moment rather than hammering at once. */
const MIN_WAIT_MS = 1000;
/** 429s in a row for one request before its caller is told: a paged load stops there and counts as unfinished. */
const MAX_RATE_LIMITED_TRIES = 3;

/** Resolves after `ms`, or rejects with the signal's reason once it aborts. */
function sleep(ms: number, signal?: AbortSignal): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) {
      reject(signal.reason);
      return;
    }
    const onAbort = () => {
      clearTimeout(timer);
      reject(signal!.reason);
    };
    const timer = setTimeout(() => {
      signal?.removeEventListener('abort', onAbort);
      resolve();
    }, ms);
    signal?.addEventListener('abort', onAbort, { once: true });
  });
}

/** When `Ratelimit-Reset` (Unix seconds) says the bucket is full again, as a wait from now within sane bounds. */
export function waitUntilReset(headers: Headers, now = Date.now()): number {
  const reset = Number(headers.get('Ratelimit-Reset'));
  if (!headers.has('Ratelimit-Reset') || !Number.isFinite(reset)) return RATE_LIMIT_FALLBACK_MS;
  return Math.min(Math.max(reset * 1000 - now, MIN_WAIT_MS), RATE_LIMIT_FALLBACK_MS);
}

/**
 * Twitch's Helix rate limit, shared by every request of the page (the bucket is per client and user): an empty
 * bucket (`Ratelimit-Remaining` 0) holds every later request until its reset, a 429 waits for the reset and tries
 * again, and a 503 is tried once more at once.
 */
export class HelixLimiter {
  /** Clock time before which no request leaves. */
  private resumeAt = 0;

  async send(attempt: () => Promise<Response>, signal?: AbortSignal): Promise<Response> {
    let rateLimited = 0;
    let unavailableRetried = false;
    /** This request's own wait, for a 429 of a limit other than the bucket. */
    let ownResumeAt = 0;
    for (;;) {
      const wait = Math.max(this.resumeAt, ownResumeAt) - Date.now();
      if (wait > 0) await sleep(wait, signal);
      const response = await attempt();
      this.read(response.headers);
      if (response.status === 429) {
        const resumeAt = Date.now() + waitUntilReset(response.headers);
        // With points left in the bucket the 429 is another limit (EventSub's joins, for one): only this request waits.
        const remaining = response.headers.get('Ratelimit-Remaining');
        if (remaining === null || remaining === '0') this.resumeAt = Math.max(this.resumeAt, resumeAt);
        else ownResumeAt = resumeAt;
        rateLimited += 1;
        if (rateLimited < MAX_RATE_LIMITED_TRIES) continue;
      }
      if (response.status === 503 && !unavailableRetried) {
        unavailableRetried = true;
        continue;
      }
      return response;
    }
  }

  private read(headers: Headers): void {
    if (headers.get('Ratelimit-Remaining') === '0' && headers.has('Ratelimit-Reset')) this.holdFor(waitUntilReset(headers));
  }

  private holdFor(ms: number): void {
    this.resumeAt = Math.max(this.resumeAt, Date.now() + ms);
  }
}

/** The page's one limiter, under every Helix request. */
export const helixLimiter = new HelixLimiter();
