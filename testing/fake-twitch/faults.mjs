import { compileMatch } from './request-match.mjs';
import { controlError, helixError } from './http-io.mjs';

/**
 * One injected failure. It applies to requests matching its pattern (the request-match fields:
 * method, path, query, headers, body); preflights are matched only when method is "OPTIONS".
 * @typedef {import('./request-match.mjs').MatchSpec & {
 *   status?: number, body?: unknown, headers?: Record<string, string>,
 *   delayMs?: number, hold?: boolean, drop?: boolean, times?: number, sticky?: boolean, skip?: number
 * }} FaultSpec  `skip` lets that many matching requests through first (page 2 of a list: skip 1); `hold` keeps
 *   the requests it takes waiting until `release` (a page that has not come yet, for as long as a test needs)
 */

export class FaultTable {
  /** @type {{id: number, test: Function, spec: FaultSpec, remaining: number, skip: number}[]} */
  #faults = [];
  #nextId = 1;
  /** The gates of held faults by id; they outlive the fault's last use, until released. */
  #gates = new Map();

  /** @param {FaultSpec} spec @returns {{id: number}} */
  add(spec) {
    if (!spec || typeof spec !== 'object') throw controlError('injectFault needs an object');
    const { status, delayMs = 0, hold = false, drop = false, times = 1, sticky = false, skip = 0 } = spec;
    if (status !== undefined && !(Number.isInteger(status) && status >= 100 && status <= 599)) {
      throw controlError('status must be an HTTP status code');
    }
    if (!(Number.isFinite(delayMs) && delayMs >= 0)) throw controlError('delayMs must be a non-negative number');
    if (typeof hold !== 'boolean') throw controlError('hold must be a boolean');
    if (status === undefined && !drop && delayMs === 0 && !hold) throw controlError('a fault needs status, drop, delayMs or hold');
    if (!sticky && !(Number.isInteger(times) && times >= 1)) throw controlError('times must be a positive integer');
    if (!(Number.isInteger(skip) && skip >= 0)) throw controlError('skip must be a non-negative integer');
    // The reply body is the fault's own; the pattern's body field is about the request.
    const test = compileMatch({ method: spec.method, path: spec.path, query: spec.query, headers: spec.requestHeaders });
    const id = this.#nextId++;
    const fault = { id, test, spec: { ...spec, id, delayMs, hold, drop }, remaining: sticky ? Infinity : times, skip };
    this.#faults.push(fault);
    if (hold) {
      let open;
      const released = new Promise((resolve) => (open = resolve));
      this.#gates.set(id, { released, open });
    }
    return { id: fault.id };
  }

  /** Takes one use of the first fault that matches the logged request and skips no more requests, or null. */
  take(entry) {
    const fault = this.#faults.find((f) => {
      if (!f.test(entry)) return false;
      if (f.skip === 0) return true;
      f.skip -= 1;
      return false;
    });
    if (!fault) return null;
    fault.remaining -= 1;
    if (fault.remaining <= 0) this.#faults = this.#faults.filter((f) => f !== fault);
    return fault.spec;
  }

  /** Resolves once the held fault `id` is released (at once for an unknown one). */
  released(id) {
    return this.#gates.get(id)?.released ?? Promise.resolve();
  }

  /** Lets the requests held by the fault go on as the fault says, and holds no more. */
  release({ id } = {}) {
    const gate = this.#gates.get(id);
    if (!gate) throw controlError(`no held fault ${JSON.stringify(id)}`, 404);
    this.#gates.delete(id);
    this.#faults = this.#faults.filter((f) => f.id !== id);
    gate.open();
    return {};
  }

  list() {
    return this.#faults.map(({ id, spec, remaining, skip }) => ({ id, ...spec, skip, remaining: remaining === Infinity ? null : remaining }));
  }

  /** @param {{id?: number}} [options] removes one fault, or all of them, letting their held requests go on */
  clear({ id } = {}) {
    this.#faults = id === undefined ? [] : this.#faults.filter((f) => f.id !== id);
    for (const [gateId, gate] of this.#gates) {
      if (id !== undefined && gateId !== id) continue;
      this.#gates.delete(gateId);
      gate.open();
    }
  }
}

/**
 * The reply an injected status produces; without a body of its own, a Helix path answers in Helix's error shape
 * (a 503 is {"error":"Service Unavailable","status":503,"message":""}).
 * @param {FaultSpec} spec @param {string} path @returns {import('./http-io.mjs').Reply}
 */
export function faultReply(spec, path) {
  const { status, headers } = spec;
  const body = spec.body === undefined && path.startsWith('/helix/') && status >= 400 ? helixError(status, '').body : spec.body;
  if (body === undefined || body === null) return { status, headers };
  if (typeof body === 'string') return { status, text: body, headers };
  return { status, json: body, headers };
}
