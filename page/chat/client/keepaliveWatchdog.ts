/** Slack beyond the keepalive timeout for a frame that is merely late, e.g. behind a busy main thread. */
const SILENCE_MARGIN_MS = 5000;

/**
 * Calls `onSilent` once a socket has been quiet for longer than its keepalive timeout: EventSub sends a keepalive
 * whenever nothing else went out, so a silent socket is dead, however open it looks.
 */
export class KeepaliveWatchdog {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private limitMs: number;

  constructor(
    limitMs: number,
    private readonly onSilent: () => void,
  ) {
    this.limitMs = limitMs;
    this.arm();
  }

  /** Any frame proves the socket alive. */
  feed(): void {
    if (this.timer !== null) this.arm();
  }

  /** The limit a welcome names, counted from now. */
  setLimit(limitMs: number): void {
    this.limitMs = limitMs;
    this.arm();
  }

  stop(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private arm(): void {
    this.stop();
    this.timer = setTimeout(() => {
      this.timer = null;
      this.onSilent();
    }, this.limitMs + SILENCE_MARGIN_MS);
  }
}
