import { memo, useState } from 'react';
import { type ChatLine, isNotice } from './chatLines';
import { ChatMessageLine } from './ChatMessageLine';
import { ChatNoticeLine } from './ChatNoticeLine';
import { groupIntoBlocks, newestBlocks } from './messageBlocks';

/** Lines kept on the page while the view follows the newest message: more than the tallest chat column shows. */
export const FOLLOWING_LINES = 60;

export interface ChatMessageBlocksProps {
  messages: readonly ChatLine[];
  compact: boolean;
  /** Draw only the newest lines; the view is at the bottom, where nothing older can be seen. */
  onlyNewest: boolean;
}

/**
 * The lines of a message list, grouped into blocks that are redrawn only when their own messages change: a new
 * message touches the last block, a dropped one the first. Laying out a busy list costs the page far more than
 * rendering it, so while the view follows the newest message only the last few blocks are on the page.
 */
export function ChatMessageBlocks({ messages, compact, onlyNewest }: ChatMessageBlocksProps) {
  // Each grouping starts from the blocks of the previous one, so unchanged blocks keep their identity.
  const [grouped, setGrouped] = useState(() => ({ messages, blocks: groupIntoBlocks([], messages) }));
  let { blocks } = grouped;
  if (grouped.messages !== messages) {
    blocks = groupIntoBlocks(blocks, messages);
    setGrouped({ messages, blocks });
  }
  const shown = onlyNewest ? newestBlocks(blocks, FOLLOWING_LINES) : blocks;
  return shown.map((block) => <Block key={block.key} messages={block.messages} compact={compact} />);
}

const Block = memo(function Block({ messages, compact }: { messages: readonly ChatLine[]; compact: boolean }) {
  return (
    <div className="chat-block">
      {messages.map((line) =>
        isNotice(line) ? (
          <ChatNoticeLine key={line.id} line={line} compact={compact} />
        ) : (
          <ChatMessageLine key={line.id} message={line} compact={compact} />
        ),
      )}
    </div>
  );
});
