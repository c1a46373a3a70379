import type { RetryStatus } from './backoffRetry';
import { DeviceCodeFlow, NEEDED_SCOPES } from './deviceCodeFlow';
import type { SignInFailure } from './signInFailure';
import { signInFailureText } from './signInFailure';
import { announceSessionEnded } from './sessionEvents';
import type { SessionEnd } from './sessionEvents';
import type { SessionEvent, SessionState } from './sessionState';
import { INITIAL_SESSION_STATE, reduceSession } from './sessionState';
import { SignOutMarker } from './signOutMarker';
import { ACCESS_TOKEN_KEY, REFRESH_TOKEN_KEY, TokenStore } from './tokenStore';
import { TokenRenewal } from './tokenRenewal';
import { firstUser } from './tokenReplies';
import { TwitchRequestError, helixJson } from '../twitch/helix';
import type { TokenRenewer } from '../twitch/helix';
import { TwitchUnreachableError, revokeToken, validateAccessToken } from '../twitch/identity';

/** Twitch asks apps that sign users in to validate the token this often while it is in use. */
export const SESSION_CHECK_INTERVAL_MS = 60 * 60_000;

/**
 * How long a sign-out waits for the secret store to remove both tokens: longer than the host gives an unlock prompt
 * on screen, so that the host's own answer normally comes first.
 */
export const TOKEN_REMOVAL_LIMIT_MS = 150_000;

/** Resolves with `work`'s result, or with false once `ms` have passed without one. */
function withinLimit(work: Promise<boolean>, ms: number): Promise<boolean> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<boolean>((resolve) => (timer = setTimeout(() => resolve(false), ms)));
  return Promise.race([work, limit]).finally(() => clearTimeout(timer));
}

/**
 * How a check of a token ended; `unanswered` is Twitch giving no answer at all, `scopes-missing` a token granted
 * without a permission the page needs, which has signed out.
 */
type TokenCheck = 'valid' | 'rejected' | 'unanswered' | 'failed' | 'scopes-missing';

/** Whether Twitch granted the token fewer permissions than the page needs; an unreadable list is given the benefit. */
function lacksNeededScope(scopes: readonly string[] | null): boolean {
  return scopes !== null && NEEDED_SCOPES.some((scope) => !scopes.includes(scope));
}

/**
 * The Twitch session: the start-up check (with the move of old tokens out of Web Storage), the hourly validation,
 * sign-in through the device-code flow, sign-out, and renewal of the access token for the Helix client.
 */
export class Session implements TokenRenewer {
  private current: SessionState = INITIAL_SESSION_STATE;
  private readonly listeners = new Set<() => void>();
  private sessionCheck: ReturnType<typeof setInterval> | null = null;

  private readonly renewal = new TokenRenewal({
    renewed: (accessToken, signal) => this.renewed(accessToken, signal),
    refused: () => this.refused(),
    settled: () => this.signedIn,
    retryStatus: (status) => this.retryStatus(status),
  });

  private readonly deviceFlow = new DeviceCodeFlow({
    showCode: (code) => this.dispatch(code ? { type: 'code-shown', code } : { type: 'code-ended' }),
    granted: (accessToken, refreshToken) => this.granted(accessToken, refreshToken),
    failed: (failure) => this.signInFailed(failure),
  });

  get state(): SessionState {
    return this.current;
  }

  /** Calls `listener` after every change of `state`; returns the function that stops it. */
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  private get signedIn(): boolean {
    return this.current.phase === 'signed-in';
  }

  private get accessToken(): string | null {
    return this.current.phase === 'signed-in' ? this.current.accessToken : null;
  }

  /** Every change of the session's state goes through here; the hourly check runs exactly while signed in. */
  private dispatch(event: SessionEvent): void {
    const next = reduceSession(this.current, event);
    if (next === this.current) return;
    this.current = next;
    if (this.signedIn && this.sessionCheck === null) {
      this.renewal.stopRetrying();
      this.sessionCheck = setInterval(() => void this.checkSession(), SESSION_CHECK_INTERVAL_MS);
    } else if (!this.signedIn && this.sessionCheck !== null) {
      clearInterval(this.sessionCheck);
      this.sessionCheck = null;
    }
    for (const listener of this.listeners) listener();
  }

