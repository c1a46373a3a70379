/** The channel's raids: Twitch tells of them by the raiding channel, with no authorisation needed. */
export const RAID_TYPE = 'channel.raid';

export type SubscriptionCondition = Record<string, string>;

/**
 * The condition of one of a channel's subscriptions: a raid names the channel it comes from, every chat type the
 * channel and the reading user.
 */
export function subscriptionCondition(type: string, broadcasterId: string, userId: string): SubscriptionCondition {
  return type === RAID_TYPE
    ? { from_broadcaster_user_id: broadcasterId }
    : { broadcaster_user_id: broadcasterId, user_id: userId };
}

/** Whether a listed subscription's condition is the one `subscriptionCondition` gives, field for field. */
export function sameCondition(listed: unknown, wanted: SubscriptionCondition): boolean {
  if (typeof listed !== 'object' || listed === null) return false;
  const fields = listed as Record<string, unknown>;
  // Twitch lists a raid's unused side as an empty text.
  return Object.entries(wanted).every(([key, value]) => fields[key] === value);
}
