/// <reference types="vite/client" />

/** Twitch's and the emote services' endpoints and the client id, compiled in by vite.config.ts. */
interface ImportMetaEnv {
  readonly TWITCH_CLIENT_ID: string;
  readonly TWITCH_ID_BASE: string;
  readonly TWITCH_API_BASE: string;
  readonly TWITCH_EVENTSUB_URL: string;
  readonly TWITCH_PLAYER_BASE: string;
  readonly TWITCH_IMAGE_BASE: string;
  readonly SEVENTV_API_BASE: string;
  readonly SEVENTV_IMAGE_BASE: string;
  readonly BTTV_API_BASE: string;
  readonly BTTV_IMAGE_BASE: string;
  readonly FFZ_API_BASE: string;
  readonly FFZ_IMAGE_BASE: string;
  /** The page's origin and the player frames' origin. */
  readonly TESSELLON_PAGE_ORIGIN: string;
  readonly TESSELLON_PLAYER_FRAME_ORIGIN: string;
}
