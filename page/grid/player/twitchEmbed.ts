/** The part of Twitch's embed script that the player frame uses. */
export interface TwitchEmbedPlayer {
  /** Not in Twitch's documented list, but present; called when it exists. */
  destroy?(): void;
  addEventListener(event: string, listener: () => void): void;
  [method: string]: unknown;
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
  /** The constructor, with the event names as its static fields (Twitch.Player.READY and so on). */
  Player: (new (elementId: string, options: TwitchEmbedOptions) => TwitchEmbedPlayer) & Record<string, unknown>;
}

declare global {
  interface Window {
    /** Defined by the embed script once it has run (in a player frame only). */
    Twitch?: TwitchEmbedApi;
  }
}
