import { helixJson } from '../../shell/twitch/helix';
import { RAID_TYPE, sameCondition, subscriptionCondition } from './subscriptionConditions';

export const SUBSCRIPTIONS_PATH = '/helix/eventsub/subscriptions';
export const CHAT_MESSAGE_TYPE = 'channel.chat.message';
/**
 * What a panel needs of its channel, each a subscription of its own on the one socket: the messages, the
 * moderators' deletions and clears, which the panel must honour, the chat's notices (subs, raids,
 * announcements), its modes, and its raids, which the tile may follow. Seven per channel stays far within
 * Twitch's limit of 300 subscriptions for nine channels; only the messages count as a join.
 */
export const CHANNEL_SUBSCRIPTION_TYPES = [
  CHAT_MESSAGE_TYPE,
  'channel.chat.message_delete',
  'channel.chat.clear',
  'channel.chat.clear_user_messages',
  'channel.chat.notification',
  'channel.chat_settings.update',
  RAID_TYPE,
] as const;
export type ChannelSubscriptionType = (typeof CHANNEL_SUBSCRIPTION_TYPES)[number];
/** A user has at most a few hundred subscriptions; past this many pages the list is not ending. */
const MAX_PAGES = 100;

interface ListedSubscription {
  id?: unknown;
  type?: unknown;
  condition?: unknown;
  transport?: { session_id?: unknown } | null;
}

interface ListReply {
  data?: unknown;
  pagination?: { cursor?: unknown } | null;
}

/**
 * The id of the user's existing subscription of `type` for a channel on `sessionId`, for a creation that Twitch
 * refused with 409: the user's list is read page by page (filtered by type: Twitch takes one filter at a time, so the
 * channel, the user and the session are matched here against each entry). One on another session is not the one
 * that conflicted: it may be another device's, and deleting it would end that device's chat. Null when none
 * matches; request failures are thrown.
 */
export async function findSubscriptionId(
  accessToken: string,
  userId: string,
  type: ChannelSubscriptionType,
  broadcasterId: string,
  sessionId: string,
): Promise<string | null> {
  let after: string | undefined;
  const wanted = subscriptionCondition(type, broadcasterId, userId);
  const cursors = new Set<string>();
  for (let page = 0; page < MAX_PAGES; page += 1) {
    const reply = await helixJson<ListReply | null>(SUBSCRIPTIONS_PATH, accessToken, {
      query: { type, after },
    });
    const listed: unknown[] = Array.isArray(reply?.data) ? reply.data : [];
    for (const item of listed as ListedSubscription[]) {
      if (
        typeof item?.id !== 'string' ||
        item.id === '' ||
        item.type !== type ||
        !sameCondition(item.condition, wanted) ||
        item.transport?.session_id !== sessionId
      ) {
        continue;
      }
      return item.id;
    }
    const cursor = reply?.pagination?.cursor;
    if (typeof cursor !== 'string' || cursor === '' || cursors.has(cursor)) break;
    cursors.add(cursor);
    after = cursor;
  }
  return null;
}
