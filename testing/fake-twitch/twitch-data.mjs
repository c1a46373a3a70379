import { controlError } from './http-io.mjs';
import { nowIso } from './random-ids.mjs';
import { EMOTE_TYPES } from './user-emotes.mjs';

/**
 * The seeded world: users (each with a channel), live streams, follows, follower totals and emotes.
 * Records keep Twitch's field names so replies are built by picking fields.
 */

const requireId = (value, what) => {
  if ((typeof value !== 'string' && typeof value !== 'number') || String(value) === '') {
    throw controlError(`${what} must be a non-empty string`);
  }
  return String(value);
};

const requireList = (value, what) => {
  if (value === undefined) return [];
  if (!Array.isArray(value)) throw controlError(`${what} must be an array`);
  return value;
};

export class TwitchData {
  /** @type {Map<string, object>} */ users = new Map();
  /** @type {Map<string, object>} */ channels = new Map();
  /** @type {{user_id: string, broadcaster_id: string, followed_at: string}[]} */ follows = [];
  /** @type {Map<string, number>} */ followerTotals = new Map();
  emotes = { global: [], channel: new Map(), user: new Map() };
  #baseUrl;
  /** @type {Set<(login: string, live: boolean) => void>} */
  #liveWatchers = new Set();

  /** @param {() => string} baseUrl the server's http base, for image addresses */
  constructor(baseUrl) {
    this.#baseUrl = baseUrl;
  }

  /** Calls `watcher(login, live)` whenever a seeded channel goes live or offline. */
  watchLive(watcher) {
    this.#liveWatchers.add(watcher);
  }

  /** Whether the channel of `login` is live; a channel never seeded counts as live, as nothing says otherwise. */
  isLiveByLogin(login) {
    const user = this.userByLogin(login);
    return user ? this.channels.get(user.id).is_live : true;
  }

  reset() {
    this.users.clear();
    this.channels.clear();
    this.follows = [];
    this.followerTotals.clear();
    this.emotes = { global: [], channel: new Map(), user: new Map() };
  }

  /**
   * Adds or updates records; every key is optional.
   * @param {{users?: object[], channels?: object[], follows?: object[],
   *   followerTotals?: Record<string, number>,
   *   emotes?: {global?: object[], channel?: Record<string, object[]>, user?: Record<string, object[]>}}} seed
   */
  seed(seed = {}) {
    if (seed === null || typeof seed !== 'object') throw controlError('seed needs an object');
    for (const user of requireList(seed.users, 'users')) this.#upsertUser(user);
    for (const channel of requireList(seed.channels, 'channels')) this.#upsertChannel(channel);
    for (const follow of requireList(seed.follows, 'follows')) this.#addFollow(follow);
    for (const [id, total] of Object.entries(seed.followerTotals ?? {})) {
      if (!Number.isInteger(total) || total < 0) throw controlError(`follower total for ${id} must be a non-negative integer`);
      this.followerTotals.set(id, total);
    }
    if (seed.emotes !== undefined) this.#seedEmotes(seed.emotes);
    return this.summary();
  }

  summary() {
    return {
      users: this.users.size,
      liveChannels: [...this.channels.values()].filter((c) => c.is_live).length,
      follows: this.follows.length,
    };
  }

  #upsertUser(input) {
    if (!input || typeof input !== 'object') throw controlError('each user must be an object');
    const id = requireId(input.id, 'user id');
    const previous = this.users.get(id);
    const login = String(input.login ?? previous?.login ?? '').toLowerCase();
    if (!/^[a-z0-9_]{1,25}$/.test(login)) throw controlError(`user ${id} needs a login of 1-25 letters, digits or _`);
    const user = {
      id,
      login,
      display_name: login,
      type: '',
      broadcaster_type: '',
      description: '',
      profile_image_url: `${this.#baseUrl()}/jtv_user_pictures/${login}-profile_image-300x300.png`,
      offline_image_url: '',
      view_count: 0,
      created_at: '2016-12-14T20:32:28Z',
      color: '',
      ...previous,
      ...input,
      id,
      login,
    };
    this.users.set(id, user);
    if (!this.channels.has(id)) this.channels.set(id, this.#defaultChannel(id));
  }

