import { useEffect, useState } from 'react';

/**
 * The runs of one request, of which only the run started last may apply its answer: answers arrive in any order,
 * and an older one landing last must not replace a newer one. A run's signal aborts once a later run starts or the
 * owner ends them; the owner checks it before it applies an answer, and may hand it to `fetch` to cancel as well.
 */
export class LatestRun {
  #current: AbortController | null = null;

  start(): AbortSignal {
    this.#current?.abort();
    this.#current = new AbortController();
    return this.#current.signal;
  }

  end(): void {
    this.#current?.abort();
    this.#current = null;
  }
}

/** A `LatestRun` for the life of a component: whatever is still running when it unmounts is dropped. */
export function useLatestRun(): LatestRun {
  const [runs] = useState(() => new LatestRun());
  useEffect(() => () => runs.end(), [runs]);
  return runs;
}

/**
 * Calls `poll` now and every `intervalMs` until the returned stop is called, which also aborts the signal that
 * every call got. Polls may overlap: a slow answer does not hold up the next one.
 */
export function pollEvery(intervalMs: number, poll: (signal: AbortSignal) => unknown): () => void {
  const controller = new AbortController();
  const tick = () => void poll(controller.signal);
  tick();
  const timer = setInterval(tick, intervalMs);
  return () => {
    clearInterval(timer);
    controller.abort();
  };
}
