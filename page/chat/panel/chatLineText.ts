import { DEFAULT_CHAT_COLOR } from '../client/eventSubFrames';
import type { ChatFragment } from '../client/chatTypes';

/** Twitch's longest display name; anything longer is cut in the view. */
export const MAX_SHOWN_NAME = 25;
/** Twitch's longest chat message; anything longer is cut in the view. */
export const MAX_SHOWN_TEXT = 500;
const ELLIPSIS = '…';

/** The sender's colour as given when it is a plain `#RRGGBB`; anything else (a keyword, a function) is not used. */
export function shownColor(color: string): string {
  return /^#[0-9a-fA-F]{6}$/.test(color) ? color : DEFAULT_CHAT_COLOR;
}

/** Cuts a text to `max` characters (whole code points, so no emoji is split), ending it with an ellipsis. */
function cut(text: string, max: number): string {
  const chars = Array.from(text);
  return chars.length <= max ? text : chars.slice(0, max).join('') + ELLIPSIS;
}

export function shownName(name: string): string {
  return cut(name, MAX_SHOWN_NAME);
}

/**
 * The fragments as far as the first `MAX_SHOWN_TEXT` characters of the message reach (an emote counts as its
 * text); a message cut short ends with an ellipsis.
 */
export function shownFragments(fragments: readonly ChatFragment[]): readonly ChatFragment[] {
  let left = MAX_SHOWN_TEXT;
  const shown: ChatFragment[] = [];
  for (const fragment of fragments) {
    const length = Array.from(fragment.text).length;
    if (length <= left) {
      shown.push(fragment);
      left -= length;
      continue;
    }
    // The fragment that crosses the limit: text is cut, an emote gives way to the ellipsis.
    shown.push({ type: 'text', text: fragment.type === 'emote' ? ELLIPSIS : cut(fragment.text, left) });
    return shown;
  }
  return fragments;
}
