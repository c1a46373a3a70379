import { readNotice } from './chatNotices';
import { type ChatSettings, readSettingsEvent } from './chatSettings';
import type {
  ChatBadge,
  ChatFragment,
  ChatMessage,
  ChatModeration,
  ChatRaid,
  ChatReply,
  ChatSource,
  MessageKind,
} from './chatTypes';
import { RAID_TYPE } from './subscriptionConditions';

export const CHAT_NOTIFICATION_TYPE = 'channel.chat.notification';
export const CHAT_SETTINGS_TYPE = 'channel.chat_settings.update';

/** Twitch's purple, for chatters who never picked a colour. */
export const DEFAULT_CHAT_COLOR = '#9146FF';

/** An EventSub frame reduced to what the chat client acts on. */
export type EventSubFrame =
  | { kind: 'welcome'; sessionId: string; keepaliveTimeoutSeconds: number | null }
  | { kind: 'keepalive' }
  | { kind: 'reconnect'; reconnectUrl: string | null }
  | { kind: 'chatMessage'; message: ChatMessage }
  | { kind: 'moderation'; moderation: ChatModeration }
  | { kind: 'chatSettings'; broadcasterId: string; settings: ChatSettings }
  | { kind: 'raid'; raid: ChatRaid }
  | { kind: 'revocation'; revocation: Revocation }
  /** A frame the client has no use for: another message type or another subscription type. */
  | { kind: 'ignored' };

/** A subscription Twitch revoked; what is missing of it is null, and the client handles it as the nearest case. */
export interface Revocation {
  subscriptionId: string;
  /** Why: `chat_user_banned`, `authorization_revoked`, `user_removed`, `moderator_removed`, `version_removed`... */
  status: string | null;
  type: string | null;
  broadcasterId: string | null;
}

type Json = Record<string, unknown>;

/** Thrown inside the parser for a frame that lacks a field it needs; never escapes `parseEventSubFrame`. */
class MalformedFrame extends Error {}

function object(value: unknown): Json {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) throw new MalformedFrame();
  return value as Json;
}

function text(value: unknown): string {
  if (typeof value !== 'string') throw new MalformedFrame();
  return value;
}

function list(value: unknown): unknown[] {
  if (!Array.isArray(value)) throw new MalformedFrame();
  return value;
}

