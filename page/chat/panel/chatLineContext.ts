import { createContext } from 'react';
import type { BadgeLookup } from '../badges/useChatBadges';
import { EMPTY_EMOTE_INDEX, type EmoteIndex } from '../emotes/emoteMatcher';
import { type MentionTest, NO_MENTIONS } from './mentions';

/** What every line of a panel draws with: the channel's badges and emotes, and whether a message names the viewer. */
export interface ChatLineContextValue {
  badges: BadgeLookup;
  mentions: MentionTest;
  emotes: EmoteIndex;
}

export const ChatLineContext = createContext<ChatLineContextValue>({
  badges: () => null,
  mentions: NO_MENTIONS,
  emotes: EMPTY_EMOTE_INDEX,
});
