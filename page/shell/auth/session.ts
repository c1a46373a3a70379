import { resetEmoteCache } from '../../chat/emoteCache';
import type { AuthState, DeviceCodeState, TwitchUser } from './authTypes';
import { SIGNED_OUT } from './authTypes';
import { openInBrowser } from '../host/loadOpener';
import { ACCESS_TOKEN_KEY, REFRESH_TOKEN_KEY, TokenStore } from './tokenStore';
import { TwitchRequestError, helixJson } from '../twitch/helix';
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

/** Where the session shows its state; the provider backs this with React state. */
export interface SessionView {
  setAuthState(state: AuthState): void;
  setDeviceCodeState(state: DeviceCodeState | null): void;
}

interface PollHandle {
  cancelled: boolean;
}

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

function firstUser(reply: unknown): TwitchUser {
  const user = isObject(reply) && Array.isArray(reply.data) ? reply.data[0] : undefined;
  if (!isObject(user) || !nonEmptyString(user.id)) throw new Error('No user in the /helix/users reply');
  return user as TwitchUser;
}

/** The Twitch session: start-up check, device-code sign-in and sign-out. */
export class Session {
  private readonly view: SessionView;
  private pollHandle: PollHandle | null = null;
  /** Bumped by every start and cancel, so a flow cancelled while the browser opens never starts polling. */
  private flowId = 0;

  constructor(view: SessionView) {
    this.view = view;
  }

  /** Runs once when the page starts: moves old tokens, then validates (and if need be refreshes) the stored one. */
  async startupCheck(): Promise<void> {
    const moved = await TokenStore.migrateFromWebStorage();
    const accessToken = moved[ACCESS_TOKEN_KEY] ?? (await TokenStore.get(ACCESS_TOKEN_KEY));
    const refreshToken = moved[REFRESH_TOKEN_KEY] ?? (await TokenStore.get(REFRESH_TOKEN_KEY));
    if (!accessToken) return;
    if (await this.validateToken(accessToken)) return;
    if (!refreshToken) return;
    console.log('Access token expired, attempting refresh...');
    await this.refreshAccessToken(refreshToken);
  }

  /** Opens the session with the token if Twitch accepts it. A 401 leaves everything as it was. */
  async validateToken(token: string): Promise<boolean> {
    try {
      let reply: unknown;
      try {
        reply = await helixJson('/helix/users', token);
      } catch (error) {
        if (error instanceof TwitchRequestError) {
          if (error.status === 401) return false;
          throw new Error('Failed to fetch user info', { cause: error });
        }
        throw error;
      }
      const user = firstUser(reply);
      await TokenStore.set(ACCESS_TOKEN_KEY, token);
      this.view.setAuthState({ isAuthenticated: true, accessToken: token, user });
      return true;
    } catch (error) {
      console.error('Auth error:', error);
      await TokenStore.remove(ACCESS_TOKEN_KEY);
      resetEmoteCache();
      this.view.setAuthState(SIGNED_OUT);
      return false;
    }
  }

  async refreshAccessToken(refreshToken: string): Promise<boolean> {
    let accessToken: string;
    try {
      const response = await postIdentityForm('/oauth2/token', {
        grant_type: 'refresh_token',
        refresh_token: refreshToken,
      });
      if (!response.ok) {
        console.error('Failed to refresh token');
        await this.forgetTokens();
        return false;
      }
      const reply: unknown = await response.json();
      if (!isObject(reply) || !nonEmptyString(reply.access_token)) {
        throw new Error('The refresh reply holds no access token');
      }
      accessToken = reply.access_token;
      console.log('Token refreshed successfully');
      await TokenStore.set(ACCESS_TOKEN_KEY, accessToken);
      if (nonEmptyString(reply.refresh_token)) await TokenStore.set(REFRESH_TOKEN_KEY, reply.refresh_token);
    } catch (error) {
      console.error('Token refresh error:', error);
      await this.forgetTokens();
      return false;
    }
    return this.validateToken(accessToken);
  }

  login(): void {
    console.log('Login clicked - starting Device Code Flow');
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
        if (nonEmptyString(fields.refresh_token)) await TokenStore.set(REFRESH_TOKEN_KEY, fields.refresh_token);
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
    await TokenStore.remove(ACCESS_TOKEN_KEY);
    await TokenStore.remove(REFRESH_TOKEN_KEY);
    resetEmoteCache();
    this.view.setAuthState(SIGNED_OUT);
  }

  private async forgetTokens(): Promise<void> {
    await TokenStore.remove(ACCESS_TOKEN_KEY);
    await TokenStore.remove(REFRESH_TOKEN_KEY);
  }
}
