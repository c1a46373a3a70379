import { describe, expect, it } from 'vitest';
import { ChatHoldQueue, MAX_HELD, MAX_HOLD_MS } from './ChatHoldQueue';

/** A queue of numbers with its own clock. */
function fixture(holdMs: number) {
  const queue = new ChatHoldQueue<number>();
  queue.setHold(holdMs);
  let now = 1000;
  const released: number[] = [];
  return {
    queue,
    released,
    add: (n: number) => released.push(...queue.add(n, now)),
    at: (t: number) => {
      now = 1000 + t;
      released.push(...queue.due(now));
    },
  };
}

describe('ChatHoldQueue', () => {
  it('passes items on at once with no hold and nothing held', () => {
    const f = fixture(0);
    f.add(1);
    f.add(2);
    expect(f.released).toEqual([1, 2]);
    expect(f.queue.size).toBe(0);
  });

  it('releases each item at its arrival plus the hold, in arrival order', () => {
    const f = fixture(3000);
    f.add(1);
    f.at(1000);
    f.add(2);
    f.at(2999);
    expect(f.released).toEqual([]);
    expect(f.queue.nextDueAt()).toBe(4000);
    f.at(3000);
    expect(f.released).toEqual([1]);
    f.at(4000);
    expect(f.released).toEqual([1, 2]);
    expect(f.queue.nextDueAt()).toBeNull();
  });

  it('applies a changed hold to what is held, never out of order', () => {
    const f = fixture(6000);
    f.add(1);
    f.at(1000);
    f.add(2);
    f.at(1500);
    // Shorter: the first is due now (0 + 1500 <= 1500), the second at 2500.
    f.queue.setHold(1500);
    f.at(1500);
    expect(f.released).toEqual([1]);
    f.queue.setHold(0);
    f.at(1500);
    expect(f.released).toEqual([1, 2]);
  });

  it('lets an item with no hold wait behind those still held', () => {
    const f = fixture(2000);
    f.add(1);
    f.queue.setHold(5000);
    f.add(2);
    f.queue.setHold(0);
    // setHold alone releases nothing; the next add or due does, in order.
    f.add(3);
    expect(f.released).toEqual([1, 2, 3]);
  });

  it('drops what matches, never to be released, and keeps the rest in order', () => {
    const f = fixture(3000);
    [1, 2, 3, 4].forEach(f.add);
    expect(f.queue.drop((n) => n % 2 === 0)).toBe(2);
    f.at(3000);
    expect(f.released).toEqual([1, 3]);
  });

  it('drain releases everything held at once, in order (a player that stopped)', () => {
    const f = fixture(10_000);
    [1, 2, 3].forEach(f.add);
    expect(f.queue.drain()).toEqual([1, 2, 3]);
    expect(f.queue.size).toBe(0);
    f.at(20_000);
    expect(f.released).toEqual([]);
  });

  it.each([
    [25_000, MAX_HOLD_MS],
    [-5, 0],
    [Number.NaN, 0],
    [Number.POSITIVE_INFINITY, 0],
    [4200, 4200],
  ])('keeps a hold of %s ms as %s ms', (asked, kept) => {
    const queue = new ChatHoldQueue<number>();
    queue.setHold(asked);
    expect(queue.holdMs).toBe(kept);
  });

  it('never holds an item past the longest hold', () => {
    const f = fixture(60_000);
    f.add(1);
    f.at(MAX_HOLD_MS - 1);
    expect(f.released).toEqual([]);
    f.at(MAX_HOLD_MS);
    expect(f.released).toEqual([1]);
  });

  it('lets the oldest out early past the most held, losing none', () => {
    const f = fixture(10_000);
    const total = MAX_HELD + 5;
    for (let n = 0; n < total; n++) f.add(n);
    expect(f.queue.size).toBe(MAX_HELD);
    expect(f.released).toEqual([0, 1, 2, 3, 4]);
    f.at(10_000);
    expect(f.released).toEqual(Array.from({ length: total }, (_, n) => n));
  });
});
