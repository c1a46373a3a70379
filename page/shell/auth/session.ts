import { resetEmoteCache } from '../../chat/emoteCache';
import type { AuthState, DeviceCodeState, TwitchUser } from './authTypes';
import { SIGNED_OUT } from './authTypes';
import { openInBrowser } from '../host/loadOpener';
import { ACCESS_TOKEN_KEY, REFRESH_TOKEN_KEY, TokenStore } from './tokenStore';
import { BackoffRetry } from './backoffRetry';
import { TwitchRequestError, helixJson } from '../twitch/helix';
import type { TokenRenewer } from '../twitch/helix';
import { postIdentityForm } from '../twitch/identity';

export const SCOPES = [
  'user:read:subscriptions',
  'user:read:follows',
  'user:read:chat',
  'user:write:chat',
  'user:read:emotes',
].join(' ');

const DEVICE_GRANT_TYPE = 'urn:ietf:params:oauth:grant-type:device_code';
const DEFAULT_POLL_INTERVAL_S = 5;
const SLOW_DOWN_EXTRA_MS = 5000;
/** Twitch asks apps that sign users in to check the token this often while it is in use. */
export const SESSION_CHECK_INTERVAL_MS = 60 * 60_000;

/** Where the session shows its state; the provider backs this with React state. */
export interface SessionView {
  setAuthState(state: AuthState): void;
  setDeviceCodeState(state: DeviceCodeState | null): void;
}

interface PollHandle {
  cancelled: boolean;
}

/**
 * How a refresh ended: new tokens; refused by Twitch (the refresh token is dead and both are gone); or failed on the
 * way (no answer, a server error, an unreadable reply), which keeps the tokens for another try.
 */
type RefreshOutcome = { kind: 'renewed'; accessToken: string } | { kind: 'refused' } | { kind: 'failed' };

type Json = Record<string, unknown>;

