import type { ChatMessage } from '../client/chatTypes';

export const MESSAGE_DELETED = 'message deleted';
export const CHAT_CLEARED = 'Chat was cleared by a moderator';
/** Where the channel's recent messages end and its live chat begins. */
export const LIVE_MARK = '— live —';

/**
 * A message as the panel lists it; `quoteRemoved` when the message it answers was removed by a moderator, `recent`
 * when it was said before the panel opened (from the recent-messages service).
 */
export type MessageLine = ChatMessage & { quoteRemoved?: true; recent?: true };

/** A dim line standing where a moderator removed messages; nothing of what it replaces is kept. */
export interface NoticeLine {
  id: string;
  notice: string;
}

export type ChatLine = MessageLine | NoticeLine;

export function isNotice(line: ChatLine): line is NoticeLine {
  return 'notice' in line;
}
