import type { ChannelInfo } from './streamTypes';

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

/**
 * A record in `ChannelInfo`'s shape (a Helix search item, a saved grid entry) as a `ChannelInfo`, or null when it
 * lacks what the grid keys on (the id, and the login the player and chat need). Missing optional fields fall back
 * to empty, so one odd item cannot break a list.
 */
export function readChannelInfo(item: unknown): ChannelInfo | null {
  if (!item || typeof item !== 'object') return null;
  const fields = item as Record<string, unknown>;
  const id = text(fields.id);
  const login = text(fields.broadcaster_login);
  if (!id || !login) return null;
  return {
    id,
    broadcaster_login: login,
    display_name: text(fields.display_name) || login,
    thumbnail_url: text(fields.thumbnail_url),
    is_live: fields.is_live === true,
    game_name: text(fields.game_name),
    title: text(fields.title),
  };
}
