import { json, installFetch } from './fakeFetch';

export const SIGNED_IN_USER = { id: '1001', display_name: 'Viewer', profile_image_url: 'http://img/viewer.png' };

/**
 * Twitch for a session that starts with access token "a1": Helix accepts only `valid`, and a refresh makes "a2"
 * (with refresh token "r2") the valid one. Tests set `valid` to expire the token in use, and `reachable` to false to
 * leave every request without an answer.
 */
export function renewingTwitch() {
  const twitch = { valid: 'a1', reachable: true };
  installFetch((request) => {
    if (!twitch.reachable) return Promise.reject(new TypeError('Failed to fetch'));
    if (request.path === '/oauth2/token') {
      twitch.valid = 'a2';
      return json({ access_token: 'a2', refresh_token: 'r2' });
    }
    if (request.token !== twitch.valid) return json({ message: 'Invalid OAuth token' }, 401);
    return json({ data: [SIGNED_IN_USER] });
  });
  return twitch;
}
