/** Twitch endpoints and the client id, fixed when the page is built. */
export const TWITCH_CLIENT_ID = import.meta.env.TWITCH_CLIENT_ID;
export const TWITCH_ID_BASE = import.meta.env.TWITCH_ID_BASE;
export const TWITCH_API_BASE = import.meta.env.TWITCH_API_BASE;
export const TWITCH_EVENTSUB_URL = import.meta.env.TWITCH_EVENTSUB_URL;
export const TWITCH_PLAYER_BASE = import.meta.env.TWITCH_PLAYER_BASE;
export const TWITCH_IMAGE_BASE = import.meta.env.TWITCH_IMAGE_BASE;
/** Where Get Cheermotes points its tier images. */
export const TWITCH_CHEERMOTE_IMAGE_BASE = import.meta.env.TWITCH_CHEERMOTE_IMAGE_BASE;
