import { TWITCH_IMAGE_BASE } from '../../shell/twitch/endpoints';
import { TwitchRequestError, helixJson } from '../../shell/twitch/helix';

/** One row of the followed-channels panel: a followed channel that is live now. */
export interface LiveFollowedChannel {
  id: string;
  broadcaster_login: string;
  display_name: string;
  game_name: string;
  title: string;
  viewer_count: number;
  thumbnail_url: string;
  is_live: true;
}

/** Twitch's picture for a user who has none of their own. */
export const DEFAULT_AVATAR_URL = `${TWITCH_IMAGE_BASE}/user-default-pictures-uv/ebe4cd89-b4f4-4cd9-adac-2f30151b4209-profile_image-70x70.png`;

const PAGE_SIZE = '100';

interface FollowedStream {
  user_id?: unknown;
  user_login?: unknown;
  user_name?: unknown;
  game_name?: unknown;
  title?: unknown;
  viewer_count?: unknown;
}

interface FollowedPage {
  data?: unknown;
  pagination?: { cursor?: unknown };
}

interface UsersReply {
  data?: { id?: unknown; profile_image_url?: unknown }[];
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

async function fetchFollowedPage(accessToken: string, userId: string, cursor: string | undefined) {
  let page: FollowedPage;
  try {
    page = await helixJson<FollowedPage>('/helix/streams/followed', accessToken, {
      query: { user_id: userId, first: PAGE_SIZE, after: cursor },
    });
  } catch (error) {
    if (error instanceof TwitchRequestError) throw new Error('Failed to fetch live followed streams', { cause: error });
    throw error;
  }
  if (!page || !Array.isArray(page.data)) throw new Error('Unreadable reply to live followed streams');
  const next = page.pagination?.cursor;
  return { streams: page.data as FollowedStream[], cursor: typeof next === 'string' && next ? next : undefined };
}

/** Profile images by user id; a refused request leaves the map empty (every channel gets the default avatar). */
async function fetchProfileImages(accessToken: string, ids: string[]): Promise<Map<string, string>> {
  const images = new Map<string, string>();
  let reply: UsersReply;
  try {
    reply = await helixJson<UsersReply>('/helix/users', accessToken, { query: { id: ids } });
  } catch (error) {
    if (error instanceof TwitchRequestError) return images;
    throw error;
  }
  for (const user of Array.isArray(reply?.data) ? reply.data : []) {
    const url = text(user?.profile_image_url);
    if (url) images.set(text(user.id), url);
  }
  return images;
}

/**
 * Every live channel the user follows, page by page, with its profile image; busiest first, ties in Twitch's
 * order. Rejects when a page cannot be had: pages already fetched are then dropped.
 */
export async function fetchLiveFollowedChannels(accessToken: string, userId: string): Promise<LiveFollowedChannel[]> {
  const channels: LiveFollowedChannel[] = [];
  const usedCursors = new Set<string>();
  let cursor: string | undefined;
  do {
    const page = await fetchFollowedPage(accessToken, userId, cursor);
    const ids = page.streams.map((stream) => text(stream?.user_id));
    const images = ids.length > 0 ? await fetchProfileImages(accessToken, ids) : new Map<string, string>();
    page.streams.forEach((stream, index) => {
      const viewers = Number(stream?.viewer_count);
      channels.push({
        id: ids[index],
        broadcaster_login: text(stream?.user_login),
        display_name: text(stream?.user_name),
        game_name: text(stream?.game_name),
        title: text(stream?.title),
        viewer_count: Number.isFinite(viewers) ? viewers : 0,
        thumbnail_url: images.get(ids[index]) ?? DEFAULT_AVATAR_URL,
        is_live: true,
      });
    });
    // A cursor Twitch already gave would send us round in a circle.
    if (page.cursor && usedCursors.has(page.cursor)) throw new Error('Twitch repeated a pagination cursor');
    if (page.cursor) usedCursors.add(page.cursor);
    cursor = page.cursor;
  } while (cursor);
  // Array.prototype.sort is stable: equal counts keep Twitch's order.
  return channels.sort((a, b) => b.viewer_count - a.viewer_count);
}
