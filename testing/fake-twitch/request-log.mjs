import { compileMatch } from './request-match.mjs';

/**
 * @typedef {object} LoggedRequest
 * @property {number} seq      increasing from 1 for the server's life
 * @property {string} time     ISO time of arrival
 * @property {string} method
 * @property {string} path
 * @property {string} url      path and query as sent
 * @property {Record<string, string | string[]>} query
 * @property {Record<string, string | string[] | undefined>} headers  all of them, lower-case names
 * @property {unknown} body    parsed JSON, a form as an object, text, or null when empty
 * @property {boolean} upgrade whether this was a WebSocket handshake
 * @property {number} [status] the reply's status, once sent
 */

export class RequestLog {
  /** @type {LoggedRequest[]} */
  #entries = [];
  #seq = 0;
  /** @type {Set<{test: Function, resolve: Function, reject: Function, timer: NodeJS.Timeout}>} */
  #waiters = new Set();
  #timers;

  /** @param {import('./timers.mjs').TimerSet} timers */
  constructor(timers) {
    this.#timers = timers;
  }

  /** @param {Omit<LoggedRequest, 'seq' | 'time'>} fields */
  record(fields) {
    const entry = { seq: ++this.#seq, time: new Date().toISOString(), ...fields };
    this.#entries.push(entry);
    for (const waiter of this.#waiters) {
      if (waiter.test(entry)) this.#settle(waiter, () => waiter.resolve(entry));
    }
    return entry;
  }

  /** @param {import('./request-match.mjs').MatchSpec | Function} [match] @param {{after?: number}} [options] */
  list(match, { after = 0 } = {}) {
    const test = compileMatch(match);
    return this.#entries.filter((entry) => entry.seq > after && test(entry));
  }

  clear() {
    this.#entries = [];
  }

  /**
   * Resolves with the first logged request (since the last clear, and after `after`) that matches,
   * waiting for one to arrive when none has yet.
   */
  waitFor(match, { timeoutMs = 5000, after = 0 } = {}) {
    const test = compileMatch(match);
    const found = this.#entries.find((entry) => entry.seq > after && test(entry));
    if (found) return Promise.resolve(found);
    return new Promise((resolve, reject) => {
      const waiter = { test: (entry) => entry.seq > after && test(entry), resolve, reject, timer: null };
      waiter.timer = this.#timers.setTimeout(() => {
        this.#waiters.delete(waiter);
        reject(new Error(`no matching request within ${timeoutMs} ms: ${describe(match)}`));
      }, timeoutMs);
      this.#waiters.add(waiter);
    });
  }

  /** Rejects every pending wait; used when the server closes. */
  close() {
    for (const waiter of this.#waiters) this.#settle(waiter, () => waiter.reject(new Error('fake Twitch server closed')));
  }

  #settle(waiter, action) {
    this.#waiters.delete(waiter);
    this.#timers.clear(waiter.timer);
    action();
  }
}

const describe = (match) => (typeof match === 'function' ? match.toString() : JSON.stringify(match));
