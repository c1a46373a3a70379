import { buildChatMessageEvent } from './chat-event.mjs';
import { controlError, helixError } from './http-io.mjs';

const MAX_MESSAGE_LENGTH = 500;
/** Messages kept for replies to name their parent. */
const KEPT_MESSAGES = 1000;

/** The `reply` object of a message answering `parent`: Twitch quotes the parent and names the thread's first message. */
function replyTo(parent) {
  const thread = parent.reply ?? null;
  return {
    parent_message_id: parent.message_id,
    parent_message_body: parent.message.text,
    parent_user_id: parent.chatter_user_id,
    parent_user_name: parent.chatter_user_name,
    parent_user_login: parent.chatter_user_login,
    thread_message_id: thread?.thread_message_id ?? parent.message_id,
    thread_user_id: thread?.thread_user_id ?? parent.chatter_user_id,
    thread_user_name: thread?.thread_user_name ?? parent.chatter_user_name,
    thread_user_login: thread?.thread_user_login ?? parent.chatter_user_login,
  };
}

/**
 * Chat traffic: POST /helix/chat/messages and injected messages, both delivered as
 * `channel.chat.message` notifications to the sockets subscribed to the channel.
 */
export class ChatService {
  /** @type {{reply: object, remaining: number}[]} */
  #sendReplies = [];
  /** @type {Map<string, object>} the latest messages by id, oldest first */
  #recent = new Map();

  /**
   * @param {import('./twitch-data.mjs').TwitchData} data
   * @param {import('./eventsub.mjs').EventSubService} eventsub
   * @param {import('./chat-settings.mjs').ChatSettingsService} settings the channels' chat modes, which may drop a message
   */
  constructor(data, eventsub, settings) {
    this.data = data;
    this.eventsub = eventsub;
    this.settings = settings;
  }

  reset() {
    this.#sendReplies = [];
    this.#recent.clear();
  }

  #remember(event) {
    this.#recent.set(event.message_id, event);
    if (this.#recent.size > KEPT_MESSAGES) this.#recent.delete(this.#recent.keys().next().value);
  }

  routes() {
    return [{ method: 'POST', path: '/helix/chat/messages', scope: 'user:write:chat', json: true, handler: (query, auth, ctx) => this.#send(auth, ctx.json()) }];
  }

  #send(auth, body) {
    for (const field of ['broadcaster_id', 'sender_id', 'message']) {
      if (typeof body[field] !== 'string' || body[field] === '') throw helixError(400, `Missing required parameter "${field}"`);
    }
    if (body.sender_id !== auth.userId) throw helixError(403, 'The sender must be the user of the access token');
    if (!this.data.users.has(body.broadcaster_id)) throw helixError(400, 'Invalid broadcaster_id');
    // Twitch answers 422 for a message it finds too large, whatever the rest of the request holds.
    if ([...body.message].length > MAX_MESSAGE_LENGTH) throw helixError(422, 'The message is too large');
    const outcome = this.#takeSendReply();
    if (outcome?.status) throw helixError(outcome.status, outcome.message ?? '');
    if (outcome && outcome.is_sent === false) {
      return { json: { data: [{ message_id: '', is_sent: false, drop_reason: outcome.drop_reason ?? null }] } };
    }
    if (body.reply_parent_message_id !== undefined && (typeof body.reply_parent_message_id !== 'string' || body.reply_parent_message_id === '')) {
      throw helixError(400, 'The reply_parent_message_id is not valid');
    }
    const parent = body.reply_parent_message_id ? this.#recent.get(body.reply_parent_message_id) : null;
    if (parent === undefined || (parent && parent.broadcaster_user_id !== body.broadcaster_id)) {
      throw helixError(400, 'The reply_parent_message_id is not valid');
    }
    const event = buildChatMessageEvent(this.data, {
      broadcaster_user_id: body.broadcaster_id,
      chatter_user_id: body.sender_id,
      text: body.message,
      reply: parent && replyTo(parent),
    });
    const dropped = this.settings.dropReason(body.broadcaster_id, body.sender_id, event.message.fragments);
    if (dropped) return { json: { data: [{ message_id: '', is_sent: false, drop_reason: dropped }] } };
    this.#remember(event);
    this.eventsub.deliverChatEvent(event);
    return { json: { data: [{ message_id: event.message_id, is_sent: true, drop_reason: null }] } };
  }

  #takeSendReply() {
    const next = this.#sendReplies[0];
    if (!next) return null;
    next.remaining -= 1;
    if (next.remaining <= 0) this.#sendReplies.shift();
    return next.reply;
  }

  // Control calls.

  /**
   * Delivers a message as if someone chatted in the channel; `deliveries` (1-5) sends the same notification
   * that many times. @returns {{message_id: string, delivered: number}}
   */
  injectChatMessage({ deliveries = 1, ...input } = {}) {
    if (!(Number.isInteger(deliveries) && deliveries >= 1 && deliveries <= 5)) throw controlError('deliveries must be an integer from 1 to 5');
    const event = buildChatMessageEvent(this.data, input);
    this.#remember(event);
    return { message_id: event.message_id, delivered: this.eventsub.deliverChatEvent(event, { copies: deliveries }) };
  }

  /**
   * Makes the next sends answer differently: `{is_sent: false, drop_reason: {code, message}}`
   * answers 200 without delivery; `{status, message}` answers that failure status.
   */
  setChatSendReply({ times = 1, sticky = false, ...reply } = {}) {
    const failing = reply.status !== undefined;
    if (failing && !(Number.isInteger(reply.status) && reply.status >= 400 && reply.status <= 599)) {
      throw controlError('status must be a 4xx or 5xx code');
    }
    if (!failing && reply.is_sent !== false) throw controlError('give is_sent: false with a drop_reason, or a status');
    if (!sticky && !(Number.isInteger(times) && times >= 1)) throw controlError('times must be a positive integer');
    this.#sendReplies.push({ reply, remaining: sticky ? Infinity : times });
    return {};
  }
}
