import { controlError, HttpError } from './http-io.mjs';
import { randomId } from './random-ids.mjs';

/** The service keeps this many lines a channel and answers at most this many. */
const KEPT_LINES = 800;

/** A tag value escaped as the chat line format writes it. */
export function escapeTagValue(value) {
  return String(value).replace(/[\\; \r\n]/g, (c) => ({ '\\': '\\\\', ';': '\\:', ' ': '\\s', '\r': '\\r', '\n': '\\n' })[c]);
}

const tagText = (tags) => Object.entries(tags).map(([key, value]) => `${key}=${escapeTagValue(value)}`).join(';');

/** Twitch's emotes tag for a text: each known emote word by its first and last code point ("25:0-4,12-16/1902:6-10"). */
export function emotesTag(text, emotesByName) {
  const byId = new Map();
  let at = 0;
  for (const word of text.split(/(\s+)/)) {
    const length = [...word].length;
    const emote = emotesByName.get(word);
    if (emote) byId.set(emote.id, [...(byId.get(emote.id) ?? []), `${at}-${at + length - 1}`]);
    at += length;
  }
  return [...byId].map(([id, ranges]) => `${id}:${ranges.join(',')}`).join('/');
}

/**
 * The public recent-messages service desktop chat clients read when they join a channel:
 * GET /api/v2/recent-messages/<login>?limit=N answers `{messages: [IRC lines with tags], error, error_code}`, the
 * oldest first, the service's own tags (`historical`, `rm-received-ts`) on each.
 */
export class RecentMessagesService {
  /** @type {Map<string, string[]>} lines by channel login */
  #lines = new Map();

  /**
   * @param {import('./twitch-data.mjs').TwitchData} data
   * @param {{now(): number}} clock
   */
  constructor(data, clock) {
    this.data = data;
    this.clock = clock;
  }

  reset() {
    this.#lines.clear();
  }

  routes() {
    return [{ method: 'GET', path: /^\/api\/v2\/recent-messages\/([^/]+)$/, handler: (ctx) => this.#get(ctx) }];
  }

  #get(ctx) {
    const login = decodeURIComponent(ctx.params[0]).toLowerCase();
    const limitText = ctx.url.searchParams.get('limit');
    const limit = limitText === null ? KEPT_LINES : Number(limitText);
    if (!Number.isInteger(limit) || limit < 0) {
      throw new HttpError(400, { messages: [], error: 'Invalid limit', error_code: 'invalid_limit' });
    }
    const lines = this.#lines.get(login) ?? [];
    return { json: { messages: limit === 0 ? [] : lines.slice(-limit), error: null, error_code: null } };
  }

  // Control calls.

  /**
   * `{broadcaster_user_id, lines}`: the channel's recent lines, replacing any before. Each line is a raw string
   * (kept as given, a malformed one too), or `{chatter_user_id, text, message_id?, ago_seconds?, action?, reply_to?,
   * tags?}` (a PRIVMSG with Twitch's tags, emotes by position, `tags` added as they are), `{clear_message_id}` (a
   * CLEARMSG) or `{clear_user_id}` / `{clear_chat: true}` (a CLEARCHAT). @returns {{lines: string[]}}
   */
  setRecentMessages({ broadcaster_user_id, lines } = {}) {
    const broadcaster = this.data.users.get(String(broadcaster_user_id ?? ''));
    if (!broadcaster) throw controlError(`unknown broadcaster ${JSON.stringify(broadcaster_user_id)}`);
    if (!Array.isArray(lines)) throw controlError('lines must be an array');
    const now = this.clock.now();
    const written = [];
    const byId = new Map();
    for (const line of lines) {
      const text = typeof line === 'string' ? line : this.#line(broadcaster, line, now, byId);
      written.push(text);
    }
    this.#lines.set(broadcaster.login, written.slice(-KEPT_LINES));
    return { lines: written };
  }

  #line(broadcaster, line, now, byId) {
    if (!line || typeof line !== 'object') throw controlError('each line is a string or an object');
    const ts = now - (line.ago_seconds ?? 0) * 1000;
    const service = { historical: '1', 'rm-received-ts': String(ts + 3) };
    const room = `#${broadcaster.login}`;
    if (line.clear_message_id !== undefined) {
      const target = byId.get(line.clear_message_id);
      const tags = { ...service, login: target?.login ?? '', 'room-id': broadcaster.id, 'target-msg-id': line.clear_message_id, 'tmi-sent-ts': String(ts) };
      return `@${tagText(tags)} :tmi.twitch.tv CLEARMSG ${room} :${target?.text ?? ''}`;
    }
    if (line.clear_user_id !== undefined) {
      const user = this.data.users.get(String(line.clear_user_id));
      if (!user) throw controlError(`unknown clear_user_id ${JSON.stringify(line.clear_user_id)}`);
      const tags = { ...service, 'room-id': broadcaster.id, 'target-user-id': user.id, 'tmi-sent-ts': String(ts) };
      return `@${tagText(tags)} :tmi.twitch.tv CLEARCHAT ${room} :${user.login}`;
    }
    if (line.clear_chat === true) return `@${tagText({ ...service, 'room-id': broadcaster.id, 'tmi-sent-ts': String(ts) })} :tmi.twitch.tv CLEARCHAT ${room}`;
    const chatter = this.data.users.get(String(line.chatter_user_id ?? ''));
    if (!chatter || typeof line.text !== 'string' || line.text === '') throw controlError('a message line needs a seeded chatter_user_id and a text');
    const id = line.message_id ?? randomId();
    const parent = line.reply_to === undefined ? null : byId.get(line.reply_to);
    if (line.reply_to !== undefined && !parent) throw controlError(`reply_to names no earlier line: ${JSON.stringify(line.reply_to)}`);
    const text = parent ? `@${parent.login} ${line.text}` : line.text;
    const tags = {
      ...service,
      'badge-info': '',
      badges: '',
      color: chatter.color ?? '',
      'display-name': chatter.display_name,
      emotes: emotesTag(text, this.data.emotesUsableBy(chatter.id, broadcaster.id)),
      'first-msg': '0',
      flags: '',
      id,
      mod: '0',
      ...(parent && {
        'reply-parent-display-name': parent.displayName,
        'reply-parent-msg-body': parent.text,
        'reply-parent-msg-id': parent.id,
        'reply-parent-user-id': parent.userId,
        'reply-parent-user-login': parent.login,
      }),
      'room-id': broadcaster.id,
      subscriber: '0',
      'tmi-sent-ts': String(ts),
      turbo: '0',
      'user-id': chatter.id,
      'user-type': '',
      ...line.tags,
    };
    byId.set(id, { id, login: chatter.login, displayName: chatter.display_name, userId: chatter.id, text });
    const body = line.action === true ? `\u0001ACTION ${text}\u0001` : text;
    return `@${tagText(tags)} :${chatter.login}!${chatter.login}@${chatter.login}.tmi.twitch.tv PRIVMSG ${room} :${body}`;
  }
}
