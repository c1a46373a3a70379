import type { Emote, EmoteCategory } from './emoteTypes';

/** The catalogue's categories, in the order they stand in the picker. */
export const CATEGORY_ORDER = ['Global', 'My Channel', 'Subscriptions', 'Follower', 'Hype Train', 'Bits', 'Twitch', 'Other'] as const;
export type CategoryName = (typeof CATEGORY_ORDER)[number];

// The `emote_type` values Twitch documents, by category; "twitch" is not among them but keeps its old meaning.
const CATEGORY_BY_TYPE: Record<string, CategoryName> = {
  subscriptions: 'Subscriptions',
  follower: 'Follower',
  hypetrain: 'Hype Train',
  bitstier: 'Bits',
  globals: 'Twitch',
  smilies: 'Twitch',
  prime: 'Twitch',
  turbo: 'Twitch',
  twofactor: 'Twitch',
  limitedtime: 'Twitch',
  owl2019: 'Twitch',
  twitch: 'Twitch',
};

/** The category of a user emote; any other value, or none, is "Other". */
export function categoryOfEmoteType(emoteType: unknown): CategoryName {
  return typeof emoteType === 'string' && Object.hasOwn(CATEGORY_BY_TYPE, emoteType) ? CATEGORY_BY_TYPE[emoteType] : 'Other';
}

/**
 * Gathers emotes into categories as Twitch's pages arrive, each emote once (Twitch repeats entries across pages and
 * lists global emotes again among the user's). A category keeps its object until it gains an emote, so a picker
 * redraws only the categories that changed.
 */
export class CatalogueBuilder {
  private readonly seen = new Set<string>();
  private readonly groups = new Map<CategoryName, EmoteCategory>();

  /** Adds the emote unless one with its id is already in; tells whether it was added. */
  add(category: CategoryName, emote: Emote): boolean {
    if (this.seen.has(emote.id)) return false;
    this.seen.add(emote.id);
    const current = this.groups.get(category);
    this.groups.set(category, { name: category, emotes: [...(current?.emotes ?? []), emote] });
    return true;
  }

  /** The non-empty categories in catalogue order. */
  categories(): EmoteCategory[] {
    return CATEGORY_ORDER.flatMap((name) => this.groups.get(name) ?? []);
  }
}

/**
 * The catalogue with a channel's list added: each category gets the emotes of the same category that it lacks,
 * after its own. Categories that gain nothing keep their objects.
 */
export function mergeCategories(base: readonly EmoteCategory[], extra: readonly EmoteCategory[]): EmoteCategory[] {
  if (extra.length === 0) return [...base];
  const known = new Set(base.flatMap((c) => c.emotes.map((e) => e.id)));
  return CATEGORY_ORDER.flatMap((name) => {
    const own = base.find((c) => c.name === name);
    const more = (extra.find((c) => c.name === name)?.emotes ?? []).filter((e) => !known.has(e.id));
    if (more.length === 0) return own ?? [];
    return { name, emotes: [...(own?.emotes ?? []), ...more] };
  });
}
