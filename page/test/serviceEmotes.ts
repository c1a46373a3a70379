import type { EmoteServiceId, ServiceEmote } from '../chat/emotes/services/emoteServices';

/** A checked emote of a service as the loaders hand it on, for the matcher's and the view's tests. */
export function serviceEmote(service: EmoteServiceId, code: string, extra: Partial<ServiceEmote> = {}): ServiceEmote {
  const url = `https://${service}.example/emote/${code}`;
  return { service, id: `${service}-${code}`, code, url1x: `${url}/1x`, url2x: `${url}/2x`, zeroWidth: false, ...extra };
}
