export const FIRST_RETRY_DELAY_MS = 10_000;
export const MAX_RETRY_DELAY_MS = 5 * 60_000;

/** Where a retry stands: stopped, waiting for the next attempt (at a clock time, ms since the epoch), or trying. */
export type RetryStatus = { kind: 'stopped' } | { kind: 'waiting'; nextAttemptAt: number } | { kind: 'attempting' };

/**
 * Repeats an attempt until it reports that it is finished: first after 10 s, then at twice the previous wait up to
 * 5 min, and at once whenever the page comes back online (the network is the likely reason it failed).
 */
export class BackoffRetry {
  private readonly attempt: () => Promise<boolean>;
  private readonly report: (status: RetryStatus) => void;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private delayMs = FIRST_RETRY_DELAY_MS;
  private runningAttempt = false;
  private active = false;
  private readonly onOnline = () => void this.runAttempt();

  /** `attempt` yields true when there is nothing left to retry; `report` hears every change of status. */
  constructor(attempt: () => Promise<boolean>, report: (status: RetryStatus) => void = () => {}) {
    this.attempt = attempt;
    this.report = report;
  }

  get isActive(): boolean {
    return this.active;
  }

  start(): void {
    if (this.active) return;
    this.active = true;
    this.delayMs = FIRST_RETRY_DELAY_MS;
    window.addEventListener('online', this.onOnline);
    this.schedule();
  }

  stop(): void {
    if (!this.active) return;
    this.active = false;
    window.removeEventListener('online', this.onOnline);
    this.clearTimer();
    this.report({ kind: 'stopped' });
  }

  private schedule(): void {
    this.clearTimer();
    this.timer = setTimeout(() => void this.runAttempt(), this.delayMs);
    this.report({ kind: 'waiting', nextAttemptAt: Date.now() + this.delayMs });
  }

  private clearTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private async runAttempt(): Promise<void> {
    // An `online` event during an attempt adds nothing: the attempt already on its way is the retry.
    if (!this.active || this.runningAttempt) return;
    this.runningAttempt = true;
    this.clearTimer();
    this.report({ kind: 'attempting' });
    let finished: boolean;
    try {
      finished = await this.attempt();
    } finally {
      this.runningAttempt = false;
    }
    if (!this.active) return;
    if (finished) {
      this.stop();
      return;
    }
    this.delayMs = Math.min(this.delayMs * 2, MAX_RETRY_DELAY_MS);
    this.schedule();
  }
}
