import { checkedEmotes, type EmoteCandidate } from './emoteChecks';
import { asObject, asObjects, type JsonObject } from './replyShapes';
import { SERVICE_ENDPOINTS, type ServiceEmote } from './emoteServices';

/** BetterTTV's overlay emotes: its replies carry no flag for them, only these codes. */
export const BTTV_ZERO_WIDTH_CODES: ReadonlySet<string> = new Set([
  'SoSnowy', 'IceCold', 'SantaHat', 'TopHat', 'ReinDeer', 'CandyCane', 'cvMask', 'cvHazmat',
]);

// Its images are addressed by the emote's id; WebP is animated where the emote is.
const imageUrl = (id: string, scale: string) => `${SERVICE_ENDPOINTS.bttv.image}/emote/${encodeURIComponent(id)}/${scale}.webp`;

function candidate(entry: JsonObject): EmoteCandidate {
  const id = typeof entry.id === 'string' && /^[A-Za-z0-9]+$/.test(entry.id) ? entry.id : undefined;
  return {
    id,
    code: entry.code,
    url1x: id && imageUrl(id, '1x'),
    url2x: id && imageUrl(id, '2x'),
    width: entry.width,
    height: entry.height,
    zeroWidth: typeof entry.code === 'string' && BTTV_ZERO_WIDTH_CODES.has(entry.code),
  };
}

/** `GET /cached/emotes/global`: a list of emotes. */
export function bttvGlobalEmotes(reply: unknown): ServiceEmote[] {
  return checkedEmotes('bttv', 'global', asObjects(reply).map(candidate));
}

/** `GET /cached/users/twitch/{id}`: the channel's own emotes, then those it shares from others. */
export function bttvChannelEmotes(reply: unknown): ServiceEmote[] {
  const user = asObject(reply) ?? {};
  return checkedEmotes('bttv', 'channel', [...asObjects(user.channelEmotes), ...asObjects(user.sharedEmotes)].map(candidate));
}
