import { TwitchRequestError, helixJson } from '../../shell/twitch/helix';
import { readChannelInfo } from '../state/channelInfo';
import type { ChannelInfo } from '../state/streamTypes';

/** How many channels one search lists. */
export const SEARCH_RESULT_COUNT = 10;

const SEARCH_FAILED = 'Search failed';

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
  return data.map(readChannelInfo).filter((channel): channel is ChannelInfo => channel !== null);
}
