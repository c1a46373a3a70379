/// <reference types="vite/client" />

/** Twitch endpoints and client id, compiled in by vite.config.ts. */
declare const __TWITCH_SETTINGS__: {
  TWITCH_CLIENT_ID: string;
  TWITCH_ID_BASE: string;
  TWITCH_API_BASE: string;
  TWITCH_EVENTSUB_URL: string;
  TWITCH_PLAYER_BASE: string;
  TWITCH_IMAGE_BASE: string;
};
