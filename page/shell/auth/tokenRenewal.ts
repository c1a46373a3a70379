import { BackoffRetry } from './backoffRetry';
import type { RetryStatus } from './backoffRetry';
import { postIdentityForm } from '../twitch/identity';
import { REFRESH_TOKEN_KEY, TokenStore } from './tokenStore';
import { readTokens } from './tokenReplies';

/**
 * How a refresh ended: new tokens; refused by Twitch (the refresh token is dead and both are gone); or failed on the
 * way (no answer, a server error, an unreadable reply, or abandoned), which keeps the tokens for another try.
 */
export type RenewalOutcome = { kind: 'renewed'; accessToken: string } | { kind: 'refused' } | { kind: 'failed' };

const FAILED: RenewalOutcome = { kind: 'failed' };
const REFUSED: RenewalOutcome = { kind: 'refused' };

export interface TokenRenewalHooks {
  /** The new refresh token is stored; the session goes on with the access token, unless `signal` has aborted since. */
  renewed(accessToken: string, signal: AbortSignal): Promise<void>;
  /** Twitch refused the refresh token: nothing stored can sign in any more. */
  refused(): Promise<void>;
  /** Whether nothing is left to retry (the session is open). */
  settled(): boolean;
  /** The retry of a refresh that failed on the way has changed its status. */
  retryStatus(status: RetryStatus): void;
}

/** A 4xx is Twitch refusing the refresh token, except 429, which only asks to come back later. */
function isRefusal(status: number): boolean {
  return status >= 400 && status < 500 && status !== 429;
}

/**
 * Trades the refresh token for new tokens, one exchange at a time (refresh tokens are single-use, so everyone who
 * needs one shares it), and retries one that failed on the way. All of it runs under one `AbortController`, which a
 * sign-in or a sign-out aborts: the exchange on its way is withdrawn and can no longer bring the old session back.
 */
export class TokenRenewal {
  /** Kept here too, so that renewal works for the running page when the secret store cannot be reached. */
  private refreshToken: string | null = null;
  private refreshing: Promise<RenewalOutcome> | null = null;
  private controller = new AbortController();
  private readonly retry: BackoffRetry;

  constructor(private readonly hooks: TokenRenewalHooks) {
    this.retry = new BackoffRetry(
      () => this.retryOnce(),
      (status) => hooks.retryStatus(status),
    );
  }

  get hasRefreshToken(): boolean {
    return this.refreshToken !== null;
  }

  /** The refresh token in use, for its revocation at sign-out. */
  get currentRefreshToken(): string | null {
    return this.refreshToken;
  }

  setRefreshToken(token: string | null): void {
    this.refreshToken = token;
  }

  /** Ends the renewal on its way and any retry; the next one starts afresh. */
  reset(): void {
    this.controller.abort();
    this.controller = new AbortController();
    this.refreshing = null;
    this.retry.stop();
  }

  stopRetrying(): void {
    this.retry.stop();
  }

  /** One exchange at a time; callers that come while one is on its way get its outcome. */
  refreshOnce(): Promise<RenewalOutcome> {
    if (this.refreshing) return this.refreshing;
    const running = this.refresh(this.controller.signal).finally(() => {
      if (this.refreshing === running) this.refreshing = null;
    });
    this.refreshing = running;
    return running;
  }

  /** A refresh that is retried until it is refused or the session opens, unless it was aborted meanwhile. */
  async refreshOrRetry(): Promise<void> {
    const { signal } = this.controller;
    const outcome = await this.refreshOnce();
    if (outcome.kind !== 'refused' && !this.hooks.settled() && !signal.aborted) this.retry.start();
  }

  /** One retry; yields true when there is nothing left to retry. */
  private async retryOnce(): Promise<boolean> {
    if (this.hooks.settled() || !this.refreshToken) return true;
    const outcome = await this.refreshOnce();
    return outcome.kind === 'refused' || this.hooks.settled();
  }

  private async refresh(signal: AbortSignal): Promise<RenewalOutcome> {
    const refreshToken = this.refreshToken;
    if (!refreshToken) return REFUSED;
    let accessToken: string;
    try {
      const response = await postIdentityForm(
        '/oauth2/token',
        { grant_type: 'refresh_token', refresh_token: refreshToken },
        signal,
      );
      if (signal.aborted) return FAILED;
      if (!response.ok) {
        console.error('Failed to refresh token');
        if (!isRefusal(response.status)) return FAILED;
        this.refreshToken = null;
        await this.hooks.refused();
        return REFUSED;
      }
      const tokens = readTokens(await response.json());
      if (!tokens) throw new Error('The refresh reply holds no access token');
      if (signal.aborted) return FAILED;
      accessToken = tokens.accessToken;
      // The old refresh token is spent: a page that stops now must still find the live one. The access token is
      // stored by the session once it goes on with it.
      if (tokens.refreshToken) {
        this.refreshToken = tokens.refreshToken;
        await TokenStore.set(REFRESH_TOKEN_KEY, tokens.refreshToken);
      }
    } catch (error) {
      if (signal.aborted) return FAILED;
      console.error('Token refresh error:', error);
      return FAILED;
    }
    if (signal.aborted) return FAILED;
    await this.hooks.renewed(accessToken, signal);
    return { kind: 'renewed', accessToken };
  }
}
