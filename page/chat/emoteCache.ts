/** The signed-in user's emote catalogue, shared by every chat panel of the page. */
export const emoteCache = new Map<string, unknown>();

/** Forgets the catalogue: it belongs to one user. */
export function resetEmoteCache(): void {
  emoteCache.clear();
}
