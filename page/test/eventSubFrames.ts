/** EventSub frames in Twitch's shape, for tests of the chat client and what uses it. */

let frameCount = 0;

function metadata(messageType: string, extra: Record<string, unknown> = {}) {
  frameCount += 1;
  return {
    message_id: `frame-${frameCount}`,
    message_type: messageType,
    message_timestamp: '2024-05-01T12:34:56.123456789Z',
    ...extra,
  };
}

export function welcomeFrame(sessionId: string, keepaliveTimeoutSeconds = 10) {
  return {
    metadata: metadata('session_welcome'),
    payload: {
      session: {
        id: sessionId,
        status: 'connected',
        connected_at: '2024-05-01T12:34:56.000Z',
        keepalive_timeout_seconds: keepaliveTimeoutSeconds,
        reconnect_url: null,
      },
    },
  };
}

export function keepaliveFrame() {
  return { metadata: metadata('session_keepalive'), payload: {} };
}

export function reconnectFrame(sessionId: string, reconnectUrl: string) {
  return {
    metadata: metadata('session_reconnect'),
    payload: {
      session: { id: sessionId, status: 'reconnecting', keepalive_timeout_seconds: null, reconnect_url: reconnectUrl },
    },
  };
}

/** A revocation as Twitch sends it; `broadcasterId` null leaves the condition out, `status` null the status. */
export function revocationFrame(
  subscriptionId: string,
  status: string | null = 'authorization_revoked',
  broadcasterId: string | null = null,
  type = 'channel.chat.message',
) {
  return {
    metadata: metadata('revocation', { subscription_type: type, subscription_version: '1' }),
    payload: {
      subscription: {
        id: subscriptionId,
        ...(status !== null && { status }),
        type,
        version: '1',
        ...(broadcasterId !== null && { condition: { broadcaster_user_id: broadcasterId, user_id: '1001' } }),
      },
    },
  };
}

export interface ChatEventFields {
  broadcasterId: string;
  messageId: string;
  text?: string;
  fragments?: unknown[];
  color?: string | null;
  chatterId?: string;
  chatterLogin?: string;
  chatterName?: string;
  badges?: unknown[];
  reply?: Record<string, unknown> | null;
}

/** A `channel.chat.message` notification; `color: null` leaves the field out. */
export function chatFrame(fields: ChatEventFields) {
  const text = fields.text ?? 'hello';
  const event: Record<string, unknown> = {
    broadcaster_user_id: fields.broadcasterId,
    broadcaster_user_login: `channel${fields.broadcasterId}`,
    broadcaster_user_name: `Channel${fields.broadcasterId}`,
    chatter_user_id: fields.chatterId ?? '3001',
    chatter_user_login: fields.chatterLogin ?? 'chatter',
    chatter_user_name: fields.chatterName ?? 'Chatter',
    message_id: fields.messageId,
    message: {
      text,
      fragments: fields.fragments ?? [{ type: 'text', text, cheermote: null, emote: null, mention: null }],
    },
    badges: fields.badges ?? [],
    message_type: 'text',
    cheer: null,
    reply: fields.reply ?? null,
    channel_points_custom_reward_id: null,
  };
  if (fields.color !== null) event.color = fields.color ?? '#1E90FF';
  return {
    metadata: metadata('notification', { subscription_type: 'channel.chat.message', subscription_version: '1' }),
    payload: {
      subscription: { id: `sub-${fields.broadcasterId}`, type: 'channel.chat.message', version: '1', status: 'enabled' },
      event,
    },
  };
}

/** A notification of one of the moderation types or of the chat's modes, with the broadcaster fields Twitch adds to every event. */
export function moderationFrame(
  type: 'channel.chat.message_delete' | 'channel.chat.clear' | 'channel.chat.clear_user_messages' | 'channel.chat_settings.update',
  broadcasterId: string,
  fields: Record<string, unknown> = {},
) {
  return {
    metadata: metadata('notification', { subscription_type: type, subscription_version: '1' }),
    payload: {
      subscription: { id: `sub-${broadcasterId}-${type}`, type, version: '1', status: 'enabled' },
      event: {
        broadcaster_user_id: broadcasterId,
        broadcaster_user_login: `channel${broadcasterId}`,
        broadcaster_user_name: `Channel${broadcasterId}`,
        ...fields,
      },
    },
  };
}