  #defaultChannel(id) {
    return {
      broadcaster_id: id,
      title: '',
      game_id: '',
      game_name: '',
      broadcaster_language: 'en',
      tags: [],
      is_live: false,
      stream_id: `4${id.padStart(10, '0')}`,
      viewer_count: 0,
      started_at: null,
      is_mature: false,
      thumbnail_url: null,
    };
  }

  #upsertChannel(input) {
    if (!input || typeof input !== 'object') throw controlError('each channel must be an object');
    const id = requireId(input.broadcaster_id, 'channel broadcaster_id');
    const previous = this.channels.get(id);
    if (!previous) throw controlError(`unknown user ${id}: seed the user before its channel`);
    const channel = { ...previous, ...input, broadcaster_id: id };
    if (typeof channel.is_live !== 'boolean') throw controlError(`channel ${id}: is_live must be a boolean`);
    if (!Number.isInteger(channel.viewer_count) || channel.viewer_count < 0) {
      throw controlError(`channel ${id}: viewer_count must be a non-negative integer`);
    }
    const changed = previous.is_live !== channel.is_live;
    // A stream that starts again is a new stream with its own start.
    if (channel.is_live && (!channel.started_at || (changed && !input.started_at))) channel.started_at = nowIso().replace(/\.\d+Z$/, 'Z');
    this.channels.set(id, channel);
    if (changed) for (const watcher of this.#liveWatchers) watcher(this.users.get(id).login, channel.is_live);
  }

  #addFollow(input) {
    const userId = requireId(input?.user_id, 'follow user_id');
    const broadcasterId = requireId(input?.broadcaster_id, 'follow broadcaster_id');
    for (const id of [userId, broadcasterId]) if (!this.users.has(id)) throw controlError(`unknown user ${id} in a follow`);
    if (this.follows.some((f) => f.user_id === userId && f.broadcaster_id === broadcasterId)) return;
    this.follows.push({ user_id: userId, broadcaster_id: broadcasterId, followed_at: input.followed_at ?? nowIso() });
  }

  #seedEmotes(emotes) {
    if (emotes === null || typeof emotes !== 'object') throw controlError('emotes must be an object');
    if (emotes.global !== undefined) this.emotes.global = requireList(emotes.global, 'emotes.global').map((e) => this.#emote(e));
    for (const kind of ['channel', 'user']) {
      for (const [ownerId, list] of Object.entries(emotes[kind] ?? {})) {
        this.emotes[kind].set(ownerId, requireList(list, `emotes.${kind}.${ownerId}`).map((e) => this.#emote(e)));
      }
    }
  }

  /** `images: null` in a seed leaves the field out of replies. */
  #emote(input) {
    if (!input || typeof input !== 'object') throw controlError('each emote must be an object');
    const id = requireId(input.id, 'emote id');
    if (typeof input.name !== 'string' || input.name === '') throw controlError(`emote ${id} needs a name`);
    const base = `${this.#baseUrl()}/emoticons/v2/${encodeURIComponent(id)}/default/dark`;
    const emote = {
      emote_type: 'subscriptions',
      emote_set_id: '0',
      owner_id: '0',
      tier: '1000',
      format: ['static'],
      scale: ['1.0', '2.0', '3.0'],
      theme_mode: ['light', 'dark'],
      images: { url_1x: `${base}/1.0`, url_2x: `${base}/2.0`, url_4x: `${base}/3.0` },
      ...input,
      id,
    };
    if (!EMOTE_TYPES.includes(emote.emote_type)) {
      throw controlError(`emote ${id}: emote_type must be one of ${EMOTE_TYPES.join(', ')}`);
    }
    if (emote.images === null) delete emote.images;
    return emote;
  }

  /** @param {string} login */
  userByLogin(login) {
    const wanted = String(login).toLowerCase();
    for (const user of this.users.values()) if (user.login === wanted) return user;
    return undefined;
  }

  /** Helix's stream object, or null when the channel is offline or unknown. */
  stream(id) {
    const channel = this.channels.get(id);
    const user = this.users.get(id);
    if (!channel?.is_live || !user) return null;
    return {
      id: channel.stream_id,
      user_id: id,
      user_login: user.login,
      user_name: user.display_name,
      game_id: channel.game_id,
      game_name: channel.game_name,
      type: 'live',
      title: channel.title,
      tags: channel.tags,
      viewer_count: channel.viewer_count,
      started_at: channel.started_at,
      language: channel.broadcaster_language,
      thumbnail_url:
        channel.thumbnail_url ?? `${this.#baseUrl()}/previews-ttv/live_user_${user.login}-{width}x{height}.jpg`,
      tag_ids: [],
      is_mature: channel.is_mature,
    };
  }

  followerTotal(broadcasterId) {
    return this.followerTotals.get(broadcasterId) ?? this.follows.filter((f) => f.broadcaster_id === broadcasterId).length;
  }

  /** Global, the channel's and the user's own emotes, by name: what a chatter can type there. */
  emotesUsableBy(userId, broadcasterId) {
    const byName = new Map();
    const lists = [this.emotes.global, this.emotes.channel.get(broadcasterId) ?? [], this.emotes.user.get(userId) ?? []];
    for (const list of lists) for (const emote of list) byName.set(emote.name, emote);
    return byName;
  }

  emoteTemplate() {
    return `${this.#baseUrl()}/emoticons/v2/{{id}}/{{format}}/{{theme_mode}}/{{scale}}`;
  }
}
