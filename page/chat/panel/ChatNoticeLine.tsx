import { memo } from 'react';
import type { NoticeLine } from './chatLines';

/** A dim line where a moderator removed messages. */
export const ChatNoticeLine = memo(function ChatNoticeLine({ line, compact }: { line: NoticeLine; compact: boolean }) {
  return <div className={compact ? 'chat-line chat-line--notice chat-line--compact' : 'chat-line chat-line--notice'}>{line.notice}</div>;
});
