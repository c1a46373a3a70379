/// <reference types="vite/client" />

/** Twitch endpoints and client id, compiled in by vite.config.ts. */
interface ImportMetaEnv {
  readonly TWITCH_CLIENT_ID: string;
  readonly TWITCH_ID_BASE: string;
  readonly TWITCH_API_BASE: string;
  readonly TWITCH_EVENTSUB_URL: string;
  readonly TWITCH_PLAYER_BASE: string;
  readonly TWITCH_IMAGE_BASE: string;
  /** The page's origin and the player frames' origin. */
  readonly TESSELLON_PAGE_ORIGIN: string;
  readonly TESSELLON_PLAYER_FRAME_ORIGIN: string;
  /** The demo build's link to the README's client-id steps; empty in every other build. */
  readonly TESSELLON_DEMO_HELP_URL: string;
}
