// The unit tests run beside the whole suite (browsers, the host, builds) on one machine: awaited conditions get
// room to come true under that load instead of failing on a slow import or render.
export const AWAIT_TIMEOUT_MS = 10_000;
/** Options for `vi.waitFor`, whose own default is a single second. */
export const AWAITED = { timeout: AWAIT_TIMEOUT_MS };
