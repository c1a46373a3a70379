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

/** The picker's format for an emote: static, unless the emote is animated and Twitch offers that. */
export function pickerFormat(formats: unknown): string {
  return Array.isArray(formats) && formats.includes('animated') ? 'animated' : 'static';
}

const sameOrigin = (url: string, base: string): boolean => {
  try {
    return new URL(url).origin === new URL(base).origin;
  } catch {
    return false;
  }
};

/**
 * The dark, smallest image of an emote from the reply's `template` (Twitch's entries of the user's emotes carry no
 * addresses of their own). A template that is missing, or points anywhere but Twitch's image host, gives way to
 * the address built here.
 */
export function emoteTemplateUrl(template: unknown, id: string, format: string): string {
  if (typeof template === 'string') {
    const values: Record<string, string> = { id, format, theme_mode: 'dark', scale: '1.0' };
    const url = template.replace(/\{\{(id|format|theme_mode|scale)\}\}/g, (_, field: string) => encodeURIComponent(values[field]));
    if (!url.includes('{{') && sameOrigin(url, TWITCH_IMAGE_BASE)) return url;
  }
  return emoteFallbackUrl(id, format);
}

/** Whether an emote id can name an image: "." and ".." would leave their path segment once the address is read. */
export function isUsableEmoteId(id: string | undefined): id is string {
  return typeof id === 'string' && id !== '' && id !== '.' && id !== '..';
}
