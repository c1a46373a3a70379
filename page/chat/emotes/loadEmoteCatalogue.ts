import { helixRequest, TwitchRequestError } from '../../shell/twitch/helix';
import { CatalogueBuilder, categoryOfEmoteType } from './emoteCategories';
import type { CategoryName } from './emoteCategories';
import { emoteTemplateUrl, isUsableEmoteId, pickerFormat } from './emoteImages';
import type { EmoteCategory } from './emoteTypes';

type Entry = Record<string, unknown>;

/** Called with the whole catalogue gathered so far whenever it grew. */
export type CatalogueProgress = (categories: EmoteCategory[]) => void;

export interface CatalogueResult {
  categories: EmoteCategory[];
  /** False when a request failed or a reply could not be read: the catalogue is what came before. */
  complete: boolean;
}

/** Far more pages than any user needs (Twitch answers a few emotes a page); a cursor that never ends stops here. */
const MAX_USER_PAGES = 1000;

const text = (value: unknown): string | undefined => (typeof value === 'string' && value !== '' ? value : undefined);

const imageUrl = (entry: Entry): string | undefined => {
  const images = entry.images;
  return images && typeof images === 'object' ? text((images as Entry).url_1x) : undefined;
};

function replyField(reply: unknown, field: string): unknown {
  return reply && typeof reply === 'object' ? (reply as Entry)[field] : undefined;
}

/** The entries of a reply's `data`, or null when it has none. Items that are not objects are left out. */
function entriesOf(reply: unknown): Entry[] | null {
  const data = replyField(reply, 'data');
  if (!Array.isArray(data)) return null;
  return data.filter((item): item is Entry => item !== null && typeof item === 'object');
}

/** The cursor of a reply's next page, or undefined on the last page. */
function nextCursor(reply: unknown): string | undefined {
  const pagination = replyField(reply, 'pagination');
  return pagination && typeof pagination === 'object' ? text((pagination as Entry).cursor) : undefined;
}

/** One catalogue request: the reply, or its status and text when Twitch refused it. Other failures throw. */
async function getEmotes(
  path: string,
  accessToken: string,
  query: Record<string, string>,
): Promise<{ ok: true; reply: unknown } | { ok: false; status: number; body: string }> {
  try {
    const response = await helixRequest(path, accessToken, { query });
    return { ok: true, reply: await response.json() };
  } catch (error) {
    if (!(error instanceof TwitchRequestError)) throw error;
    return { ok: false, status: error.status, body: error.body };
  }
}

function noData(what: string): Error {
  return new Error(`The ${what} emotes reply has no data`);
}

/** The entry's id and name when both are usable, else undefined. */
function idAndName(entry: Entry): { id: string; name: string } | undefined {
  const id = text(entry.id);
  const name = text(entry.name);
  return isUsableEmoteId(id) && name ? { id, name } : undefined;
}

async function addGlobal(builder: CatalogueBuilder, accessToken: string): Promise<void> {
  const result = await getEmotes('/helix/chat/emotes/global', accessToken, {});
  if (!result.ok) {
    console.error('Failed to fetch global emotes:', result.status, result.body);
    return;
  }
  const entries = entriesOf(result.reply);
  if (!entries) throw noData('global');
  // A global emote without an image address is dropped rather than guessed.
  for (const entry of entries) {
    const emote = idAndName(entry);
    const url = imageUrl(entry);
    if (emote && url) builder.add('Global', { ...emote, url });
  }
}

async function addOwnChannel(builder: CatalogueBuilder, accessToken: string, userId: string): Promise<void> {
  const result = await getEmotes('/helix/chat/emotes', accessToken, { broadcaster_id: userId });
  // Most viewers are not broadcasters: a refusal here is expected, not an error.
  if (!result.ok) return;
  const entries = entriesOf(result.reply) ?? [];
  const template = replyField(result.reply, 'template');
  for (const entry of entries) {
    const emote = idAndName(entry);
    if (emote) builder.add('My Channel', { ...emote, url: imageUrl(entry) ?? emoteTemplateUrl(template, emote.id, pickerFormat(entry.format)) });
  }
}

/**
 * Every page of the emotes the user may use, sorted in as each page arrives. Twitch answers a few emotes a page and
 * repeats some; a cursor that comes back again ends the walk rather than looping. A refused page keeps the pages
 * before it; a rate-limited one is waited for and asked again (the limiter), and one that stays so leaves the load
 * unfinished.
 */
async function addUserEmotes(
  builder: CatalogueBuilder,
  accessToken: string,
  query: Record<string, string>,
  onPage: () => void,
): Promise<void> {
  const seenCursors = new Set<string>();
  let cursor: string | undefined;
  for (let page = 0; page < MAX_USER_PAGES; page += 1) {
    const result = await getEmotes('/helix/chat/emotes/user', accessToken, cursor ? { ...query, after: cursor } : query);
    if (!result.ok) {
      console.error('Failed to fetch user emotes:', result.status, result.body);
      // Still rate limited after the limiter's waits: the pages after this one are missing, not absent.
      if (result.status === 429) throw new Error('User emotes stopped by the rate limit');
      return;
    }
    const entries = entriesOf(result.reply);
    if (!entries) throw noData('user');
    const template = replyField(result.reply, 'template');
    let added = false;
    for (const entry of entries) {
      const emote = idAndName(entry);
      if (!emote) {
        console.log('Skipping emote with missing data:', text(entry.name) ?? entry.id);
        continue;
      }
      const category: CategoryName = categoryOfEmoteType(entry.emote_type);
      const url = imageUrl(entry) ?? emoteTemplateUrl(template, emote.id, pickerFormat(entry.format));
      added = builder.add(category, { ...emote, url }) || added;
    }
    if (added) onPage();
    if (cursor) seenCursors.add(cursor);
    cursor = nextCursor(result.reply);
    if (!cursor || seenCursors.has(cursor)) return;
  }
}

async function gather(steps: (builder: CatalogueBuilder, report: () => void) => Promise<void>, onProgress: CatalogueProgress) {
  const builder = new CatalogueBuilder();
  const report = () => onProgress(builder.categories());
  try {
    await steps(builder, report);
    return { categories: builder.categories(), complete: true };
  } catch (error) {
    console.error('Failed to fetch emotes:', error);
    return { categories: builder.categories(), complete: false };
  }
}

/**
 * The emotes the user can use: global ones, the user's own channel's, then every page of the user's list, one
 * request after the other, each emote once and sorted into categories. `onProgress` sees the catalogue grow. A
 * refused request leaves its categories out; any other failure ends the load with what came before.
 */
export function loadEmoteCatalogue(accessToken: string, userId: string, onProgress: CatalogueProgress = () => {}): Promise<CatalogueResult> {
  return gather(async (builder, report) => {
    await addGlobal(builder, accessToken);
    report();
    await addOwnChannel(builder, accessToken, userId);
    report();
    await addUserEmotes(builder, accessToken, { user_id: userId }, report);
  }, onProgress);
}

/**
 * The user's emotes as Twitch lists them for one channel: the request names the channel, so its follower emotes
 * are among them even when the user does not follow it.
 */
export function loadChannelEmotes(
  accessToken: string,
  userId: string,
  broadcasterId: string,
  onProgress: CatalogueProgress = () => {},
): Promise<CatalogueResult> {
  return gather((builder, report) => addUserEmotes(builder, accessToken, { user_id: userId, broadcaster_id: broadcasterId }, report), onProgress);
}
