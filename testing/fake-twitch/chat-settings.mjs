import { controlError, helixError } from './http-io.mjs';

export const CHAT_SETTINGS_TYPE = 'channel.chat_settings.update';

const OFF = {
  emote_mode: false,
  follower_mode: false,
  follower_mode_duration: null,
  slow_mode: false,
  slow_mode_wait_time: null,
  subscriber_mode: false,
  unique_chat_mode: false,
};

/** Twitch's texts for a message its chat modes dropped, by `drop_reason.code`. */
const DROPS = {
  msg_slowmode: 'This room is in slow mode and you are sending messages too quickly.',
  msg_emoteonly: 'This room is in emote-only mode.',
  msg_subsonly: 'This room is in subscribers-only mode.',
  msg_followersonly: 'This room is in followers-only mode.',
};

/**
 * Each channel's chat modes: Get Chat Settings, `channel.chat_settings.update` to the sockets subscribed to it when
 * a control call changes them, and the `drop_reason` of a message the modes refuse. The broadcaster is exempt, as on
 * Twitch; moderators are not modelled.
 */
export class ChatSettingsService {
  /** @type {Map<string, typeof OFF>} */
  #settings = new Map();
  /** Last accepted message per channel and sender, on the service clock (ms). */
  #lastSent = new Map();

  /**
   * @param {import('./twitch-data.mjs').TwitchData} data
   * @param {import('./eventsub.mjs').EventSubService} eventsub
   * @param {{now(): number}} clock
   */
  constructor(data, eventsub, clock) {
    this.data = data;
    this.eventsub = eventsub;
    this.clock = clock;
  }

  reset() {
    this.#settings.clear();
    this.#lastSent.clear();
  }

  routes() {
    return [{ method: 'GET', path: '/helix/chat/settings', handler: (query) => this.#get(query) }];
  }

  #of(broadcasterId) {
    return this.#settings.get(broadcasterId) ?? OFF;
  }

  #get(query) {
    const broadcasterId = query.get('broadcaster_id');
    if (!broadcasterId) throw helixError(400, 'Missing required parameter "broadcaster_id"');
    if (!this.data.users.has(broadcasterId)) throw helixError(400, 'Invalid broadcaster_id');
    const s = this.#of(broadcasterId);
    // Without a moderator_id Twitch leaves out the moderator-only fields.
    return { json: { data: [{ broadcaster_id: broadcasterId, ...s, moderator_id: null, non_moderator_chat_delay: null, non_moderator_chat_delay_duration: null }] } };
  }

  /**
   * The drop reason for a message the channel's modes refuse, or null; an accepted message starts the sender's
   * slow-mode wait.
   */
  dropReason(broadcasterId, senderId, fragments) {
    if (senderId === broadcasterId) return null;
    const s = this.#of(broadcasterId);
    const key = `${broadcasterId}/${senderId}`;
    const now = this.clock.now();
    let code = null;
    if (s.subscriber_mode) code = 'msg_subsonly';
    else if (s.follower_mode && !this.#follows(senderId, broadcasterId, s.follower_mode_duration, now)) code = 'msg_followersonly';
    else if (s.emote_mode && fragments.some((f) => f.type !== 'emote' && f.text.trim() !== '')) code = 'msg_emoteonly';
    else if (s.slow_mode && this.#lastSent.has(key) && now - this.#lastSent.get(key) < s.slow_mode_wait_time * 1000) code = 'msg_slowmode';
    if (code) return { code, message: DROPS[code] };
    this.#lastSent.set(key, now);
    return null;
  }

  #follows(userId, broadcasterId, minutes, now) {
    const follow = this.data.follows.find((f) => f.user_id === userId && f.broadcaster_id === broadcasterId);
    return follow !== undefined && now - Date.parse(follow.followed_at) >= (minutes ?? 0) * 60_000;
  }

  // Control calls.

  /**
   * `{broadcaster_user_id, slow_mode_wait_time_seconds?, follower_mode_duration_minutes?, emote_mode?,
   * subscriber_mode?, unique_chat_mode?}`: a number turns its mode on (null turns it off), a boolean the others;
   * what is not given stays. Sends the update to the subscribed sockets; `{delivered}`.
   */
  setChatSettings(input = {}) {
    const broadcaster = this.data.users.get(String(input.broadcaster_user_id ?? ''));
    if (!broadcaster) throw controlError(`unknown broadcaster ${JSON.stringify(input.broadcaster_user_id)}`);
    const next = { ...this.#of(broadcaster.id) };
    const duration = (name, max) => {
      const value = input[name];
      if (value === undefined) return undefined;
      if (value !== null && !(Number.isInteger(value) && value >= 0 && value <= max)) throw controlError(`${name} must be null or an integer from 0 to ${max}`);
      return value;
    };
    const slow = duration('slow_mode_wait_time_seconds', 120);
    if (slow !== undefined) Object.assign(next, { slow_mode: slow !== null, slow_mode_wait_time: slow });
    const followers = duration('follower_mode_duration_minutes', 129600);
    if (followers !== undefined) Object.assign(next, { follower_mode: followers !== null, follower_mode_duration: followers });
    for (const name of ['emote_mode', 'subscriber_mode', 'unique_chat_mode']) {
      if (input[name] === undefined) continue;
      if (typeof input[name] !== 'boolean') throw controlError(`${name} must be a boolean`);
      next[name] = input[name];
    }
    this.#settings.set(broadcaster.id, next);
    const event = {
      broadcaster_user_id: broadcaster.id,
      broadcaster_user_login: broadcaster.login,
      broadcaster_user_name: broadcaster.display_name,
      emote_mode: next.emote_mode,
      follower_mode: next.follower_mode,
      follower_mode_duration_minutes: next.follower_mode_duration,
      slow_mode: next.slow_mode,
      slow_mode_wait_time_seconds: next.slow_mode_wait_time,
      subscriber_mode: next.subscriber_mode,
      unique_chat_mode: next.unique_chat_mode,
    };
    return { delivered: this.eventsub.deliverEvent(CHAT_SETTINGS_TYPE, event) };
  }
}
