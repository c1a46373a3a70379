import { TWITCH_CHEERMOTE_IMAGE_BASE, TWITCH_IMAGE_BASE } from '../../shell/twitch/endpoints';
import { helixJson } from '../../shell/twitch/helix';
import { asObject, asObjects } from './services/replyShapes';
import { onImageHost } from './services/emoteChecks';

/** One tier of a cheermote: from how many Bits it applies, its colour and its image at 1x and 2x. */
export interface CheerTier {
  minBits: number;
  color: string;
  url1x: string;
  url2x?: string;
}

/** Cheermotes by lower-case prefix, each with its tiers from the highest down. */
export type Cheermotes = ReadonlyMap<string, readonly CheerTier[]>;
export const NO_CHEERMOTES: Cheermotes = new Map();

const twitchImage = (url: unknown): string | undefined =>
  onImageHost(url, TWITCH_CHEERMOTE_IMAGE_BASE) ?? onImageHost(url, TWITCH_IMAGE_BASE) ?? undefined;

/** Get Cheermotes' `data`: each prefix's tiers with their dark images, animated where there are some. */
export function readCheermotes(reply: unknown): Cheermotes {
  const cheermotes = new Map<string, CheerTier[]>();
  for (const entry of asObjects(asObject(reply)?.data)) {
    if (typeof entry.prefix !== 'string' || entry.prefix === '') continue;
    const tiers: CheerTier[] = [];
    for (const tier of asObjects(entry.tiers)) {
      const dark = asObject(asObject(tier.images)?.dark);
      const images = asObject(dark?.animated) ?? asObject(dark?.static) ?? {};
      const url1x = twitchImage(images['1']);
      const color = typeof tier.color === 'string' && /^#[0-9a-fA-F]{6}$/.test(tier.color) ? tier.color : undefined;
      if (!url1x || !color || !Number.isInteger(tier.min_bits)) continue;
      const url2x = twitchImage(images['2']);
      tiers.push({ minBits: tier.min_bits as number, color, url1x, ...(url2x && { url2x }) });
    }
    tiers.sort((a, b) => b.minBits - a.minBits);
    if (tiers.length > 0) cheermotes.set(entry.prefix.toLowerCase(), tiers);
  }
  return cheermotes;
}

/** The tier a cheer of `bits` falls in: the highest whose minimum it reaches. */
export function cheerTier(cheermotes: Cheermotes, prefix: string, bits: number): CheerTier | null {
  return cheermotes.get(prefix.toLowerCase())?.find((tier) => bits >= tier.minBits) ?? null;
}

const loads = new Map<string, Promise<Cheermotes>>();

/** The channel's cheermotes (the global ones with its own), asked for once per channel for the page's session. */
export function loadCheermotes(accessToken: string, broadcasterId: string): Promise<Cheermotes> {
  let load = loads.get(broadcasterId);
  if (!load) {
    load = helixJson<unknown>('/helix/bits/cheermotes', accessToken, { query: { broadcaster_id: broadcasterId } })
      .then(readCheermotes)
      .catch((error: unknown) => {
        console.error('Failed to fetch cheermotes:', error);
        // Asked again by the channel's next panel; cheers show as text meanwhile.
        loads.delete(broadcasterId);
        return NO_CHEERMOTES;
      });
    loads.set(broadcasterId, load);
  }
  return load;
}

export function resetCheermotes(): void {
  loads.clear();
}

