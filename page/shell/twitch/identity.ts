import { TWITCH_CLIENT_ID, TWITCH_ID_BASE } from './endpoints';

/** How long a revocation may take before it is given up; nothing waits for it meanwhile. */
export const REVOKE_TIMEOUT_MS = 5000;

/**
 * POST to the identity host with a form body carrying the client id. The reply comes back whatever its status:
 * the device flow reads Twitch's `message` from failure replies.
 */
export function postIdentityForm(path: string, fields: Record<string, string>, signal?: AbortSignal): Promise<Response> {
  const body = new URLSearchParams({ client_id: TWITCH_CLIENT_ID, ...fields });
  return fetch(TWITCH_ID_BASE + path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body,
    signal,
  });
}

/**
 * Asks Twitch whether it still takes the access token, as it wants apps to do at start and hourly: true when it
 * does, false on a 401; any other status, or no answer, fails.
 */
export async function validateAccessToken(token: string, signal?: AbortSignal): Promise<boolean> {
  const response = await fetch(`${TWITCH_ID_BASE}/oauth2/validate`, {
    headers: { Authorization: `OAuth ${token}` },
    signal,
  });
  if (response.status === 401) return false;
  if (!response.ok) throw new Error(`Token validation failed with status ${response.status}`);
  return true;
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
