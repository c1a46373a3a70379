import { memo, useMemo, useRef } from 'react';
import type { ChatMessage } from '../client/chatTypes';
import { ChatMessageLine } from './ChatMessageLine';
import { groupIntoBlocks } from './messageBlocks';
import type { MessageBlock } from './messageBlocks';

/**
 * The lines of a message list, grouped into blocks that are redrawn only when their own messages change: a new
 * message touches the last block, a dropped one the first.
 */
export function ChatMessageBlocks({ messages, compact }: { messages: readonly ChatMessage[]; compact: boolean }) {
  const previous = useRef<MessageBlock[]>([]);
  const blocks = useMemo(() => groupIntoBlocks(previous.current, messages), [messages]);
  previous.current = blocks;
  return blocks.map((block) => <Block key={block.key} messages={block.messages} compact={compact} />);
}

const Block = memo(function Block({ messages, compact }: { messages: readonly ChatMessage[]; compact: boolean }) {
  return (
    <div className="chat-block">
      {messages.map((message) => (
        <ChatMessageLine key={message.id} message={message} compact={compact} />
      ))}
    </div>
  );
});
