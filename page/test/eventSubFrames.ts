/** EventSub messages for tests of the chat client, built by the fake's own builders with fixed test defaults. */
import {
  chatFragment,
  chatMessageEvent,
  broadcasterFields,
  keepaliveMessage,
  notificationMessage,
  reconnectMessage,
  revocationMessage,
  welcomeMessage,
} from '../../testing/fake-twitch/eventsub-messages.mjs';

/** Twitch stamps messages with nanoseconds; the client must read them. */
const STAMP = { timestamp: '2024-05-01T12:34:56.123456789Z' };
const CONNECTED_AT = '2024-05-01T12:34:56.000Z';
const channel = (id: string) => ({ id, login: `channel${id}`, name: `Channel${id}` });

export function welcomeFrame(sessionId: string, keepaliveTimeoutSeconds = 10) {
  return welcomeMessage({ id: sessionId, connectedAt: CONNECTED_AT, keepaliveTimeoutSeconds }, STAMP);
}

export function keepaliveFrame() {
  return keepaliveMessage(STAMP);
}

export function reconnectFrame(sessionId: string, reconnectUrl: string) {
  return reconnectMessage({ id: sessionId, connectedAt: CONNECTED_AT, reconnectUrl }, STAMP);
}

/** A revocation as Twitch sends it; `broadcasterId` null leaves the condition out, `status` null the status. */
export function revocationFrame(
  subscriptionId: string,
  status: string | null = 'authorization_revoked',
  broadcasterId: string | null = null,
  type = 'channel.chat.message',
) {
  return revocationMessage(
    {
      id: subscriptionId,
      ...(status !== null && { status }),
      type,
      version: '1',
      ...(broadcasterId !== null && { condition: { broadcaster_user_id: broadcasterId, user_id: '1001' } }),
    },
    STAMP,
  );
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
  const event = chatMessageEvent({
    broadcaster: channel(fields.broadcasterId),
    chatter: { id: fields.chatterId ?? '3001', login: fields.chatterLogin ?? 'chatter', name: fields.chatterName ?? 'Chatter' },
    messageId: fields.messageId,
    text,
    fragments: fields.fragments ?? [chatFragment('text', text)],
    color: fields.color === null ? undefined : (fields.color ?? '#1E90FF'),
    badges: fields.badges,
    reply: fields.reply,
  });
  const subscription = { id: `sub-${fields.broadcasterId}`, type: 'channel.chat.message', version: '1', status: 'enabled' };
  return notificationMessage(subscription, event, STAMP);
}

/** A notification of one of the moderation types or of the chat's modes, with the broadcaster fields Twitch adds to every event. */
export function moderationFrame(
  type: 'channel.chat.message_delete' | 'channel.chat.clear' | 'channel.chat.clear_user_messages' | 'channel.chat_settings.update',
  broadcasterId: string,
  fields: Record<string, unknown> = {},
) {
  const subscription = { id: `sub-${broadcasterId}-${type}`, type, version: '1', status: 'enabled' };
  return notificationMessage(subscription, { ...broadcasterFields(channel(broadcasterId)), ...fields }, STAMP);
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

let noticeCount = 0;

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
    message_id: fields.messageId ?? `notice-${(noticeCount += 1)}`,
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
  const subscription = { id: `sub-${broadcasterId}-notice`, type: 'channel.chat.notification', version: '1', status: 'enabled' };
  return notificationMessage(subscription, event, STAMP);
}

/** A `channel.raid` notification: `from` sends its viewers to `to` (login `to`, name upper-cased). */
export function raidFrame(from: string, to: string, fields: Record<string, unknown> = {}) {
  const subscription = { id: `sub-${from}-channel.raid`, type: 'channel.raid', version: '1', status: 'enabled' };
  const event = {
    from_broadcaster_user_id: from,
    from_broadcaster_user_login: `channel${from}`,
    from_broadcaster_user_name: `Channel${from}`,
    to_broadcaster_user_id: `id-${to}`,
    to_broadcaster_user_login: to,
    to_broadcaster_user_name: to.toUpperCase(),
    viewers: 42,
    ...fields,
  };
  return notificationMessage(subscription, event, STAMP);
}
