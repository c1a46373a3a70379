/** The longest a message is held back, whatever the player reports. */
export const MAX_HOLD_MS = 20_000;
/** The most messages held back per panel; past it the oldest go out early rather than be lost. */
export const MAX_HELD = 2_000;

interface Held<T> {
  item: T;
  at: number;
}

/**
 * Holds a panel's incoming chat back by its player's delay behind the broadcaster, so that chat reacts when the
 * picture does. It keeps no timers: the caller passes the clock and asks `nextDueAt` when to come back.
 *
 * Each item is due at its arrival plus the current hold, so a changed hold applies to what is held at once and the
 * release order is always the arrival order.
 */
export class ChatHoldQueue<T> {
  #held: Held<T>[] = [];
  // The first item still held; the array is compacted now and then rather than shifted at every release.
  #head = 0;
  #holdMs = 0;

  get holdMs(): number {
    return this.#holdMs;
  }

  get size(): number {
    return this.#held.length - this.#head;
  }

  /** Sets the hold, in ms, kept within 0 and `MAX_HOLD_MS` (anything not a number counts as no hold). */
  setHold(ms: number): void {
    this.#holdMs = Number.isFinite(ms) ? Math.min(MAX_HOLD_MS, Math.max(0, ms)) : 0;
  }

  /** Takes an item that arrived at `now`; returns, in order, what goes out now (perhaps this one). */
  add(item: T, now: number): T[] {
    const out = this.due(now);
    if (this.#holdMs === 0 && this.size === 0) {
      out.push(item);
      return out;
    }
    this.#held.push({ item, at: now });
    while (this.size > MAX_HELD) out.push(this.#held[this.#head++].item);
    this.#compact();
    return out;
  }

  /** What is due at `now`, in arrival order. */
  due(now: number): T[] {
    const out: T[] = [];
    while (this.#head < this.#held.length && this.#held[this.#head].at + this.#holdMs <= now) {
      out.push(this.#held[this.#head++].item);
    }
    this.#compact();
    return out;
  }

  /** The clock time at which the oldest held item is due, or null when nothing is held. */
  nextDueAt(): number | null {
    return this.size === 0 ? null : this.#held[this.#head].at + this.#holdMs;
  }

  /** Everything held, in order, at once (the player stopped, or the panel no longer holds). */
  drain(): T[] {
    const out = this.#held.slice(this.#head).map((held) => held.item);
    this.#held = [];
    this.#head = 0;
    return out;
  }

  /** Drops the held items that match, never to be released; returns how many. */
  drop(matches: (item: T) => boolean): number {
    const before = this.size;
    this.#held = this.#held.slice(this.#head).filter((held) => !matches(held.item));
    this.#head = 0;
    return before - this.size;
  }

  #compact() {
    if (this.#head === this.#held.length) {
      this.#held = [];
      this.#head = 0;
    } else if (this.#head > 256 && this.#head * 2 > this.#held.length) {
      this.#held = this.#held.slice(this.#head);
      this.#head = 0;
    }
  }
}
