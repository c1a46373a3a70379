import { checkedEmotes, type EmoteCandidate } from './emoteChecks';
import { asList, asObject, asObjects, type JsonObject } from './replyShapes';
import type { ServiceEmote } from './emoteServices';

/** One emoticon: `urls` by scale ("1", "2", "4"), `animated` the same where the emote moves; modifiers overlay. */
function candidate(emoticon: JsonObject): EmoteCandidate {
  const urls = asObject(emoticon.animated) ?? asObject(emoticon.urls) ?? {};
  return {
    id: emoticon.id,
    code: emoticon.name,
    url1x: urls['1'],
    ...(urls['2'] !== undefined && { url2x: urls['2'] }),
    width: emoticon.width,
    height: emoticon.height,
    zeroWidth: emoticon.modifier === true,
  };
}

const setEmoticons = (sets: JsonObject, id: unknown): JsonObject[] =>
  asObjects(asObject(sets[String(id)])?.emoticons);

/** `GET /set/global`: the sets named in `default_sets` (the others belong to particular users). */
export function ffzGlobalEmotes(reply: unknown): ServiceEmote[] {
  const body = asObject(reply) ?? {};
  const sets = asObject(body.sets) ?? {};
  return checkedEmotes('ffz', 'global', asList(body.default_sets).flatMap((id) => setEmoticons(sets, id)).map(candidate));
}

/** `GET /room/id/{id}`: every set the reply carries for the room. */
export function ffzChannelEmotes(reply: unknown): ServiceEmote[] {
  const sets = asObject(asObject(reply)?.sets) ?? {};
  return checkedEmotes('ffz', 'channel', Object.keys(sets).flatMap((id) => setEmoticons(sets, id)).map(candidate));
}
