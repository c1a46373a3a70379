import type { ChatFragment } from '../client/chatTypes';
import { emoteImageUrl, isUsableEmoteId } from './emoteImages';
import { EMOTE_SERVICES, type ChannelEmoteSets, type EmoteServiceId, type ServiceEmote } from './services/emoteServices';

/** One image of a line: its code (the tooltip and the text it copies as), addresses and shape. */
export interface EmoteImage {
  code: string;
  src: string;
  srcSet: string;
  /** Width over height, known before the image arrives so that the line keeps its layout. */
  aspect?: number;
}

/** A piece of a drawn message: text, or an emote with the overlay emotes drawn over it. */
export type ChatPiece = { kind: 'text'; text: string } | { kind: 'emote'; image: EmoteImage; overlays: EmoteImage[] };

/** The services' codes usable in one channel, each mapped to the emote it is drawn as. */
export interface EmoteIndex {
  byCode: ReadonlyMap<string, ServiceEmote>;
}

export const EMPTY_EMOTE_INDEX: EmoteIndex = { byCode: new Map() };

/**
 * The codes of the enabled services. A code that several sets hold is the channel's before a global one, and within
 * each, 7TV's before BetterTTV's before FrankerFaceZ's.
 */
export function buildEmoteIndex(sets: ChannelEmoteSets, enabled: readonly EmoteServiceId[]): EmoteIndex {
  const byCode = new Map<string, ServiceEmote>();
  for (const scope of ['channel', 'global'] as const) {
    for (const service of EMOTE_SERVICES) {
      if (!enabled.includes(service)) continue;
      for (const emote of sets[service]?.[scope] ?? []) if (!byCode.has(emote.code)) byCode.set(emote.code, emote);
    }
  }
  return { byCode };
}

export function serviceImage(emote: ServiceEmote): EmoteImage {
  return {
    code: emote.code,
    src: emote.url1x,
    srcSet: emote.url2x ? `${emote.url1x} 1x, ${emote.url2x} 2x` : `${emote.url1x} 1x`,
    ...(emote.width && emote.height && { aspect: emote.width / emote.height }),
  };
}

function twitchImage(id: string, code: string): EmoteImage {
  const url = emoteImageUrl(id, '1.0');
  return { code, src: url, srcSet: `${url} 1x, ${emoteImageUrl(id, '2.0')} 2x`, aspect: 1 };
}

const WORDS = /(\s+)/;

/**
 * A message's fragments as drawn: Twitch's own emote fragments stay emotes, and every word of a text fragment that is
 * exactly a code of the index becomes that emote. A zero-width emote right after an emote (spaces between them
 * aside) is drawn over it; with no emote before it, it stands on its own.
 */
export function matchFragments(fragments: readonly ChatFragment[], index: EmoteIndex): ChatPiece[] {
  const pieces: ChatPiece[] = [];
  const text = (value: string) => {
    const last = pieces.at(-1);
    if (last?.kind === 'text') last.text += value;
    else pieces.push({ kind: 'text', text: value });
  };
  const emote = (image: EmoteImage, zeroWidth: boolean) => {
    const last = pieces.at(-1);
    const spaceOnly = last?.kind === 'text' && last.text.trim() === '';
    const base = spaceOnly ? pieces.at(-2) : last;
    if (zeroWidth && base?.kind === 'emote') {
      if (spaceOnly) pieces.pop();
      base.overlays.push(image);
      return;
    }
    pieces.push({ kind: 'emote', image, overlays: [] });
  };
  for (const fragment of fragments) {
    if (fragment.type === 'emote' && isUsableEmoteId(fragment.emoteId)) {
      emote(twitchImage(fragment.emoteId, fragment.text), false);
      continue;
    }
    if (fragment.type !== 'text' || index.byCode.size === 0) {
      text(fragment.text);
      continue;
    }
    for (const word of fragment.text.split(WORDS)) {
      const found = word === '' ? undefined : index.byCode.get(word);
      if (found) emote(serviceImage(found), found.zeroWidth);
      else if (word !== '') text(word);
    }
  }
  return pieces;
}
