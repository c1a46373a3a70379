import { memo } from 'react';
import { LIVE_MARK, type NoticeLine } from './chatLines';

/** A dim line where a moderator removed messages, about the chat itself, or where the live chat begins. */
export const ChatNoticeLine = memo(function ChatNoticeLine({ line, compact }: { line: NoticeLine; compact: boolean }) {
  const className = ['chat-line', 'chat-line--notice', line.notice === LIVE_MARK && 'chat-line--live', compact && 'chat-line--compact'];
  return <div className={className.filter(Boolean).join(' ')}>{line.notice}</div>;
});
