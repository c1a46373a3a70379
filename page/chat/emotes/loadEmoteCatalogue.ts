import { helixRequest, TwitchRequestError } from '../../shell/twitch/helix';
import { storeEmoteCategories } from '../emoteCache';
import { emoteFallbackUrl } from './emoteImages';
import type { Emote, EmoteCategory } from './emoteTypes';

type Entry = Record<string, unknown>;

/** The user's emote groups by `emote_type`, in the order they stand in the catalogue after "My Channel". */
const USER_CATEGORIES = ['Subscriptions', 'Follower', 'Hype Train', 'Bits', 'Twitch', 'Other'] as const;
type UserCategory = (typeof USER_CATEGORIES)[number];

const CATEGORY_BY_TYPE: Record<string, UserCategory> = {
  subscriptions: 'Subscriptions',
  bitstier: 'Bits',
  follower: 'Follower',
  hypetrain: 'Hype Train',
  twitch: 'Twitch',
};

function categoryOfEmoteType(emoteType: unknown): UserCategory {
  return typeof emoteType === 'string' && Object.hasOwn(CATEGORY_BY_TYPE, emoteType) ? CATEGORY_BY_TYPE[emoteType] : 'Other';
}

const text = (value: unknown): string | undefined => (typeof value === 'string' && value !== '' ? value : undefined);

const imageUrl = (entry: Entry): string | undefined => {
  const images = entry.images;
  return images && typeof images === 'object' ? text((images as Entry).url_1x) : undefined;
};

/** The entries of a reply's `data`, or null when it has none. Items that are not objects are left out. */
function entriesOf(reply: unknown): Entry[] | null {
  const data = reply && typeof reply === 'object' ? (reply as Entry).data : undefined;
  if (!Array.isArray(data)) return null;
  return data.filter((item): item is Entry => item !== null && typeof item === 'object');
}

/** One catalogue request: the reply, or its status and text when Twitch refused it. Other failures throw. */
async function getEmotes(
  path: string,
  accessToken: string,
  query: Record<string, string>,
  label: string,
): Promise<{ ok: true; reply: unknown } | { ok: false; status: number; body: string }> {
  try {
    const response = await helixRequest(path, accessToken, { query });
    console.log(`useTwitchEmotes - ${label} emotes response status:`, response.status);
    return { ok: true, reply: await response.json() };
  } catch (error) {
    if (!(error instanceof TwitchRequestError)) throw error;
    console.log(`useTwitchEmotes - ${label} emotes response status:`, error.status);
    return { ok: false, status: error.status, body: error.body };
  }
}

function noData(what: string): Error {
  return new Error(`The ${what} emotes reply has no data`);
}

async function globalCategory(accessToken: string): Promise<EmoteCategory | null> {
  console.log('useTwitchEmotes - fetching global emotes...');
  const result = await getEmotes('/helix/chat/emotes/global', accessToken, {}, 'global');
  if (!result.ok) {
    console.error('Failed to fetch global emotes:', result.status, result.body);
    return null;
  }
  const entries = entriesOf(result.reply);
  console.log('Global emotes response:', entries?.length ?? 0, 'emotes');
  if (!entries) throw noData('global');
  // A global emote without an image address is dropped rather than guessed.
  const emotes = entries.flatMap((entry): Emote[] => {
    const id = text(entry.id);
    const name = text(entry.name);
    const url = imageUrl(entry);
    return id && name && url ? [{ id, name, url }] : [];
  });
  return emotes.length > 0 ? { name: 'Global', emotes } : null;
}

