import type { EmoteCategory } from './emoteTypes';
import { EMOTE_SERVICES, SERVICE_NAMES, type ChannelEmoteSets, type EmoteServiceId } from './services/emoteServices';

/**
 * The picker's categories of the services switched on, after Twitch's: each service's channel set ("7TV channel"),
 * then its global set ("7TV"). Overlays are left out: on their own they draw nothing anyone means to send.
 */
export function serviceCategories(sets: ChannelEmoteSets, enabled: readonly EmoteServiceId[]): EmoteCategory[] {
  const categories: EmoteCategory[] = [];
  for (const service of EMOTE_SERVICES) {
    if (!enabled.includes(service)) continue;
    for (const [scope, name] of [['channel', `${SERVICE_NAMES[service]} channel`], ['global', SERVICE_NAMES[service]]] as const) {
      const emotes = (sets[service]?.[scope] ?? [])
        .filter((emote) => !emote.zeroWidth)
        .map((emote) => ({ id: `${service}:${emote.id}`, name: emote.code, url: emote.url1x }));
      if (emotes.length > 0) categories.push({ name, emotes });
    }
  }
  return categories;
}
