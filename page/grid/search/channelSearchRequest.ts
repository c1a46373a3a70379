import { TwitchRequestError, helixJson } from '../../shell/twitch/helix';
import type { ChannelInfo } from '../state/streamTypes';

/** How many channels one search lists. */
export const SEARCH_RESULT_COUNT = 10;

const SEARCH_FAILED = 'Search failed';

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

/**
 * One item of Helix's channel search as a `ChannelInfo`, or null when it lacks what the grid keys on (the id, and
 * the login the player and chat need). Missing optional fields fall back to empty, so one odd item cannot break the list.
 */
function toChannelInfo(item: unknown): ChannelInfo | null {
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

/**
 * Live channels matching `query`, sent as typed (URL search parameters encode it), in Twitch's order. Rejects with
 * an Error whose message is what the search box keeps as its error: "Search failed" for an unsuccessful reply or an
 * unreadable body, else the failure's own message.
 */
export async function searchLiveChannels(query: string, accessToken: string): Promise<ChannelInfo[]> {
  let body: unknown;
  try {
    body = await helixJson<unknown>('/helix/search/channels', accessToken, {
      query: { query, first: SEARCH_RESULT_COUNT, live_only: 'true' },
    });
  } catch (error) {
    if (error instanceof TwitchRequestError || error instanceof SyntaxError) throw new Error(SEARCH_FAILED, { cause: error });
    throw error instanceof Error && error.message ? error : new Error(SEARCH_FAILED, { cause: error });
  }
  const data = body && typeof body === 'object' ? (body as { data?: unknown }).data : undefined;
  if (!Array.isArray(data)) throw new Error(SEARCH_FAILED);
  return data.map(toChannelInfo).filter((channel): channel is ChannelInfo => channel !== null);
}
