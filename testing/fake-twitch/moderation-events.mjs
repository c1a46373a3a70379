import { CHAT_NOTIFICATION_TYPE } from './chat-notices.mjs';
import { CHAT_SETTINGS_TYPE } from './chat-settings.mjs';
import { broadcasterFields } from './eventsub-messages.mjs';
import { controlError } from './http-io.mjs';

/** The chat subscription types the fake serves: messages, what moderators do to them, the chat's notices and modes. */
export const MODERATION_TYPES = ['channel.chat.message_delete', 'channel.chat.clear', 'channel.chat.clear_user_messages'];
export const CHAT_SUBSCRIPTION_TYPES = ['channel.chat.message', ...MODERATION_TYPES, CHAT_NOTIFICATION_TYPE, CHAT_SETTINGS_TYPE];

/**
 * Moderators at work in a channel: deleting one message, clearing a chatter's messages (as a ban or timeout does)
 * or clearing the whole chat. Each sends Twitch's event to the sockets subscribed to that type for the channel,
 * and only to those.
 */
export class ModerationService {
  /**
   * @param {import('./twitch-data.mjs').TwitchData} data
   * @param {import('./eventsub.mjs').EventSubService} eventsub
   */
  constructor(data, eventsub) {
    this.data = data;
    this.eventsub = eventsub;
  }

  #broadcaster(input) {
    const broadcaster = this.data.users.get(String(input?.broadcaster_user_id ?? ''));
    if (!broadcaster) throw controlError(`unknown broadcaster ${JSON.stringify(input?.broadcaster_user_id)}`);
    return broadcasterFields({ id: broadcaster.id, login: broadcaster.login, name: broadcaster.display_name });
  }

  /** A seeded chatter, or one given with `target_user_login` (and optionally `target_user_name`). */
  #target(input) {
    const id = String(input?.target_user_id ?? '');
    const seeded = this.data.users.get(id);
    const login = input.target_user_login ?? seeded?.login;
    if (!id || !login) throw controlError('give a seeded target_user_id, or target_user_id and target_user_login');
    return { target_user_id: id, target_user_login: login, target_user_name: input.target_user_name ?? seeded?.display_name ?? login };
  }

  #send(type, event) {
    return { delivered: this.eventsub.deliverEvent(type, event) };
  }

  /** `{broadcaster_user_id, target_user_id, message_id}`: one message deleted. */
  deleteChatMessage(input = {}) {
    if (typeof input.message_id !== 'string' || input.message_id === '') throw controlError('deleteChatMessage needs a message_id');
    return this.#send('channel.chat.message_delete', { ...this.#broadcaster(input), ...this.#target(input), message_id: input.message_id });
  }

  /** `{broadcaster_user_id, target_user_id}`: a chatter banned or timed out, their messages cleared. */
  clearChatUserMessages(input = {}) {
    return this.#send('channel.chat.clear_user_messages', { ...this.#broadcaster(input), ...this.#target(input) });
  }

  /** `{broadcaster_user_id}`: the whole chat cleared. */
  clearChat(input = {}) {
    return this.#send('channel.chat.clear', this.#broadcaster(input));
  }
}
