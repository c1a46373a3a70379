import { checkedEmotes, type EmoteCandidate } from './emoteChecks';
import { asObject, asObjects, type JsonObject } from './replyShapes';
import type { ServiceEmote } from './emoteServices';

// 7TV marks zero-width emotes twice: on the emote itself (its data's flags) and on its entry in a set.
const EMOTE_ZERO_WIDTH = 1 << 8;
const ACTIVE_ZERO_WIDTH = 1 << 0;
// The formats the engine decodes, best first; each comes animated where the emote is.
const FORMATS = ['WEBP', 'AVIF', 'GIF', 'PNG'];

const flags = (value: unknown): number => (typeof value === 'number' && Number.isInteger(value) ? value : 0);

function file(files: JsonObject[], scale: string, format: string): JsonObject | undefined {
  return files.find((f) => f.format === format && typeof f.name === 'string' && f.name.startsWith(`${scale}.`));
}

/** One active emote of a set: `data.host.url` joined with the names of its 1x and 2x files of one format. */
function candidate(active: JsonObject): EmoteCandidate {
  const data = asObject(active.data) ?? {};
  const host = asObject(data.host) ?? {};
  const files = asObjects(host.files);
  const format = FORMATS.find((f) => file(files, '1x', f));
  const one = format ? file(files, '1x', format) : undefined;
  const two = format ? file(files, '2x', format) : undefined;
  const base = typeof host.url === 'string' ? host.url.replace(/\/+$/, '') : undefined;
  return {
    id: active.id,
    code: active.name,
    url1x: base && one ? `${base}/${String(one.name)}` : undefined,
    ...(base && two && { url2x: `${base}/${String(two.name)}` }),
    width: one?.width,
    height: one?.height,
    zeroWidth: (flags(active.flags) & ACTIVE_ZERO_WIDTH) !== 0 || (flags(data.flags) & EMOTE_ZERO_WIDTH) !== 0,
  };
}

/** The emotes of an emote set (`GET /emote-sets/global`, or the `emote_set` of a user connection). */
export function sevenTvSetEmotes(set: unknown, setName: string): ServiceEmote[] {
  return checkedEmotes('seventv', setName, asObjects(asObject(set)?.emotes).map(candidate));
}

/** `GET /users/twitch/{id}`: the channel's connection, whose active set is `emote_set`. */
export function sevenTvChannelEmotes(reply: unknown): ServiceEmote[] {
  return sevenTvSetEmotes(asObject(reply)?.emote_set, 'channel');
}
