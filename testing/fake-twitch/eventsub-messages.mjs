/**
 * The messages of Twitch's EventSub WebSocket, in the shape Twitch documents them. The fake sends these and the
 * page's unit tests feed them to the chat client, so both see one form of each message.
 */

/**
 * `messageId` and `timestamp` default to a fresh UUID and the current time; a test may pin them.
 * @typedef {{ messageId?: string, timestamp?: string }} MessageStamp
 */

/**
 * @param {string} type
 * @param {{ type: string, version: string } | null} subscription named in notifications and revocations
 * @param {MessageStamp} [stamp]
 */
function messageMetadata(type, subscription = null, { messageId, timestamp } = {}) {
  return {
    message_id: messageId ?? globalThis.crypto.randomUUID(),
    message_type: type,
    message_timestamp: timestamp ?? new Date().toISOString(),
    ...(subscription && { subscription_type: subscription.type, subscription_version: subscription.version }),
  };
}

/**
 * @param {{ id: string, connectedAt: string, keepaliveTimeoutSeconds: number }} session
 * @param {MessageStamp} [stamp]
 */
export function welcomeMessage(session, stamp) {
  return {
    metadata: messageMetadata('session_welcome', null, stamp),
    payload: {
      session: {
        id: session.id,
        status: 'connected',
        connected_at: session.connectedAt,
        keepalive_timeout_seconds: session.keepaliveTimeoutSeconds,
        reconnect_url: null,
        recovery_url: null,
      },
    },
  };
}

/** @param {MessageStamp} [stamp] */
export function keepaliveMessage(stamp) {
  return { metadata: messageMetadata('session_keepalive', null, stamp), payload: {} };
}

/**
 * @param {{ id: string, connectedAt: string, reconnectUrl: string }} session
 * @param {MessageStamp} [stamp]
 */
export function reconnectMessage(session, stamp) {
  return {
    metadata: messageMetadata('session_reconnect', null, stamp),
    payload: {
      session: {
        id: session.id,
        status: 'reconnecting',
        connected_at: session.connectedAt,
        keepalive_timeout_seconds: null,
        reconnect_url: session.reconnectUrl,
        recovery_url: null,
      },
    },
  };
}

/**
 * @param {{ type: string, version: string }} subscription as Get EventSub Subscriptions lists it
 * @param {object} event
 * @param {MessageStamp} [stamp]
 */
export function notificationMessage(subscription, event, stamp) {
  return { metadata: messageMetadata('notification', subscription, stamp), payload: { subscription, event } };
}

/**
 * @param {{ type: string, version: string }} subscription with the status that says why it was revoked
 * @param {MessageStamp} [stamp]
 */
export function revocationMessage(subscription, stamp) {
  return { metadata: messageMetadata('revocation', subscription, stamp), payload: { subscription } };
}

/** The broadcaster fields Twitch puts on every chat event. @param {{ id: string, login: string, name: string }} broadcaster */
export function broadcasterFields(broadcaster) {
  return {
    broadcaster_user_id: broadcaster.id,
    broadcaster_user_login: broadcaster.login,
    broadcaster_user_name: broadcaster.name,
  };
}

/** One fragment of a chat message; the fields of the other kinds are null. */
export function chatFragment(type, text, fields = {}) {
  return { type, text, cheermote: null, emote: null, mention: null, ...fields };
}

/**
 * A `channel.chat.message` event. `color` left undefined leaves the field out, as some of Twitch's events do.
 * @param {import('./eventsub-messages.d.mts').ChatMessageFields} fields
 */
export function chatMessageEvent(fields) {
  return {
    ...broadcasterFields(fields.broadcaster),
    // Shared chat: the channel (and its message and badges) where the message was first sent.
    source_broadcaster_user_id: fields.source?.id ?? null,
    source_broadcaster_user_login: fields.source?.login ?? null,
    source_broadcaster_user_name: fields.source?.name ?? null,
    chatter_user_id: fields.chatter.id,
    chatter_user_login: fields.chatter.login,
    chatter_user_name: fields.chatter.name,
    message_id: fields.messageId,
    source_message_id: fields.source?.messageId ?? null,
    message: { text: fields.text, fragments: fields.fragments },
    ...(fields.color !== undefined && { color: fields.color }),
    badges: fields.badges ?? [],
    source_badges: fields.source ? (fields.source.badges ?? []) : null,
    message_type: fields.messageType ?? 'text',
    cheer: fields.cheer ?? null,
    reply: fields.reply ?? null,
    channel_points_custom_reward_id: fields.rewardId ?? null,
    channel_points_animation_id: null,
  };
}
