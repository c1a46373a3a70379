/**
 * Timers owned by one server instance, so that close() can cancel every one of them
 * and leave no handle keeping the process alive.
 */
export class TimerSet {
  #handles = new Set();

  /** @param {() => void} fn @param {number} ms @returns {NodeJS.Timeout} */
  setTimeout(fn, ms) {
    const handle = setTimeout(() => {
      this.#handles.delete(handle);
      fn();
    }, ms);
    this.#handles.add(handle);
    return handle;
  }

  /** @param {NodeJS.Timeout | null | undefined} handle */
  clear(handle) {
    if (!handle) return;
    clearTimeout(handle);
    this.#handles.delete(handle);
  }

  /** Resolves after ms unless the set is cleared first, in which case it never settles. */
  delay(ms) {
    return new Promise((resolve) => this.setTimeout(resolve, ms));
  }

  clearAll() {
    for (const handle of this.#handles) clearTimeout(handle);
    this.#handles.clear();
  }
}
