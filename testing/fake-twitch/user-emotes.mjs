import { decodeCursor, encodeCursor } from './pagination.mjs';

/** The `emote_type` values Twitch documents for the emotes a user may use. */
export const EMOTE_TYPES = Object.freeze([
  'none', 'bitstier', 'follower', 'subscriptions', 'channelpoints', 'rewards', 'hypetrain', 'prime', 'turbo', 'smilies',
  'globals', 'owl2019', 'twofactor', 'limitedtime',
]);

const FIELDS = ['id', 'name', 'emote_type', 'emote_set_id', 'owner_id', 'format', 'scale', 'theme_mode'];

const pick = (emote) => Object.fromEntries(FIELDS.filter((f) => f in emote).map((f) => [f, emote[f]]));

/**
 * Every emote the user may use: the seeded list, then the follower emotes of `broadcasterId` (Twitch guarantees
 * those when the channel is named) that the list does not hold yet.
 */
function usableEmotes(data, userId, broadcasterId) {
  const own = data.emotes.user.get(userId) ?? [];
  const ids = new Set(own.map((e) => e.id));
  const follower = broadcasterId
    ? (data.emotes.channel.get(broadcasterId) ?? []).filter((e) => e.emote_type === 'follower' && !ids.has(e.id))
    : [];
  return [...own, ...follower];
}

/**
 * One page of Get User Emotes as Twitch answers it: a few entries a page (the size is Twitch's, a setting here),
 * entries without `images` (the reply's `template` builds the address), and from the second page on one entry of
 * an earlier page again, the user's own emotes first, as Twitch repeats them across pages.
 */
export function userEmotesPage(data, { userId, broadcasterId, after, pageSize }) {
  const list = usableEmotes(data, userId, broadcasterId);
  const page = after ? decodeCursor(after, 1) : 0;
  const offset = page * pageSize;
  const fresh = list.slice(offset, offset + pageSize);
  const earlier = list.slice(0, Math.min(offset, list.length));
  const ownEarlier = earlier.filter((e) => e.owner_id === userId);
  const pool = ownEarlier.length > 0 ? ownEarlier : earlier;
  const entries = page > 0 && pool.length > 0 && fresh.length > 0 ? [pool[(page - 1) % pool.length], ...fresh] : fresh;
  return {
    data: entries.map(pick),
    template: data.emoteTemplate(),
    pagination: offset + pageSize < list.length ? { cursor: encodeCursor(page + 1) } : {},
  };
}
