import { createContext } from 'react';
import type { BadgeLookup } from '../badges/useChatBadges';
import { type MentionTest, NO_MENTIONS } from './mentions';

/** What every line of a panel draws with: the channel's badges and whether a message names the viewer. */
export interface ChatLineContextValue {
  badges: BadgeLookup;
  mentions: MentionTest;
}

export const ChatLineContext = createContext<ChatLineContextValue>({ badges: () => null, mentions: NO_MENTIONS });
