import type { MessageLine } from './chatLines';
import { quoteStart } from './ChatReplyLine';

/** The message a reply being written answers, as the send form names it. */
export interface ReplyTarget {
  messageId: string;
  name: string;
  /** The start of what they said. */
  quote: string;
}

export function replyTargetOf(line: MessageLine): ReplyTarget {
  return {
    messageId: line.id,
    name: line.userDisplayName || line.userName,
    quote: quoteStart(line.fragments.map((fragment) => fragment.text).join('')),
  };
}
