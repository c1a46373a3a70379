import { helixJson } from '../../shell/twitch/helix';
import type { ChannelInfo } from '../state/streamTypes';

/** What Twitch says about the logins that launches named, each in the order asked. */
export interface LaunchLookup {
  /** Live channels, ready for the grid. */
  live: ChannelInfo[];
  /** Logins of no Twitch user. */
  unknown: string[];
  /** Channels that are not live now (shown by their display name). */
  offline: string[];
}

/** Helix takes this many logins or ids in one request. */
const PER_REQUEST = 100;

type Item = Record<string, unknown>;

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

function items(reply: unknown): Item[] {
  const data = reply && typeof reply === 'object' ? (reply as { data?: unknown }).data : undefined;
  if (!Array.isArray(data)) throw new Error('Unreadable Helix reply');
  return data.filter((item): item is Item => Boolean(item) && typeof item === 'object');
}

/**
 * Looks the logins up as users, then their live streams. Rejects when either request fails: the caller cannot tell
 * unknown from offline then.
 */
export async function lookUpLaunchChannels(logins: readonly string[], accessToken: string): Promise<LaunchLookup> {
  const asked = logins.slice(0, PER_REQUEST);
  const users = items(await helixJson('/helix/users', accessToken, { query: { login: asked } }));
  const byLogin = new Map(
    users.filter((user) => text(user.id) && text(user.login)).map((user) => [text(user.login).toLowerCase(), user]),
  );
  const found = asked.flatMap((login) => {
    const user = byLogin.get(login.toLowerCase());
    return user ? [user] : [];
  });
  const streams =
    found.length === 0
      ? []
      : items(
          await helixJson('/helix/streams', accessToken, {
            query: { user_id: found.map((user) => text(user.id)), first: PER_REQUEST },
          }),
        );
  const streamOf = new Map(streams.map((stream) => [text(stream.user_id), stream]));

  const lookup: LaunchLookup = { live: [], unknown: [], offline: [] };
  for (const login of asked) {
    const user = byLogin.get(login.toLowerCase());
    if (!user) {
      lookup.unknown.push(login);
      continue;
    }
    const displayName = text(user.display_name) || text(user.login);
    const stream = streamOf.get(text(user.id));
    if (!stream) {
      lookup.offline.push(displayName);
      continue;
    }
    lookup.live.push({
      id: text(user.id),
      broadcaster_login: text(user.login),
      display_name: displayName,
      thumbnail_url: text(user.profile_image_url),
      is_live: true,
      game_name: text(stream.game_name),
      title: text(stream.title),
    });
  }
  return lookup;
}
