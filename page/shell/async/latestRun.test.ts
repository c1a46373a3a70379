import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LatestRun, pollEvery } from './latestRun';

describe('LatestRun', () => {
  it('keeps only the run started last, and ending drops that one too', () => {
    const runs = new LatestRun();
    const first = runs.start();
    const second = runs.start();
    expect([first.aborted, second.aborted]).toEqual([true, false]);

    runs.end();
    expect(second.aborted).toBe(true);
    expect(runs.start().aborted).toBe(false);
  });
});

describe('pollEvery', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('polls at once and then every interval, each call with the same signal, until stopped', () => {
    const signals: AbortSignal[] = [];
    const stop = pollEvery(1000, (signal) => signals.push(signal));
    expect(signals).toHaveLength(1);

    vi.advanceTimersByTime(2999);
    expect(signals).toHaveLength(3);
    expect(new Set(signals).size).toBe(1);
    expect(signals[0].aborted).toBe(false);

    stop();
    expect(signals[0].aborted).toBe(true);
    vi.advanceTimersByTime(5000);
    expect(signals).toHaveLength(3);
  });

  it('does not wait for a slow answer before the next poll', () => {
    const started = vi.fn(() => new Promise<never>(() => {}));
    const stop = pollEvery(1000, started);
    vi.advanceTimersByTime(2000);
    expect(started).toHaveBeenCalledTimes(3);
    stop();
  });
});