  /** Runs once when the page starts: moves old tokens, then validates (and if need be refreshes) the stored one. */
  async startupCheck(): Promise<void> {
    try {
      await this.checkStoredTokens();
    } finally {
      this.dispatch({ type: 'check-ended' });
    }
  }

  private async checkStoredTokens(): Promise<void> {
    // A sign-out that could not remove the tokens asked that nothing sign in with them: they are removed now
    // instead, and the start stays signed out whatever the store answers.
    if (SignOutMarker.isSet()) {
      await this.removeStoredTokens();
      return;
    }
    const moved = await TokenStore.migrateFromWebStorage();
    const accessToken = moved[ACCESS_TOKEN_KEY] ?? (await TokenStore.get(ACCESS_TOKEN_KEY));
    this.renewal.setRefreshToken(moved[REFRESH_TOKEN_KEY] ?? (await TokenStore.get(REFRESH_TOKEN_KEY)));
    // A refresh token stored alone is what a start without network leaves behind (the access token is dropped when
    // its check gets no answer); it still renews the session.
    if (accessToken) {
      const check = await this.validateToken(accessToken);
      if (check === 'valid') return;
      // Twitch said nothing about the tokens: the start is waiting for it, not signed out.
      if (check === 'unanswered' && this.renewal.hasRefreshToken) this.dispatch({ type: 'connecting', nextAttemptAt: null });
    }
    if (!this.renewal.hasRefreshToken) return;
    await this.renewal.refreshOrRetry();
  }

  /**
   * Opens the session with the token if Twitch's validation accepts it; the profile comes from `/helix/users`.
   * A 401 leaves everything as it was; any other failure drops the access token. Once `signal` has aborted (the
   * user signed in afresh or out meanwhile) the outcome changes nothing.
   */
  private async validateToken(token: string, signal?: AbortSignal): Promise<TokenCheck> {
    try {
      let reply: unknown;
      try {
        const validation = await validateAccessToken(token, signal);
        if (!validation.valid) return 'rejected';
        if (lacksNeededScope(validation.scopes)) {
          if (signal?.aborted) return 'failed';
          await this.tearDown('token-dropped', { kind: 'scopes-missing' });
          return 'scopes-missing';
        }
        reply = await helixJson('/helix/users', token, { renew: false, signal });
      } catch (error) {
        if (error instanceof TwitchRequestError) {
          if (error.status === 401) return 'rejected';
          throw new Error('Failed to fetch user info', { cause: error });
        }
        throw error;
      }
      const user = firstUser(reply);
      if (signal?.aborted) return 'failed';
      await TokenStore.set(ACCESS_TOKEN_KEY, token);
      this.dispatch({ type: 'signed-in', accessToken: token, user });
      return 'valid';
    } catch (error) {
      if (signal?.aborted) return 'failed';
      console.error('Auth error:', error);
      await TokenStore.remove(ACCESS_TOKEN_KEY);
      announceSessionEnded('token-dropped');
      this.dispatch({ type: 'signed-out' });
      return error instanceof TwitchUnreachableError ? 'unanswered' : 'failed';
    }
  }

  /**
   * Called by the Helix client when `rejected` got a 401 while signed in: yields the token to retry with, renewing
   * it first unless another request already did.
   */
  async renew(rejected: string): Promise<string | null> {
    const current = this.accessToken;
    if (current === null) return null;
    if (current !== rejected) return current;
    // Twitch no longer takes the token and nothing can renew it: staying signed in would leave every request
    // failing behind a view that looks alive, so the user is asked to sign in again.
    if (!this.renewal.hasRefreshToken) {
      await this.refused();
      return null;
    }
    const outcome = await this.renewal.refreshOnce();
    return outcome.kind === 'renewed' ? outcome.accessToken : null;
  }

  /**
   * Signed in, the session goes on with the new token, which is stored here; signed out, the new token is
   * validated first, which stores it once Twitch takes it.
   */
  private async renewed(accessToken: string, signal: AbortSignal): Promise<void> {
    if (!this.signedIn) {
      await this.validateToken(accessToken, signal);
      return;
    }
    await TokenStore.set(ACCESS_TOKEN_KEY, accessToken);
    // A sign-out while the store was writing has removed the tokens: the session it ended stays ended.
    if (!signal.aborted) this.dispatch({ type: 'token-renewed', accessToken });
  }

  /** Twitch refused the tokens: nothing stored can sign in any more. */
  private refused(): Promise<void> {
    return this.tearDown('token-dropped');
  }

