import type { EmoteServiceId } from '../../../shell/settings/emoteServiceSwitches';

export { EMOTE_SERVICES, SERVICE_NAMES, type EmoteServiceId } from '../../../shell/settings/emoteServiceSwitches';

export interface ServiceEndpoints {
  api: string;
  /** Every image of the service lies under this address; an emote pointing anywhere else is dropped. */
  image: string;
}

export const SERVICE_ENDPOINTS: Record<EmoteServiceId, ServiceEndpoints> = {
  seventv: { api: import.meta.env.SEVENTV_API_BASE, image: import.meta.env.SEVENTV_IMAGE_BASE },
  bttv: { api: import.meta.env.BTTV_API_BASE, image: import.meta.env.BTTV_IMAGE_BASE },
  ffz: { api: import.meta.env.FFZ_API_BASE, image: import.meta.env.FFZ_IMAGE_BASE },
};

/** One emote of a service, checked: its code is one word and its images lie on the service's image host. */
export interface ServiceEmote {
  service: EmoteServiceId;
  id: string;
  code: string;
  url1x: string;
  url2x?: string;
  /** The width and height at 1x, in CSS pixels, when the service tells them. */
  width?: number;
  height?: number;
  /** Drawn over the emote before it rather than after it. */
  zeroWidth: boolean;
}

/** A service's global set and the channel's own set, as far as each loaded. */
export interface ServiceSets {
  channel: readonly ServiceEmote[];
  global: readonly ServiceEmote[];
}

export type ChannelEmoteSets = Partial<Record<EmoteServiceId, ServiceSets>>;