function isObject(value: unknown): value is Json {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function nonEmptyString(value: unknown): value is string {
  return typeof value === 'string' && value.length > 0;
}

function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

/** Builds the pending sign-in from Twitch's device authorization reply, read at `now`. */
export function toDeviceCodeState(reply: unknown, now: number): DeviceCodeState {
  if (
    !isObject(reply) ||
    !nonEmptyString(reply.device_code) ||
    !nonEmptyString(reply.user_code) ||
    !nonEmptyString(reply.verification_uri) ||
    typeof reply.expires_in !== 'number' ||
    !Number.isFinite(reply.expires_in)
  ) {
    throw new Error('Malformed device code reply');
  }
  const interval =
    typeof reply.interval === 'number' && Number.isFinite(reply.interval) && reply.interval > 0
      ? reply.interval
      : DEFAULT_POLL_INTERVAL_S;
  return {
    userCode: reply.user_code,
    verificationUri: reply.verification_uri,
    deviceCode: reply.device_code,
    expiresAt: now + reply.expires_in * 1000,
    interval,
  };
}

/** A 4xx is Twitch refusing the refresh token, except 429, which only asks to come back later. */
function isRefusal(status: number): boolean {
  return status >= 400 && status < 500 && status !== 429;
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

/** The user as Twitch sent it; the name and picture the header shows are made text, whatever came. */
function firstUser(reply: unknown): TwitchUser {
  const user = isObject(reply) && Array.isArray(reply.data) ? reply.data[0] : undefined;
  if (!isObject(user) || !nonEmptyString(user.id)) throw new Error('No user in the /helix/users reply');
  return {
    ...user,
    id: user.id,
    display_name: text(user.display_name) || text(user.login),
    profile_image_url: text(user.profile_image_url),
  };
}

/** The Twitch session: start-up check, device-code sign-in, sign-out and renewal of the access token. */
export class Session implements TokenRenewer {
  private readonly view: SessionView;
  private pollHandle: PollHandle | null = null;
  /** Bumped by every start and cancel, so a flow cancelled while the browser opens never starts polling. */
  private flowId = 0;
  private auth: AuthState = SIGNED_OUT;
  /** Kept here too, so that renewal works for the running page when the secret store cannot be reached. */
  private refreshToken: string | null = null;
  /** The refresh on its way: refresh tokens are single-use, so everyone who needs one shares it. */
  private refreshing: Promise<RefreshOutcome> | null = null;
  /** Bumped by sign-in and sign-out: a refresh that started before them must not bring the old session back. */
  private epoch = 0;
  private readonly refreshRetry = new BackoffRetry(() => this.retryRefresh());
  private sessionCheck: ReturnType<typeof setInterval> | null = null;

  constructor(view: SessionView) {
    this.view = view;
  }

  /** Runs once when the page starts: moves old tokens, then validates (and if need be refreshes) the stored one. */
  async startupCheck(): Promise<void> {
    const moved = await TokenStore.migrateFromWebStorage();
    const accessToken = moved[ACCESS_TOKEN_KEY] ?? (await TokenStore.get(ACCESS_TOKEN_KEY));
    this.refreshToken = moved[REFRESH_TOKEN_KEY] ?? (await TokenStore.get(REFRESH_TOKEN_KEY));
    // A refresh token stored alone is what a start without network leaves behind (the access token is dropped when
    // its check gets no answer); it still renews the session.
    if (accessToken && (await this.validateToken(accessToken))) return;
    if (!this.refreshToken) return;
    console.log('Access token expired, attempting refresh...');
    const epoch = this.epoch;
    const outcome = await this.refreshOnce();
    // Retried unless Twitch refused it, or the user has meanwhile started a sign-in of their own.
    if (outcome.kind !== 'refused' && !this.auth.isAuthenticated && epoch === this.epoch) this.refreshRetry.start();
  }

  /** Opens the session with the token if Twitch accepts it. A 401 leaves everything as it was. */
  async validateToken(token: string): Promise<boolean> {
    try {
      let reply: unknown;
      try {
        reply = await helixJson('/helix/users', token, { renew: false });
      } catch (error) {
        if (error instanceof TwitchRequestError) {
          if (error.status === 401) return false;
          throw new Error('Failed to fetch user info', { cause: error });
        }
        throw error;
      }
      const user = firstUser(reply);
      await TokenStore.set(ACCESS_TOKEN_KEY, token);
      this.setAuth({ isAuthenticated: true, accessToken: token, user });
      return true;
    } catch (error) {
      console.error('Auth error:', error);
      await TokenStore.remove(ACCESS_TOKEN_KEY);
      resetEmoteCache();
      this.setAuth(SIGNED_OUT);
      return false;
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
    if (!this.refreshToken) {
      await this.refused();
      return null;
    }
    const outcome = await this.refreshOnce();
    return outcome.kind === 'renewed' ? outcome.accessToken : null;
  }

  /** One refresh at a time; callers that come while one is on its way get its outcome. */
  private refreshOnce(): Promise<RefreshOutcome> {
    this.refreshing ??= this.refreshAccessToken().finally(() => {
      this.refreshing = null;
    });
    return this.refreshing;
  }

  /**
   * Trades the refresh token for new tokens. Signed in, the session goes on with the new access token; signed out,
   * the new token is validated first. Only a refusal by Twitch forgets the tokens.
   */
  private async refreshAccessToken(): Promise<RefreshOutcome> {
    const refreshToken = this.refreshToken;
    if (!refreshToken) return { kind: 'refused' };
    const epoch = this.epoch;
    let accessToken: string;
    try {
      const response = await postIdentityForm('/oauth2/token', {
        grant_type: 'refresh_token',
        refresh_token: refreshToken,
      });
      if (epoch !== this.epoch) return { kind: 'failed' };
      if (!response.ok) {
        console.error('Failed to refresh token');
        if (!isRefusal(response.status)) return { kind: 'failed' };
        await this.refused();
        return { kind: 'refused' };
      }
      const reply: unknown = await response.json();
      if (!isObject(reply) || !nonEmptyString(reply.access_token)) {
        throw new Error('The refresh reply holds no access token');
      }
      if (epoch !== this.epoch) return { kind: 'failed' };
      accessToken = reply.access_token;
      console.log('Token refreshed successfully');
      // The refresh token first: the old one is spent, and a page that stops now must still find a live one.
      if (nonEmptyString(reply.refresh_token)) {
        this.refreshToken = reply.refresh_token;
        await TokenStore.set(REFRESH_TOKEN_KEY, reply.refresh_token);
      }
      // A sign-out while the store was writing has removed the tokens: they stay removed.
      if (epoch !== this.epoch) return { kind: 'failed' };
      await TokenStore.set(ACCESS_TOKEN_KEY, accessToken);
    } catch (error) {
      console.error('Token refresh error:', error);
      return { kind: 'failed' };
    }
    if (epoch !== this.epoch) return { kind: 'failed' };
    if (this.auth.isAuthenticated) {
      this.setAuth({ ...this.auth, accessToken });
    } else {
      await this.validateToken(accessToken);
    }
    return { kind: 'renewed', accessToken };
  }

  /** One retry of a refresh that failed on the way; yields true when there is nothing left to retry. */
  private async retryRefresh(): Promise<boolean> {
    if (this.auth.isAuthenticated || !this.refreshToken) return true;
    const outcome = await this.refreshOnce();
    return outcome.kind === 'refused' || this.auth.isAuthenticated;
  }

  /** Twitch refused the refresh token: nothing stored can sign in any more. */
  private async refused(): Promise<void> {
    this.refreshToken = null;
    await this.forgetTokens();
    if (this.auth.isAuthenticated) {
      resetEmoteCache();
      this.setAuth(SIGNED_OUT);
    }
  }

  /** The hourly check of the token in use; a 401 renews it through the Helix client like any other request. */
  private async checkSession(): Promise<void> {
    const token = this.auth.accessToken;
    if (!token) return;
    try {
      await helixJson('/helix/users', token);
    } catch (error) {
      // A failure on the way says nothing about the token: the next request or check tries again.
      if (this.auth.isAuthenticated) console.warn('Session check failed:', error);
    }
  }

  private setAuth(state: AuthState): void {
    this.auth = state;
    this.view.setAuthState(state);
    if (state.isAuthenticated && this.sessionCheck === null) {
      this.refreshRetry.stop();
      this.sessionCheck = setInterval(() => void this.checkSession(), SESSION_CHECK_INTERVAL_MS);
    } else if (!state.isAuthenticated && this.sessionCheck !== null) {
      clearInterval(this.sessionCheck);
      this.sessionCheck = null;
    }
  }

  login(): void {
    console.log('Login clicked - starting Device Code Flow');
    // The user chose a fresh sign-in: the kept refresh token is no longer worth retrying.
    this.refreshRetry.stop();
    this.epoch++;
    void this.startDeviceCodeFlow();
  }

  async startDeviceCodeFlow(): Promise<void> {
    const flowId = ++this.flowId;
    let state: DeviceCodeState;
    try {
      const response = await postIdentityForm('/oauth2/device', { scopes: SCOPES });
      if (!response.ok) throw new Error(`Failed to get device code: ${await response.text()}`);
      const reply: unknown = await response.json();
      if (isObject(reply)) {
        const { device_code: _secret, ...shown } = reply;
        console.log('Device code response:', shown);
      } else {
        console.log('Device code response:', reply);
      }
      state = toDeviceCodeState(reply, Date.now());
      if (flowId !== this.flowId) return;
      this.view.setDeviceCodeState(state);
    } catch (error) {
      console.error('Device code flow error:', error);
      this.view.setDeviceCodeState(null);
      return;
    }
    try {
      await openInBrowser(state.verificationUri);
    } catch (error) {
      console.warn('Could not auto-open browser:', error);
    }
    if (flowId !== this.flowId) return;
    void this.pollForToken(state);
  }

  /** Asks Twitch for the token at the device flow's interval until it comes, the code ends, or the user cancels. */
  async pollForToken(state: DeviceCodeState): Promise<void> {
    // One loop polls at a time: a new one stops the one it replaces.
    if (this.pollHandle) this.pollHandle.cancelled = true;
    const handle: PollHandle = { cancelled: false };
    this.pollHandle = handle;
    const waitMs = state.interval * 1000;

    while (Date.now() < state.expiresAt && !handle.cancelled) {
      await sleep(waitMs);
      if (handle.cancelled) break;

      let ok: boolean;
      let reply: unknown;
      try {
        const response = await postIdentityForm('/oauth2/token', {
          device_code: state.deviceCode,
          grant_type: DEVICE_GRANT_TYPE,
        });
        ok = response.ok;
        reply = await response.json();
      } catch (error) {
        console.error('Polling error:', error);
        continue;
      }

      const fields = isObject(reply) ? reply : {};
      if (ok && nonEmptyString(fields.access_token)) {
        console.log('Got access token!');
        if (nonEmptyString(fields.refresh_token)) {
          this.refreshToken = fields.refresh_token;
          await TokenStore.set(REFRESH_TOKEN_KEY, fields.refresh_token);
        }
        this.endPoll(handle);
        await this.validateToken(fields.access_token);
        return;
      }

      const message = fields.message;
      if (message === 'slow_down') {
        await sleep(SLOW_DOWN_EXTRA_MS);
      } else if (message === 'expired_token') {
        console.log('Device code expired');
        break;
      } else if (message === 'access_denied') {
        console.log('User denied access');
        break;
      }
    }
    this.endPoll(handle);
  }

  // A cancelled loop has already been taken off the screen and may have been replaced by a newer flow.
  private endPoll(handle: PollHandle): void {
    if (handle.cancelled) return;
    this.view.setDeviceCodeState(null);
    if (this.pollHandle === handle) this.pollHandle = null;
  }

  cancelDeviceCodeFlow(): void {
    this.flowId++;
    if (this.pollHandle) {
      this.pollHandle.cancelled = true;
      this.pollHandle = null;
    }
    this.view.setDeviceCodeState(null);
  }

  async logout(): Promise<void> {
    this.epoch++;
    this.refreshToken = null;
    await this.forgetTokens();
    resetEmoteCache();
    this.setAuth(SIGNED_OUT);
  }

  /** Stops the session's timers and listeners; work still on its way no longer changes the session. */
  dispose(): void {
    this.epoch++;
    this.cancelDeviceCodeFlow();
    this.refreshRetry.stop();
    if (this.sessionCheck !== null) clearInterval(this.sessionCheck);
    this.sessionCheck = null;
  }

  private async forgetTokens(): Promise<void> {
    await TokenStore.remove(ACCESS_TOKEN_KEY);
    await TokenStore.remove(REFRESH_TOKEN_KEY);
  }
}
