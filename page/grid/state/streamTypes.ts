/** A Twitch channel as the grid knows it; Twitch's field names. */
export interface ChannelInfo {
  id: string;
  broadcaster_login: string;
  display_name: string;
  thumbnail_url: string;
  is_live: boolean;
  game_name: string;
  title: string;
}

/** One tile of the grid. */
export interface StreamEntry {
  id: string;
  channel: ChannelInfo;
  isActive: boolean;
}