function isObject(value: unknown): value is Json {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** Twitch stamps frames with nanoseconds; keep milliseconds so every engine parses them alike. */
function timestamp(value: unknown): Date {
  const parsed = new Date(text(value).replace(/(\.\d{3})\d+/, '$1'));
  if (Number.isNaN(parsed.getTime())) throw new MalformedFrame();
  return parsed;
}

function fragment(value: unknown): ChatFragment {
  const raw = object(value);
  const result: ChatFragment = { type: text(raw.type), text: text(raw.text) };
  // Text fragments carry `emote: null`; only a real emote object gives an id.
  if (isObject(raw.emote)) result.emoteId = text(raw.emote.id);
  if (result.type === 'mention' && isObject(raw.mention) && typeof raw.mention.user_id === 'string') {
    result.mentionUserId = raw.mention.user_id;
  }
  if (isObject(raw.gif) && typeof raw.gif.url === 'string') result.gifUrl = raw.gif.url;
  const { cheermote } = raw;
  if (isObject(cheermote) && typeof cheermote.prefix === 'string' && Number.isInteger(cheermote.bits) && Number.isInteger(cheermote.tier))
    result.cheer = { prefix: cheermote.prefix, bits: cheermote.bits as number, tier: cheermote.tier as number };
  return result;
}

function badge(value: unknown): ChatBadge {
  const raw = object(value);
  return { setId: text(raw.set_id), id: text(raw.id) };
}

/** Twitch sends `reply: null` for a message that answers nothing. */
function reply(value: unknown): ChatReply | undefined {
  if (!isObject(value)) return undefined;
  return {
    parentMessageId: text(value.parent_message_id),
    parentUserId: text(value.parent_user_id),
    parentUserLogin: text(value.parent_user_login),
    parentUserName: text(value.parent_user_name),
    parentMessageBody: text(value.parent_message_body),
  };
}

const MESSAGE_KINDS: Record<string, Exclude<MessageKind, 'text'>> = {
  channel_points_highlighted: 'highlighted',
  user_intro: 'intro',
  power_ups_message_effect: 'powerUp',
  power_ups_gigantified_emote: 'powerUp',
};

/** Twitch sends a `/me` message's text wrapped in the old chat's action marker: "\u0001ACTION text\u0001". */
const ACTION_START = '\u0001ACTION ';
const ACTION_END = '\u0001';

/** The fragments without the action marker, or null when they carry none. */
function withoutActionMarker(fragments: ChatFragment[]): ChatFragment[] | null {
  const first = fragments[0];
  const last = fragments[fragments.length - 1];
  if (!first || first.type !== 'text' || !first.text.startsWith(ACTION_START) || !last.text.endsWith(ACTION_END)) return null;
  if (first === last && first.text.length < ACTION_START.length + ACTION_END.length) return null;
  const stripped = fragments.map((piece, index) => {
    let shown = piece.text;
    if (index === 0) shown = shown.slice(ACTION_START.length);
    if (index === fragments.length - 1) shown = shown.slice(0, -ACTION_END.length);
    return shown === piece.text ? piece : { ...piece, text: shown };
  });
  return stripped.filter((piece) => piece.text !== '');
}

/** The other channel of a shared chat that the message or notice comes from; none for the channel's own. */
function source(event: Json): ChatSource | undefined {
  const id = event.source_broadcaster_user_id;
  if (typeof id !== 'string' || id === '' || id === event.broadcaster_user_id) return undefined;
  const login = typeof event.source_broadcaster_user_login === 'string' ? event.source_broadcaster_user_login : '';
  const name = typeof event.source_broadcaster_user_name === 'string' ? event.source_broadcaster_user_name : login;
  return { broadcasterId: id, login, name, badges: Array.isArray(event.source_badges) ? event.source_badges.map(badge) : [] };
}

/** What a chat message and a chat notice share: who sent it, what they wrote, where. */
function chatLine(metadata: Json, event: Json): ChatMessage {
  const color = event.color;
  const from = source(event);
  return {
    id: text(event.message_id),
    userId: text(event.chatter_user_id),
    userName: text(event.chatter_user_login),
    userDisplayName: text(event.chatter_user_name),
    userColor: typeof color === 'string' && color !== '' ? color : DEFAULT_CHAT_COLOR,
    fragments: list(object(event.message).fragments).map(fragment),
    timestamp: timestamp(metadata.message_timestamp),
    badges: list(event.badges).map(badge),
    broadcasterId: text(event.broadcaster_user_id),
    ...(from && { source: from }),
  };
}

function chatMessage(metadata: Json, event: Json): ChatMessage {
  const message = chatLine(metadata, event);
  const answers = reply(event.reply);
  if (answers) message.reply = answers;
  const kind = typeof event.message_type === 'string' && Object.hasOwn(MESSAGE_KINDS, event.message_type) ? MESSAGE_KINDS[event.message_type] : undefined;
  if (kind) message.messageKind = kind;
  const action = withoutActionMarker(message.fragments);
  if (action) {
    message.fragments = action;
    message.action = true;
  }
  return message;
}

/** A chat notice as a line of the chat; null for one that is drawn elsewhere or has nothing to draw. */
function chatNotice(metadata: Json, event: Json): ChatMessage | null {
  const notice = readNotice(event);
  if (notice === 'partOfCommunityGift') return null;
  if (notice === null) {
    console.warn('Chat notice dropped:', event.notice_type);
    return null;
  }
  // Anonymous gifters come with no chatter; the notice still stands.
  const named = { chatter_user_id: '', chatter_user_login: '', chatter_user_name: '', badges: [], ...stripNulls(event) };
  return { ...chatLine(metadata, { ...named, message: isObject(event.message) ? event.message : { fragments: [] } }), event: notice };
}

function stripNulls(event: Json): Json {
  return Object.fromEntries(Object.entries(event).filter(([, value]) => value !== null));
}

function moderation(type: unknown, event: Json): ChatModeration | null {
  const broadcasterId = text(event.broadcaster_user_id);
  switch (type) {
    case 'channel.chat.message_delete':
      return { kind: 'messageDeleted', broadcasterId, messageId: text(event.message_id) };
    case 'channel.chat.clear_user_messages':
      return { kind: 'userCleared', broadcasterId, userId: text(event.target_user_id) };
    case 'channel.chat.clear':
      return { kind: 'chatCleared', broadcasterId };
    default:
      return null;
  }
}

function raid(event: Json): ChatRaid {
  const viewers = event.viewers;
  const toLogin = text(event.to_broadcaster_user_login);
  return {
    fromBroadcasterId: text(event.from_broadcaster_user_id),
    toBroadcasterId: text(event.to_broadcaster_user_id),
    toLogin,
    toName: typeof event.to_broadcaster_user_name === 'string' && event.to_broadcaster_user_name ? event.to_broadcaster_user_name : toLogin,
    viewers: typeof viewers === 'number' && Number.isSafeInteger(viewers) && viewers >= 0 ? viewers : 0,
  };
}

function interpret(frame: Json): EventSubFrame {
  const metadata = object(frame.metadata);
  switch (metadata.message_type) {
    case 'session_welcome': {
      const session = object(object(frame.payload).session);
      const timeout = session.keepalive_timeout_seconds;
      return {
        kind: 'welcome',
        sessionId: text(session.id),
        keepaliveTimeoutSeconds: typeof timeout === 'number' && timeout > 0 && Number.isFinite(timeout) ? timeout : null,
      };
    }
    case 'session_keepalive':
      return { kind: 'keepalive' };
    case 'session_reconnect': {
      const session = isObject(frame.payload) && isObject(frame.payload.session) ? frame.payload.session : {};
      return { kind: 'reconnect', reconnectUrl: typeof session.reconnect_url === 'string' ? session.reconnect_url : null };
    }
    case 'notification': {
      const payload = object(frame.payload);
      if (!isObject(payload.subscription)) return { kind: 'ignored' };
      const type = payload.subscription.type;
      if (type === 'channel.chat.message') return { kind: 'chatMessage', message: chatMessage(metadata, object(payload.event)) };
      if (type === CHAT_SETTINGS_TYPE) {
        const event = object(payload.event);
        return { kind: 'chatSettings', broadcasterId: text(event.broadcaster_user_id), settings: readSettingsEvent(event) };
      }
      if (type === CHAT_NOTIFICATION_TYPE) {
        const notice = chatNotice(metadata, object(payload.event));
        return notice ? { kind: 'chatMessage', message: notice } : { kind: 'ignored' };
      }
      if (type === RAID_TYPE) return { kind: 'raid', raid: raid(object(payload.event)) };
      const action = moderation(type, object(payload.event));
      return action ? { kind: 'moderation', moderation: action } : { kind: 'ignored' };
    }
    case 'revocation': {
      const subscription = object(object(frame.payload).subscription);
      const condition = isObject(subscription.condition) ? subscription.condition : {};
      const optional = (value: unknown) => (typeof value === 'string' && value !== '' ? value : null);
      return {
        kind: 'revocation',
        revocation: {
          subscriptionId: text(subscription.id),
          status: optional(subscription.status),
          type: optional(subscription.type),
          // A raid's channel is the one it comes from.
          broadcasterId: optional(condition.broadcaster_user_id) ?? optional(condition.from_broadcaster_user_id),
        },
      };
    }
    default:
      return { kind: 'ignored' };
  }
}

/** Reads one frame's text; null when it is not JSON or lacks a field that its handling needs. */
export function parseEventSubFrame(data: unknown): EventSubFrame | null {
  if (typeof data !== 'string') return null;
  try {
    return interpret(object(JSON.parse(data)));
  } catch (error) {
    if (error instanceof SyntaxError || error instanceof MalformedFrame) return null;
    throw error;
  }
}
