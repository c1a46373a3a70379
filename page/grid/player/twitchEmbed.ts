/** The part of Twitch's embed script that the page uses. */
export interface TwitchEmbedPlayer {
  destroy(): void;
  setMuted(muted: boolean): void;
  getMuted(): boolean;
}

export interface TwitchEmbedOptions {
  channel: string;
  parent: string[];
  muted: boolean;
  autoplay: boolean;
  width: string;
  height: string;
}

export interface TwitchEmbedApi {
  Player: new (elementId: string, options: TwitchEmbedOptions) => TwitchEmbedPlayer;
}

declare global {
  interface Window {
    /** Defined by the embed script once it has run. */
    Twitch?: TwitchEmbedApi;
  }
}
