import type { AuthState, ConnectingState, DeviceCodeState } from './authTypes';
import { SIGNED_OUT } from './authTypes';
import type { RetryStatus } from './backoffRetry';
import { DeviceCodeFlow } from './deviceCodeFlow';
import type { SignInFailure } from './signInFailure';
import { signInFailureText } from './signInFailure';
import { announceSessionEnded } from './sessionEvents';
import { ACCESS_TOKEN_KEY, REFRESH_TOKEN_KEY, TokenStore } from './tokenStore';
import { TokenRenewal } from './tokenRenewal';
import { firstUser } from './tokenReplies';
import { TwitchRequestError, helixJson } from '../twitch/helix';
import type { TokenRenewer } from '../twitch/helix';
import { TwitchUnreachableError, revokeToken, validateAccessToken } from '../twitch/identity';

/** Twitch asks apps that sign users in to validate the token this often while it is in use. */
export const SESSION_CHECK_INTERVAL_MS = 60 * 60_000;

/** Where the session shows its state; the provider backs this with React state. */
export interface SessionView {
  setAuthState(state: AuthState): void;
  setDeviceCodeState(state: DeviceCodeState | null): void;
  /** Why the last sign-in failed, as one line for the sign-in screen; null at the next attempt. */
  setSignInProblem(text: string | null): void;
  /** Set while a start with stored tokens waits for Twitch to answer; null once it has or the user gave up. */
  setConnectingState(state: ConnectingState | null): void;
}

/** How a check of a token ended; `unanswered` is Twitch giving no answer at all. */
type TokenCheck = 'valid' | 'rejected' | 'unanswered' | 'failed';

/**
 * The Twitch session: the start-up check (with the move of old tokens out of Web Storage), the hourly validation,
 * sign-in through the device-code flow, sign-out, and renewal of the access token for the Helix client.
 */
export class Session implements TokenRenewer {
  private readonly view: SessionView;
  private auth: AuthState = SIGNED_OUT;
  private connecting: ConnectingState | null = null;
  private sessionCheck: ReturnType<typeof setInterval> | null = null;

  private readonly renewal = new TokenRenewal({
    renewed: (accessToken, signal) => this.renewed(accessToken, signal),
    refused: () => this.refused(),
    settled: () => this.auth.isAuthenticated,
    retryStatus: (status) => this.retryStatus(status),
  });

  private readonly deviceFlow: DeviceCodeFlow;

  constructor(view: SessionView) {
    this.view = view;
    this.deviceFlow = new DeviceCodeFlow({
      showCode: (state) => view.setDeviceCodeState(state),
      granted: (accessToken, refreshToken) => this.granted(accessToken, refreshToken),
      failed: (failure) => this.signInFailed(failure),
    });
  }

