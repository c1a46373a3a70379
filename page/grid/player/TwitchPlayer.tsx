export interface TwitchPlayerProps {
  /** The channel's `broadcaster_login`. */
  channel: string;
  muted: boolean;
  onActivate: () => void;
}

/** The channel's embedded Twitch player, filling the tile's player area. */
export function TwitchPlayer({ onActivate }: TwitchPlayerProps) {
  return <div className="twitch-player" onClick={onActivate} />;
}