async function ownChannelCategory(accessToken: string, userId: string): Promise<EmoteCategory | null> {
  console.log('useTwitchEmotes - fetching channel emotes for broadcaster_id:', userId);
  const result = await getEmotes('/helix/chat/emotes', accessToken, { broadcaster_id: userId }, 'channel');
  if (!result.ok) {
    // Most viewers are not broadcasters: a refusal here is expected, not an error.
    console.log('No channel emotes (not a broadcaster or no emotes):', result.status);
    return null;
  }
  const entries = entriesOf(result.reply) ?? [];
  console.log('Channel emotes response:', entries.length, 'emotes');
  const emotes = entries.flatMap((entry): Emote[] => {
    const id = text(entry.id);
    const name = text(entry.name);
    return id && name ? [{ id, name, url: imageUrl(entry) ?? emoteFallbackUrl(id) }] : [];
  });
  return emotes.length > 0 ? { name: 'My Channel', emotes } : null;
}

/** The cursor of a reply's next page, or undefined on the last page. */
function nextCursor(reply: unknown): string | undefined {
  const pagination = reply && typeof reply === 'object' ? (reply as Entry).pagination : undefined;
  return pagination && typeof pagination === 'object' ? text((pagination as Entry).cursor) : undefined;
}

/**
 * Every emote the user may use. Twitch pages this list, and a user with many subscriptions has more than one page,
 * so the cursor is followed; a cursor that comes back again ends the walk rather than looping. A refused page keeps
 * the pages before it.
 */
async function userEmoteEntries(accessToken: string, userId: string): Promise<Entry[]> {
  const entries: Entry[] = [];
  const seenCursors = new Set<string>();
  let cursor: string | undefined;
  do {
    const query: Record<string, string> = cursor ? { user_id: userId, after: cursor } : { user_id: userId };
    const result = await getEmotes('/helix/chat/emotes/user', accessToken, query, 'user');
    if (!result.ok) {
      console.error('Failed to fetch user emotes:', result.status, result.body);
      return entries;
    }
    const page = entriesOf(result.reply);
    console.log('User emotes response:', page?.length ?? 0, 'emotes');
    if (!page) throw noData('user');
    entries.push(...page);
    if (cursor) seenCursors.add(cursor);
    cursor = nextCursor(result.reply);
  } while (cursor && !seenCursors.has(cursor));
  return entries;
}

async function userCategories(accessToken: string, userId: string): Promise<EmoteCategory[]> {
  console.log('useTwitchEmotes - fetching user emotes for user_id:', userId);
  const entries = await userEmoteEntries(accessToken, userId);
  const groups = new Map<UserCategory, Emote[]>(USER_CATEGORIES.map((name) => [name, []]));
  for (const entry of entries) {
    const id = text(entry.id);
    const name = text(entry.name);
    if (!id || !name) {
      console.log('Skipping emote with missing data:', name ?? entry.id);
      continue;
    }
    const formats = entry.format;
    const format = (Array.isArray(formats) && text(formats[0])) || 'static';
    groups.get(categoryOfEmoteType(entry.emote_type))!.push({ id, name, url: imageUrl(entry) ?? emoteFallbackUrl(id, format) });
  }
  return USER_CATEGORIES.flatMap((name) => {
    const emotes = groups.get(name)!;
    return emotes.length > 0 ? [{ name, emotes }] : [];
  });
}

/**
 * Asks Twitch for the emotes the user can use, one request after the other (the user's own list page by page), and
 * sorts them into categories.
 * A refused request leaves its categories out; any other failure yields no catalogue at all. A non-empty result
 * becomes the page-wide cache.
 */
export async function loadEmoteCatalogue(accessToken: string, userId: string): Promise<EmoteCategory[]> {
  try {
    const categories: EmoteCategory[] = [];
    const global = await globalCategory(accessToken);
    if (global) categories.push(global);
    const own = await ownChannelCategory(accessToken, userId);
    if (own) categories.push(own);
    categories.push(...(await userCategories(accessToken, userId)));

    console.log('Total emote categories:', categories.length);
    if (categories.length > 0) {
      storeEmoteCategories(userId, categories);
      console.log('useTwitchEmotes - cached', categories.length, 'categories for user', userId);
    } else {
      console.log('useTwitchEmotes - no categories to cache');
    }
    return categories;
  } catch (error) {
    console.error('Failed to fetch emotes:', error);
    return [];
  }
}