/** Every notice object Twitch's `channel.chat.notification` event carries; all but the one of its type are null. */
const NOTICE_OBJECTS = [
  'sub', 'resub', 'sub_gift', 'community_sub_gift', 'gift_paid_upgrade', 'prime_paid_upgrade', 'raid', 'unraid',
  'pay_it_forward', 'announcement', 'bits_badge_tier', 'charity_donation',
  'shared_chat_sub', 'shared_chat_resub', 'shared_chat_sub_gift', 'shared_chat_community_sub_gift',
  'shared_chat_gift_paid_upgrade', 'shared_chat_prime_paid_upgrade', 'shared_chat_raid', 'shared_chat_pay_it_forward',
  'shared_chat_announcement',
];

export interface NoticeEventFields {
  broadcasterId?: string;
  messageId?: string;
  noticeType: string;
  /** The object of the notice's type (`sub` for "sub"...); null leaves it null. */
  detail?: Record<string, unknown> | null;
  systemMessage?: string;
  text?: string;
  anonymous?: boolean;
  source?: { id: string; login: string; name: string } | null;
}

/** A `channel.chat.notification` notification in Twitch's shape. */
export function noticeFrame(fields: NoticeEventFields) {
  const broadcasterId = fields.broadcasterId ?? '2001';
  const text = fields.text ?? '';
  const event: Record<string, unknown> = {
    broadcaster_user_id: broadcasterId,
    broadcaster_user_login: `channel${broadcasterId}`,
    broadcaster_user_name: `Channel${broadcasterId}`,
    chatter_user_id: '3001',
    chatter_user_login: 'chatter',
    chatter_user_name: 'Chatter',
    chatter_is_anonymous: fields.anonymous ?? false,
    color: '#1E90FF',
    badges: [],
    system_message: fields.systemMessage ?? 'Chatter did something.',
    message_id: fields.messageId ?? `notice-${frameCount + 1}`,
    message: { text, fragments: text === '' ? [] : [{ type: 'text', text, cheermote: null, emote: null, mention: null }] },
    notice_type: fields.noticeType,
    source_broadcaster_user_id: fields.source?.id ?? null,
    source_broadcaster_user_login: fields.source?.login ?? null,
    source_broadcaster_user_name: fields.source?.name ?? null,
    source_message_id: null,
    source_badges: fields.source ? [] : null,
  };
  for (const name of NOTICE_OBJECTS) event[name] = null;
  if (fields.detail !== undefined) event[fields.noticeType] = fields.detail;
  return {
    metadata: metadata('notification', { subscription_type: 'channel.chat.notification', subscription_version: '1' }),
    payload: {
      subscription: { id: `sub-${broadcasterId}-notice`, type: 'channel.chat.notification', version: '1', status: 'enabled' },
      event,
    },
  };
}

/** A `channel.raid` notification: `from` sends its viewers to `to` (login `to`, name upper-cased). */
export function raidFrame(from: string, to: string, fields: Record<string, unknown> = {}) {
  return {
    metadata: metadata('notification', { subscription_type: 'channel.raid', subscription_version: '1' }),
    payload: {
      subscription: { id: `sub-${from}-channel.raid`, type: 'channel.raid', version: '1', status: 'enabled' },
      event: {
        from_broadcaster_user_id: from,
        from_broadcaster_user_login: `channel${from}`,
        from_broadcaster_user_name: `Channel${from}`,
        to_broadcaster_user_id: `id-${to}`,
        to_broadcaster_user_login: to,
        to_broadcaster_user_name: to.toUpperCase(),
        viewers: 42,
        ...fields,
      },
    },
  };
}