  /** Runs once when the page starts: moves old tokens, then validates (and if need be refreshes) the stored one. */
  async startupCheck(): Promise<void> {
    const moved = await TokenStore.migrateFromWebStorage();
    const accessToken = moved[ACCESS_TOKEN_KEY] ?? (await TokenStore.get(ACCESS_TOKEN_KEY));
    this.renewal.setRefreshToken(moved[REFRESH_TOKEN_KEY] ?? (await TokenStore.get(REFRESH_TOKEN_KEY)));
    // A refresh token stored alone is what a start without network leaves behind (the access token is dropped when
    // its check gets no answer); it still renews the session.
    if (accessToken) {
      const check = await this.validateToken(accessToken);
      if (check === 'valid') return;
      // Twitch said nothing about the tokens: the start is waiting for it, not signed out.
      if (check === 'unanswered' && this.renewal.hasRefreshToken) this.showConnecting({ nextAttemptAt: null });
    }
    if (!this.renewal.hasRefreshToken) return;
    console.log('Access token expired, attempting refresh...');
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
        if (!(await validateAccessToken(token, signal))) return 'rejected';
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
      this.setAuth({ isAuthenticated: true, accessToken: token, user });
      return 'valid';
    } catch (error) {
      if (signal?.aborted) return 'failed';
      console.error('Auth error:', error);
      await TokenStore.remove(ACCESS_TOKEN_KEY);
      announceSessionEnded('token-dropped');
      this.setAuth(SIGNED_OUT);
      return error instanceof TwitchUnreachableError ? 'unanswered' : 'failed';
    }
  }

  /**
   * Called by the Helix client when `rejected` got a 401 while signed in: yields the token to retry with, renewing
   * it first unless another request already did.
   */
  async renew(rejected: string): Promise<string | null> {
    if (!this.auth.isAuthenticated) return null;
    if (this.auth.accessToken !== rejected) return this.auth.accessToken;
    // Twitch no longer takes the token and nothing can renew it: staying signed in would leave every request
    // failing behind a view that looks alive, so the user is asked to sign in again.
    if (!this.renewal.hasRefreshToken) {
      await this.refused();
      return null;
    }
    const outcome = await this.renewal.refreshOnce();
    return outcome.kind === 'renewed' ? outcome.accessToken : null;
  }

  /** Signed in, the session goes on with the new token; signed out, the new token is validated first. */
  private async renewed(accessToken: string, signal: AbortSignal): Promise<void> {
    if (this.auth.isAuthenticated) this.setAuth({ ...this.auth, accessToken });
    else await this.validateToken(accessToken, signal);
  }

  /** Twitch refused the tokens: nothing stored can sign in any more. */
  private async refused(): Promise<void> {
    this.renewal.setRefreshToken(null);
    this.showConnecting(null);
    await this.forgetTokens();
    if (this.auth.isAuthenticated) {
      announceSessionEnded('token-dropped');
      this.setAuth(SIGNED_OUT);
    }
  }

  /** The hourly validation of the token in use; a 401 renews it as a rejected request would. */
  private async checkSession(): Promise<void> {
    const token = this.auth.accessToken;
    if (!token) return;
    try {
      if (await validateAccessToken(token)) return;
    } catch (error) {
      // A failure on the way says nothing about the token: the next request or check tries again.
      if (this.auth.isAuthenticated) console.warn('Session check failed:', error);
      return;
    }
    await this.renew(token);
  }

  /** While the kept refresh token is retried, the page shows that it is connecting, with the next attempt's time. */
  private retryStatus(status: RetryStatus): void {
    if (status.kind === 'stopped') this.showConnecting(null);
    else this.showConnecting({ nextAttemptAt: status.kind === 'waiting' ? status.nextAttemptAt : null });
  }

  private showConnecting(state: ConnectingState | null): void {
    const current = this.connecting;
    if (state === null || current === null ? state === current : state.nextAttemptAt === current.nextAttemptAt) return;
    this.connecting = state;
    this.view.setConnectingState(state);
  }

  private setAuth(state: AuthState): void {
    this.auth = state;
    this.view.setAuthState(state);
    if (state.isAuthenticated && this.sessionCheck === null) {
      this.renewal.stopRetrying();
      this.sessionCheck = setInterval(() => void this.checkSession(), SESSION_CHECK_INTERVAL_MS);
    } else if (!state.isAuthenticated && this.sessionCheck !== null) {
      clearInterval(this.sessionCheck);
      this.sessionCheck = null;
    }
  }

  login(): void {
    console.log('Login clicked - starting Device Code Flow');
    // The user chose a fresh sign-in: the kept refresh token is no longer worth retrying.
    this.renewal.reset();
    this.showConnecting(null);
    this.view.setSignInProblem(null);
    this.deviceFlow.start();
  }

  /**
   * The way out of a start that waits for Twitch: the stored tokens are dropped, so that nothing signs in behind the
   * user's back, and the sign-in screen shows.
   */
  async signInAgain(): Promise<void> {
    this.renewal.reset();
    this.renewal.setRefreshToken(null);
    this.showConnecting(null);
    await this.forgetTokens();
  }

  private async granted(accessToken: string, refreshToken: string | null): Promise<void> {
    if (refreshToken) {
      this.renewal.setRefreshToken(refreshToken);
      await TokenStore.set(REFRESH_TOKEN_KEY, refreshToken);
    }
    const check = await this.validateToken(accessToken);
    if (check !== 'valid') this.signInFailed({ kind: check === 'unanswered' ? 'unreachable' : 'account-not-loaded' });
  }

  private signInFailed(failure: SignInFailure): void {
    this.view.setSignInProblem(signInFailureText(failure));
  }

  cancelDeviceCodeFlow(): void {
    this.deviceFlow.cancel();
  }

  /** Revokes the access token at Twitch without waiting for it, then forgets both tokens and signs out. */
  async logout(): Promise<void> {
    const accessToken = this.auth.accessToken;
    this.renewal.reset();
    this.renewal.setRefreshToken(null);
    this.showConnecting(null);
    if (accessToken) void revokeToken(accessToken);
    await this.forgetTokens();
    announceSessionEnded('signed-out');
    this.setAuth(SIGNED_OUT);
  }

  /** Stops the session's timers and flows; work still on its way no longer changes the session. */
  dispose(): void {
    this.deviceFlow.cancel();
    this.renewal.reset();
    if (this.sessionCheck !== null) clearInterval(this.sessionCheck);
    this.sessionCheck = null;
  }

  private async forgetTokens(): Promise<void> {
    await TokenStore.remove(ACCESS_TOKEN_KEY);
    await TokenStore.remove(REFRESH_TOKEN_KEY);
  }
}