  /** The hourly validation of the token in use; a 401 renews it as a rejected request would. */
  private async checkSession(): Promise<void> {
    const token = this.accessToken;
    if (!token) return;
    try {
      const validation = await validateAccessToken(token);
      if (validation.valid) {
        if (lacksNeededScope(validation.scopes)) await this.tearDown('token-dropped', { kind: 'scopes-missing' });
        return;
      }
    } catch (error) {
      // A failure on the way says nothing about the token: the next request or check tries again.
      if (this.signedIn) console.warn('Session check failed:', error);
      return;
    }
    await this.renew(token);
  }

  /** While the kept refresh token is retried, the page shows that it is connecting, with the next attempt's time. */
  private retryStatus(status: RetryStatus): void {
    if (status.kind === 'stopped') this.dispatch({ type: 'connecting-ended' });
    else this.dispatch({ type: 'connecting', nextAttemptAt: status.kind === 'waiting' ? status.nextAttemptAt : null });
  }

  login(): void {
    // The user chose a fresh sign-in: the kept refresh token is no longer worth retrying.
    this.renewal.reset();
    this.dispatch({ type: 'sign-in-started' });
    this.deviceFlow.start();
  }

  /**
   * The way out of a start that waits for Twitch: the stored tokens are dropped, so that nothing signs in behind the
   * user's back, and the sign-in screen shows.
   */
  signInAgain(): Promise<void> {
    return this.tearDown('signed-out');
  }

  private async granted(accessToken: string, refreshToken: string | null): Promise<void> {
    // What an unfinished sign-out left in the store goes before the new tokens come.
    if (SignOutMarker.isSet()) await this.removeStoredTokens();
    if (refreshToken) {
      this.renewal.setRefreshToken(refreshToken);
      await TokenStore.set(REFRESH_TOKEN_KEY, refreshToken);
    }
    const check = await this.validateToken(accessToken);
    // A token without the permissions has said why already.
    if (check !== 'valid' && check !== 'scopes-missing') this.signInFailed({ kind: check === 'unanswered' ? 'unreachable' : 'account-not-loaded' });
  }

  private signInFailed(failure: SignInFailure): void {
    this.dispatch({ type: 'sign-in-failed', problem: signInFailureText(failure) });
  }

  cancelDeviceCodeFlow(): void {
    this.deviceFlow.cancel();
  }

  /** Revokes both tokens at Twitch without waiting for it, then forgets both tokens and signs out. */
  async logout(): Promise<void> {
    for (const token of [this.accessToken, this.renewal.currentRefreshToken]) if (token) void revokeToken(token);
    await this.tearDown('signed-out');
  }

  /** Stops the session's timers and flows; work still on its way no longer changes the session. */
  dispose(): void {
    this.deviceFlow.cancel();
    this.renewal.reset();
    if (this.sessionCheck !== null) clearInterval(this.sessionCheck);
    this.sessionCheck = null;
  }

  /**
   * The one teardown of a session or of a start still trying its stored tokens: renewal and retries end, both
   * tokens are removed from the store, an open session ends with `end` announced, and the sign-in screen tells
   * `why` if given, or that the store kept the tokens.
   */
  private async tearDown(end: SessionEnd, why?: SignInFailure): Promise<void> {
    this.renewal.reset();
    this.renewal.setRefreshToken(null);
    this.dispatch({ type: 'connecting-ended' });
    const removed = await this.removeStoredTokens();
    if (this.signedIn) {
      announceSessionEnded(end);
      this.dispatch({ type: 'signed-out' });
    }
    const problem = removed ? why : { kind: 'keyring-refused' as const };
    if (problem) this.signInFailed(problem);
  }

  /**
   * Removes both tokens from the store, waiting a bounded time; yields whether both are gone. Until they are, the
   * sign-out marker stays, so that no later start signs in with what the store kept.
   */
  private async removeStoredTokens(): Promise<boolean> {
    SignOutMarker.set();
    const removals = (async () => {
      const access = await TokenStore.remove(ACCESS_TOKEN_KEY);
      const refresh = await TokenStore.remove(REFRESH_TOKEN_KEY);
      return access && refresh;
    })();
    const removed = await withinLimit(removals, TOKEN_REMOVAL_LIMIT_MS);
    if (removed) SignOutMarker.clear();
    return removed;
  }
}
