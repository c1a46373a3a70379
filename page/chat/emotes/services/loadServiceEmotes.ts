import { bttvChannelEmotes, bttvGlobalEmotes } from './bttvReplies';
import { SERVICE_ENDPOINTS, SERVICE_NAMES, type EmoteServiceId, type ServiceEmote, type ServiceSets } from './emoteServices';
import { ffzChannelEmotes, ffzGlobalEmotes } from './ffzReplies';
import { readServiceJson } from './readServiceJson';
import { sevenTvChannelEmotes, sevenTvSetEmotes } from './sevenTvReplies';

/** A channel's sets are asked again when its panel opens this long after they were loaded. */
export const CHANNEL_REFRESH_MS = 10 * 60 * 1000;

interface ServiceApi {
  globalUrl: () => string;
  channelUrl: (broadcasterId: string) => string;
  global: (reply: unknown) => ServiceEmote[];
  channel: (reply: unknown) => ServiceEmote[];
}

const id = encodeURIComponent;
const SERVICE_APIS: Record<EmoteServiceId, ServiceApi> = {
  seventv: {
    globalUrl: () => `${SERVICE_ENDPOINTS.seventv.api}/emote-sets/global`,
    channelUrl: (broadcasterId) => `${SERVICE_ENDPOINTS.seventv.api}/users/twitch/${id(broadcasterId)}`,
    global: (reply) => sevenTvSetEmotes(reply, 'global'),
    channel: sevenTvChannelEmotes,
  },
  bttv: {
    globalUrl: () => `${SERVICE_ENDPOINTS.bttv.api}/cached/emotes/global`,
    channelUrl: (broadcasterId) => `${SERVICE_ENDPOINTS.bttv.api}/cached/users/twitch/${id(broadcasterId)}`,
    global: bttvGlobalEmotes,
    channel: bttvChannelEmotes,
  },
  ffz: {
    globalUrl: () => `${SERVICE_ENDPOINTS.ffz.api}/set/global`,
    channelUrl: (broadcasterId) => `${SERVICE_ENDPOINTS.ffz.api}/room/id/${id(broadcasterId)}`,
    global: ffzGlobalEmotes,
    channel: ffzChannelEmotes,
  },
};

// Global sets are the same for every channel: one load per service for the page's session.
const globals = new Map<EmoteServiceId, Promise<ServiceEmote[]>>();
const channels = new Map<string, { loadedAt: number; sets: Promise<ServiceSets> }>();

function globalSet(service: EmoteServiceId): Promise<ServiceEmote[]> {
  let load = globals.get(service);
  if (!load) {
    const api = SERVICE_APIS[service];
    load = readServiceJson(api.globalUrl()).then((reply) => (reply === null ? [] : api.global(reply)));
    // A failed load is asked again by the next panel that opens.
    load.catch(() => globals.delete(service));
    globals.set(service, load);
  }
  return load;
}

async function loadSets(service: EmoteServiceId, broadcasterId: string): Promise<ServiceSets> {
  const api = SERVICE_APIS[service];
  const [global, channel] = await Promise.allSettled([
    globalSet(service),
    readServiceJson(api.channelUrl(broadcasterId)).then((reply) => (reply === null ? [] : api.channel(reply))),
  ]);
  const failure = [global, channel].find((result) => result.status === 'rejected');
  if (failure) console.warn('Emote service unavailable:', SERVICE_NAMES[service], broadcasterId, String(failure.reason));
  return {
    global: global.status === 'fulfilled' ? global.value : [],
    channel: channel.status === 'fulfilled' ? channel.value : [],
  };
}

/**
 * A service's global set and the channel's set there. What failed or timed out is left empty (one log line) and the
 * other services are not held up; the result is kept for the channel and asked again once it is ten minutes old.
 */
export function loadServiceEmotes(service: EmoteServiceId, broadcasterId: string, now = Date.now()): Promise<ServiceSets> {
  const key = `${service}:${broadcasterId}`;
  const cached = channels.get(key);
  if (cached && now - cached.loadedAt < CHANNEL_REFRESH_MS) return cached.sets;
  const sets = loadSets(service, broadcasterId);
  channels.set(key, { loadedAt: now, sets });
  return sets;
}

/** Forgets every loaded set (tests start from nothing). */
export function resetServiceEmotes(): void {
  globals.clear();
  channels.clear();
}
