import { controlError } from './http-io.mjs';

/**
 * The clock the identity service reads for token lifetimes, validations and device codes: real time, which a test may
 * move on (`advance`) so that an hour passes for the tokens without waiting for it.
 */
export class ServiceClock {
  #offsetMs = 0;

  now() {
    return Date.now() + this.#offsetMs;
  }

  /** @param {{seconds: number}} args @returns {{offsetSeconds: number}} */
  advance({ seconds } = {}) {
    if (!(Number.isFinite(seconds) && seconds > 0)) throw controlError('seconds must be a positive number');
    this.#offsetMs += seconds * 1000;
    return { offsetSeconds: this.#offsetMs / 1000 };
  }

  reset() {
    this.#offsetMs = 0;
  }
}
