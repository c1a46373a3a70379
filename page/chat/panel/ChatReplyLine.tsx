import type { MessageLine } from './chatLines';
import { MESSAGE_DELETED } from './chatLines';

/** How much of the answered message is quoted; the line's width cuts it further. */
export const REPLY_QUOTE_CHARS = 80;

/** The start of a quoted message, cut at a whole character. */
export function quoteStart(text: string): string {
  const chars = Array.from(text);
  return chars.length > REPLY_QUOTE_CHARS ? `${chars.slice(0, REPLY_QUOTE_CHARS).join('')}…` : text;
}

/**
 * The dim line above a reply: who it answers and the start of what they said, unless a moderator removed it. Name and
 * quote are isolated for direction, like the message's own.
 */
export function ChatReplyLine({ line }: { line: MessageLine }) {
  const reply = line.reply;
  if (!reply) return null;
  return (
    <div className="chat-line__reply">
      {'Replying to @'}
      <bdi>{reply.parentUserName || reply.parentUserLogin}</bdi>
      {': '}
      {line.quoteRemoved ? <em>{MESSAGE_DELETED}</em> : <bdi>{quoteStart(reply.parentMessageBody)}</bdi>}
    </div>
  );
}
