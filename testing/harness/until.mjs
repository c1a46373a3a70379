// Waiting on what sends no event to wait for (the fake service's records, /proc, the X server): the condition
// is asked again and again until it holds or the time is up.
import { setTimeout as sleep } from 'node:timers/promises';

/**
 * Resolves with the first truthy value of `check()` (which may be async), asked every `everyMs`; fails with
 * "timed out waiting for <what>" after `timeoutMs`. `what` may be a function, asked then, to say how far it got.
 */
export async function until(check, what, { timeoutMs = 20_000, everyMs = 250 } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${typeof what === 'function' ? what() : what}`);
    await sleep(everyMs);
  }
}
