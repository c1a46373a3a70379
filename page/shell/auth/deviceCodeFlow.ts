import type { DeviceCodeState } from './authTypes';
import { openInBrowser } from '../host/loadOpener';
import { TwitchRequestError } from '../twitch/helix';
import { postIdentityForm } from '../twitch/identity';
import type { SignInFailure } from './signInFailure';
import { deviceRequestFailure, pollRefusal } from './signInFailure';
import { isObject, readTokens, toDeviceCodeState } from './tokenReplies';

/** The permissions the page needs, each for a call it makes; a token without one of them is of no use. */
export const NEEDED_SCOPES: readonly string[] = [
  'user:read:follows',
  'user:read:chat',
  'user:write:chat',
  'user:read:emotes',
];
export const SCOPES = NEEDED_SCOPES.join(' ');

const DEVICE_GRANT_TYPE = 'urn:ietf:params:oauth:grant-type:device_code';
const SLOW_DOWN_EXTRA_MS = 5000;

export interface DeviceCodeFlowEvents {
  /** The code to show, or null when no sign-in is pending any more. */
  showCode(state: DeviceCodeState | null): void;
  /** Twitch granted the tokens; the flow has ended and the code is off the screen. */
  granted(accessToken: string, refreshToken: string | null): Promise<void>;
  /** The sign-in ended by itself without tokens; the code is off the screen. Not told for a cancelled one. */
  failed(failure: SignInFailure): void;
}

/** Waits `ms`, or less when `signal` aborts meanwhile; the timer goes with the abort. */
function wait(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    if (signal.aborted) return resolve();
    const done = () => {
      clearTimeout(timer);
      signal.removeEventListener('abort', done);
      resolve();
    };
    const timer = setTimeout(done, ms);
    signal.addEventListener('abort', done);
  });
}

/**
 * The OAuth device authorization grant: ask for a code, show it, open the verification address, then poll for the
 * token at Twitch's interval. Each sign-in runs under its own `AbortController`: cancelling it, or starting another,
 * stops its waits and withdraws its request on the way, and nothing it does afterwards reaches the screen.
 */
export class DeviceCodeFlow {
  private controller: AbortController | null = null;

  constructor(private readonly events: DeviceCodeFlowEvents) {}

  /** Starts a sign-in, replacing any that is running. */
  start(): void {
    this.controller?.abort();
    const controller = new AbortController();
    this.controller = controller;
    void this.run(controller);
  }

  cancel(): void {
    this.controller?.abort();
    this.controller = null;
    this.events.showCode(null);
  }

  private async run(controller: AbortController): Promise<void> {
    const { signal } = controller;
    let state: DeviceCodeState;
    try {
      const response = await postIdentityForm('/oauth2/device', { scopes: SCOPES }, signal);
      if (!response.ok) {
        const body = await response.text();
        throw new Error(`Failed to get device code: ${body}`, {
          cause: new TwitchRequestError('POST', '/oauth2/device', response.status, body),
        });
      }
      const reply: unknown = await response.json();
      state = toDeviceCodeState(reply, Date.now());
    } catch (error) {
      if (signal.aborted) return;
      console.error('Device code flow error:', error);
      this.end(controller, deviceRequestFailure(error));
      return;
    }
    if (signal.aborted) return;
    this.events.showCode(state);
    try {
      await openInBrowser(state.verificationUri);
    } catch (error) {
      console.warn('Could not auto-open browser:', error);
    }
    if (signal.aborted) return;
    await this.poll(state, controller);
  }

  /** Asks for the token every interval until it comes, the code ends, or the flow is aborted. */
  private async poll(state: DeviceCodeState, controller: AbortController): Promise<void> {
    const { signal } = controller;
    const waitMs = state.interval * 1000;
    // Reaching the deadline without an answer is the code expiring too, only unannounced.
    let failure: SignInFailure = { kind: 'code-expired' };

    while (Date.now() < state.expiresAt) {
      await wait(waitMs, signal);
      if (signal.aborted) return;

      let status: number;
      let reply: unknown;
      try {
        const response = await postIdentityForm(
          '/oauth2/token',
          // Twitch requires the scopes again with each token request.
          { scopes: SCOPES, device_code: state.deviceCode, grant_type: DEVICE_GRANT_TYPE },
          signal,
        );
        status = response.status;
        reply = await response.json();
      } catch (error) {
        if (signal.aborted) return;
        console.error('Polling error:', error);
        continue;
      }
      if (signal.aborted) return;

      const tokens = status >= 200 && status < 300 ? readTokens(reply) : null;
      if (tokens) {
        this.end(controller);
        await this.events.granted(tokens.accessToken, tokens.refreshToken);
        return;
      }

      const message = isObject(reply) && typeof reply.message === 'string' ? reply.message : null;
      if (message === 'authorization_pending') continue;
      if (message === 'slow_down') {
        await wait(SLOW_DOWN_EXTRA_MS, signal);
        if (signal.aborted) return;
      } else if (message === 'expired_token') {
        console.log('Device code expired');
        break;
      } else if (message === 'access_denied') {
        console.log('User denied access');
        failure = { kind: 'access-denied' };
        break;
      } else if (status === 400) {
        // Twitch no longer takes the code ("invalid device code") or the request: asking again cannot help.
        console.warn('Device code refused by Twitch:', message);
        failure = pollRefusal(message);
        break;
      }
    }
    this.end(controller, failure);
  }

  /** The flow is over by itself: the code leaves the screen, and a failure is told. */
  private end(controller: AbortController, failure?: SignInFailure): void {
    if (this.controller === controller) this.controller = null;
    this.events.showCode(null);
    if (failure) this.events.failed(failure);
  }
}
