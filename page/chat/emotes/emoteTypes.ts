/** One emote of the catalogue. */
export interface Emote {
  id: string;
  /** The word typed into chat. */
  name: string;
  /** Image at the smallest size. */
  url: string;
}

export interface EmoteCategory {
  name: string;
  /** In the order of Twitch's reply. */
  emotes: Emote[];
}
