import { TWITCH_IMAGE_BASE } from '../../shell/twitch/endpoints';

// Ids and formats come from Twitch replies and chat messages: each stays one path segment whatever it holds.
function imagePath(...segments: string[]): string {
  return `${TWITCH_IMAGE_BASE}/emoticons/v2/${segments.map(encodeURIComponent).join('/')}`;
}

/** Address of an emote image on Twitch's image host, for entries that came without one. */
export function emoteFallbackUrl(id: string, format = 'static', theme = 'dark', scale = '1.0'): string {
  return imagePath(id, format, theme, scale);
}

/** Address of the image of an emote in a chat message; "default" lets Twitch pick animated or static. */
export function emoteImageUrl(id: string, scale = '1.0'): string {
  return imagePath(id, 'default', 'dark', scale);
}
