import type { EmoteIndex } from '../emotes/emoteMatcher';
import { type ChatLine, isNotice } from './chatLines';
import type { CompletionSource } from './completion';

/** How many of the latest chatters' names completion offers. */
const MAX_NAMES = 200;

/** The panel's completions: the viewer's Twitch emotes, then the services' codes; the chatters, newest first. */
export function completionSource(twitch: readonly string[], services: EmoteIndex, lines: readonly ChatLine[]): CompletionSource {
  const names = new Set<string>();
  for (let i = lines.length - 1; i >= 0 && names.size < MAX_NAMES; i -= 1) {
    const line = lines[i];
    if (!isNotice(line)) names.add(line.userDisplayName);
  }
  return { emotes: [...new Set([...twitch, ...services.byCode.keys()])], names: [...names] };
}
