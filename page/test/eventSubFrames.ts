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

/** A notification of one of the moderation types, with the broadcaster fields Twitch adds to every event. */
export function moderationFrame(
  type: 'channel.chat.message_delete' | 'channel.chat.clear' | 'channel.chat.clear_user_messages',
  broadcasterId: string,
  fields: Record<string, unknown> = {},
) {
  const subscription = { id: `sub-${broadcasterId}-${type}`, type, version: '1', status: 'enabled' };
  return notificationMessage(subscription, { ...broadcasterFields(channel(broadcasterId)), ...fields }, STAMP);
}
