import { helixError } from './http-io.mjs';
import { paginate } from './pagination.mjs';
import { userEmotesPage } from './user-emotes.mjs';

const USER_FIELDS = ['id', 'login', 'display_name', 'type', 'broadcaster_type', 'description', 'profile_image_url', 'offline_image_url', 'view_count', 'created_at'];
const MAX_LOOKUPS = 100;

const pick = (record, fields) => Object.fromEntries(fields.filter((f) => f in record).map((f) => [f, record[f]]));

function required(query, name) {
  const value = query.get(name);
  if (value === null || value === '') throw helixError(400, `Missing required parameter "${name}"`);
  return value;
}

function requireOwnUser(query, auth) {
  const userId = required(query, 'user_id');
  if (userId !== auth.userId) throw helixError(400, "The ID in user_id must match the user ID found in the request's OAuth token.");
  return userId;
}

/**
 * The read-only Helix endpoints the page uses. Each route names the scope Twitch requires for it.
 * @param {import('./twitch-data.mjs').TwitchData} data
 * @param {() => {userEmotesPageSize: number}} config
 */
export function helixDataRoutes(data, config) {
  const users = (query, auth) => {
    const ids = query.getAll('id');
    const logins = query.getAll('login');
    if (ids.length + logins.length > MAX_LOOKUPS) {
      throw helixError(400, `The parameters "id" and "login" may be given at most ${MAX_LOOKUPS} times in all`);
    }
    const found = ids.length + logins.length === 0
      ? [data.users.get(auth.userId)]
      : [...ids.map((id) => data.users.get(id)), ...logins.map((login) => data.userByLogin(login))];
    return { json: { data: found.filter(Boolean).map((u) => pick(u, USER_FIELDS)) } };
  };

  // Twitch matches the start of the broadcaster's name, and with live_only also the start of the category's.
  const searchChannels = (query) => {
    const text = required(query, 'query').toLowerCase();
    const liveOnly = query.get('live_only') === 'true';
    // Exact names first, then name prefixes, then category prefixes: a rough stand-in for Twitch's relevance.
    const rank = (user, channel) => {
      const names = [user.login, user.display_name.toLowerCase()];
      if (names.includes(text)) return 0;
      if (names.some((n) => n.startsWith(text))) return 1;
      return liveOnly && String(channel.game_name ?? '').toLowerCase().startsWith(text) ? 2 : -1;
    };
    const matches = [...data.users.values()]
      .map((user) => {
        const channel = data.channels.get(user.id);
        return { user, channel, rank: rank(user, channel) };
      })
      .filter(({ channel, rank: r }) => r >= 0 && (!liveOnly || channel.is_live))
      .sort((a, b) => a.rank - b.rank)
      .map(({ user, channel }) => ({
        broadcaster_language: channel.broadcaster_language,
        broadcaster_login: user.login,
        display_name: user.display_name,
        game_id: channel.game_id,
        game_name: channel.game_name,
        id: user.id,
        is_live: channel.is_live,
        tag_ids: [],
        tags: channel.tags,
        thumbnail_url: user.profile_image_url,
        title: channel.title,
        started_at: channel.is_live ? channel.started_at : '',
      }));
    return { json: paginate(matches, query, { fallback: 20, max: 100 }) };
  };

  const streams = (query) => {
    const userIds = query.getAll('user_id');
    const logins = query.getAll('user_login');
    if (userIds.length + logins.length > MAX_LOOKUPS) {
      throw helixError(400, `The parameters "user_id" and "user_login" may be given at most ${MAX_LOOKUPS} times in all`);
    }
    const wanted = userIds.length + logins.length === 0
      ? [...data.channels.keys()]
      : [...userIds, ...logins.map((login) => data.userByLogin(login)?.id)];
    const live = [...new Set(wanted)].map((id) => id && data.stream(id)).filter(Boolean);
    live.sort((a, b) => b.viewer_count - a.viewer_count);
    return { json: paginate(live, query, { fallback: 20, max: 100 }) };
  };

  // Seeding order, not viewer order: lets tests see that the page sorts the list itself.
  const followedStreams = (query, auth) => {
    const userId = requireOwnUser(query, auth);
    const live = data.follows.filter((f) => f.user_id === userId).map((f) => data.stream(f.broadcaster_id)).filter(Boolean);
    return { json: paginate(live, query, { fallback: 100, max: 100 }) };
  };

  // Like Helix, the list itself is only for the broadcaster; everyone gets the total.
  const followers = (query, auth) => {
    const broadcasterId = required(query, 'broadcaster_id');
    const list = auth.userId === broadcasterId
      ? data.follows.filter((f) => f.broadcaster_id === broadcasterId).map((f) => {
          const user = data.users.get(f.user_id);
          return { user_id: user.id, user_login: user.login, user_name: user.display_name, followed_at: f.followed_at };
        })
      : [];
    return { json: { total: data.followerTotal(broadcasterId), ...paginate(list, query, { fallback: 20, max: 100 }) } };
  };

  const emoteFields = (extra) => ['id', 'name', 'images', ...extra, 'format', 'scale', 'theme_mode'];

  const globalEmotes = () => ({
    json: { data: data.emotes.global.map((e) => pick(e, emoteFields([]))), template: data.emoteTemplate() },
  });

  const channelEmotes = (query) => {
    const broadcasterId = required(query, 'broadcaster_id');
    const list = data.emotes.channel.get(broadcasterId) ?? [];
    return { json: { data: list.map((e) => pick(e, emoteFields(['tier', 'emote_type', 'emote_set_id']))), template: data.emoteTemplate() } };
  };

  const userEmotes = (query, auth) => {
    const userId = requireOwnUser(query, auth);
    // The endpoint takes no `first`: the page size is Twitch's choice, a setting here.
    const page = userEmotesPage(data, {
      userId,
      broadcasterId: query.get('broadcaster_id'),
      after: query.get('after'),
      pageSize: config().userEmotesPageSize,
    });
    return { json: page };
  };

  return [
    { method: 'GET', path: '/helix/users', handler: users },
    { method: 'GET', path: '/helix/search/channels', handler: searchChannels },
    { method: 'GET', path: '/helix/streams', handler: streams },
    { method: 'GET', path: '/helix/streams/followed', scope: 'user:read:follows', handler: followedStreams },
    { method: 'GET', path: '/helix/channels/followers', handler: followers },
    { method: 'GET', path: '/helix/chat/emotes/global', handler: globalEmotes },
    { method: 'GET', path: '/helix/chat/emotes', handler: channelEmotes },
    { method: 'GET', path: '/helix/chat/emotes/user', scope: 'user:read:emotes', handler: userEmotes },
  ];
}
