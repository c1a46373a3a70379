import { TWITCH_CLIENT_ID, TWITCH_ID_BASE } from './endpoints';

/**
 * POST to the identity host with a form body carrying the client id. The reply comes back whatever its status:
 * the device flow reads Twitch's `message` from failure replies.
 */
export function postIdentityForm(path: string, fields: Record<string, string>): Promise<Response> {
  const body = new URLSearchParams({ client_id: TWITCH_CLIENT_ID, ...fields });
  return fetch(TWITCH_ID_BASE + path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body,
  });
}
