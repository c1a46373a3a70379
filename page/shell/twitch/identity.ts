import { TWITCH_CLIENT_ID, TWITCH_ID_BASE } from './endpoints';

/** How long an identity request may go without an answer before it counts as none. */
export const IDENTITY_TIMEOUT_MS = 15_000;

/** How long a revocation may take before it is given up; nothing waits for it meanwhile. */
export const REVOKE_TIMEOUT_MS = 5000;

/** Twitch gave no answer: the request failed on the way (no network, refused, cut off) or timed out. */
export class TwitchUnreachableError extends Error {
  constructor(cause: unknown) {
    super('Twitch did not answer', { cause });
    this.name = 'TwitchUnreachableError';
  }
}

/**
 * fetch to the identity host, given up after `IDENTITY_TIMEOUT_MS`: a request that hangs must not hold a sign-in or
 * a retry forever. A failure without a reply becomes a `TwitchUnreachableError`; one the caller's `signal` caused
 * stays the abort it is.
 */
async function identityFetch(url: string, init: RequestInit, signal?: AbortSignal): Promise<Response> {
  const controller = new AbortController();
  const abort = () => controller.abort(signal?.reason);
  if (signal?.aborted) abort();
  else signal?.addEventListener('abort', abort, { once: true });
  const timer = setTimeout(() => controller.abort(new DOMException('No answer from Twitch', 'TimeoutError')), IDENTITY_TIMEOUT_MS);
  try {
    return await fetch(url, { ...init, signal: controller.signal });
  } catch (error) {
    if (signal?.aborted) throw error;
    throw new TwitchUnreachableError(error);
  } finally {
    clearTimeout(timer);
    signal?.removeEventListener('abort', abort);
  }
}

/**
 * POST to the identity host with a form body carrying the client id. The reply comes back whatever its status:
 * the device flow reads Twitch's `message` from failure replies.
 */
export function postIdentityForm(path: string, fields: Record<string, string>, signal?: AbortSignal): Promise<Response> {
  const body = new URLSearchParams({ client_id: TWITCH_CLIENT_ID, ...fields });
  return identityFetch(
    TWITCH_ID_BASE + path,
    { method: 'POST', headers: { 'Content-Type': 'application/x-www-form-urlencoded' }, body },
    signal,
  );
}

/**
 * What Twitch said of an access token: it takes it, with the scopes it was granted (null when the reply lists none
 * readably), or it does not.
 */
export type TokenValidation = { valid: true; scopes: readonly string[] | null } | { valid: false };

/**
 * Asks Twitch whether it still takes the access token, as it wants apps to do at start and hourly: a 401 is
 * `valid: false`; any other failure status fails, and no answer fails with a `TwitchUnreachableError`.
 */
export async function validateAccessToken(token: string, signal?: AbortSignal): Promise<TokenValidation> {
  const response = await identityFetch(`${TWITCH_ID_BASE}/oauth2/validate`, { headers: { Authorization: `OAuth ${token}` } }, signal);
  if (response.status === 401) return { valid: false };
  if (!response.ok) throw new Error(`Token validation failed with status ${response.status}`);
  let reply: unknown = null;
  try {
    reply = await response.json();
  } catch {
    // The status is Twitch's answer; a body it could not send whole says nothing about the scopes.
  }
  const scopes = typeof reply === 'object' && reply !== null ? (reply as { scopes?: unknown }).scopes : undefined;
  const listed = Array.isArray(scopes) && scopes.every((scope) => typeof scope === 'string') ? scopes : null;
  return { valid: true, scopes: listed };
}

/**
 * Ends the token at Twitch. Never fails and never holds anyone up: a refusal or a failure is a warning (without the
 * token), and a request that hangs is abandoned after a few seconds.
 */
export async function revokeToken(token: string): Promise<void> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), REVOKE_TIMEOUT_MS);
  try {
    const response = await postIdentityForm('/oauth2/revoke', { token }, controller.signal);
    if (!response.ok) console.warn('Token revocation refused with status', response.status);
  } catch (error) {
    console.warn('Token revocation failed:', error instanceof Error ? error.name : 'unknown error');
  } finally {
    clearTimeout(timer);
  }
}
