import type { DeviceCodeState, TwitchUser } from './authTypes';

/** Seconds between token requests when Twitch names no interval. */
const DEFAULT_POLL_INTERVAL_S = 5;

type Json = Record<string, unknown>;

export function isObject(value: unknown): value is Json {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function nonEmptyString(value: unknown): value is string {
  return typeof value === 'string' && value.length > 0;
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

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

/** The tokens of a token reply; null when it holds no access token. The refresh token is optional. */
export function readTokens(reply: unknown): { accessToken: string; refreshToken: string | null } | null {
  if (!isObject(reply) || !nonEmptyString(reply.access_token)) return null;
  return { accessToken: reply.access_token, refreshToken: nonEmptyString(reply.refresh_token) ? reply.refresh_token : null };
}

/** The user as Twitch sent it; the name and picture the header shows are made text, whatever came. */
export function firstUser(reply: unknown): TwitchUser {
  const user = isObject(reply) && Array.isArray(reply.data) ? reply.data[0] : undefined;
  if (!isObject(user) || !nonEmptyString(user.id)) throw new Error('No user in the /helix/users reply');
  return {
    ...user,
    id: user.id,
    display_name: text(user.display_name) || text(user.login),
    profile_image_url: text(user.profile_image_url),
  };
}
