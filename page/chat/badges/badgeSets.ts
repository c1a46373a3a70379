import { helixJson } from '../../shell/twitch/helix';

/** One version of a chat badge, as a message line draws it. */
export interface BadgeImage {
  url1x: string;
  url2x: string;
  title: string;
}

/** Badge sets by `set_id`, each set's versions by their `id`. */
export type BadgeSets = ReadonlyMap<string, ReadonlyMap<string, BadgeImage>>;

const GLOBAL_PATH = '/helix/chat/badges/global';
const CHANNEL_PATH = '/helix/chat/badges';

interface BadgeReply {
  data?: unknown;
}

const isText = (value: unknown): value is string => typeof value === 'string' && value !== '';

/** Only web addresses become image sources. */
function imageUrl(value: unknown): string | null {
  if (!isText(value)) return null;
  try {
    const { protocol } = new URL(value);
    return protocol === 'https:' || protocol === 'http:' ? value : null;
  } catch {
    return null;
  }
}

/** Reads Twitch's `data: [{set_id, versions: [{id, image_url_1x, image_url_2x, title}]}]`; incomplete entries are left out. */
export function readBadgeSets(reply: BadgeReply | null): BadgeSets {
  const sets = new Map<string, Map<string, BadgeImage>>();
  const data: unknown[] = Array.isArray(reply?.data) ? reply.data : [];
  for (const set of data as { set_id?: unknown; versions?: unknown }[]) {
    if (!isText(set?.set_id) || !Array.isArray(set.versions)) continue;
    const versions = new Map<string, BadgeImage>();
    for (const version of set.versions as Record<string, unknown>[]) {
      const url1x = imageUrl(version?.image_url_1x);
      if (!isText(version?.id) || !url1x) continue;
      versions.set(version.id, {
        url1x,
        url2x: imageUrl(version.image_url_2x) ?? url1x,
        title: isText(version.title) ? version.title : set.set_id,
      });
    }
    if (versions.size > 0) sets.set(set.set_id, versions);
  }
  return sets;
}

/** The global badge sets, or the channel's own with `broadcasterId`. */
export async function fetchBadgeSets(accessToken: string, broadcasterId: string | null): Promise<BadgeSets> {
  const reply = broadcasterId
    ? await helixJson<BadgeReply | null>(CHANNEL_PATH, accessToken, { query: { broadcaster_id: broadcasterId } })
    : await helixJson<BadgeReply | null>(GLOBAL_PATH, accessToken);
  return readBadgeSets(reply);
}
