import type { ChatLine } from './chatLines';

/** Lines per block: layout cost grows with the number of children a list box holds, not with their content. */
export const BLOCK_SIZE = 25;

export interface MessageBlock {
  /** Stable for the block's life, so the view keeps its element. */
  key: number;
  messages: readonly ChatLine[];
}

let nextKey = 0;

function newBlocks(messages: readonly ChatLine[], from: number): MessageBlock[] {
  const blocks: MessageBlock[] = [];
  for (let start = from; start < messages.length; start += BLOCK_SIZE) {
    blocks.push({ key: nextKey++, messages: messages.slice(start, start + BLOCK_SIZE) });
  }
  return blocks;
}

/**
 * Groups a message list into blocks of at most `BLOCK_SIZE`, reusing the previous grouping: when the list only
 * lost messages at its start and gained some at its end, untouched blocks are returned as the same objects, the
 * first one shrinks and the last one grows. A line replaced in place by one of the same id (a message a moderator
 * removed) renews its block under the same key. Any other change regroups from scratch.
 */
export function groupIntoBlocks(previous: readonly MessageBlock[], messages: readonly ChatLine[]): MessageBlock[] {
  if (messages.length === 0) return [];
  const firstId = messages[0].id;
  let blockIndex = -1;
  let offset = -1;
  for (let b = 0; b < previous.length && blockIndex < 0; b++) {
    const at = previous[b].messages.findIndex((line) => line.id === firstId);
    if (at >= 0) {
      blockIndex = b;
      offset = at;
    }
  }
  if (blockIndex < 0) return newBlocks(messages, 0);

  const kept = previous.slice(blockIndex);
  if (offset > 0) kept[0] = { key: kept[0].key, messages: kept[0].messages.slice(offset) };

  // The kept blocks must be exactly the list's start; otherwise the list changed in its middle.
  let index = 0;
  for (let b = 0; b < kept.length; b++) {
    const block = kept[b];
    const start = index;
    let replaced = false;
    for (const line of block.messages) {
      const current = messages[index];
      if (current?.id !== line.id) return newBlocks(messages, 0);
      if (current !== line) replaced = true;
      index++;
    }
    if (replaced) kept[b] = { key: block.key, messages: messages.slice(start, index) };
  }
  if (index === messages.length) return kept;

  const last = kept[kept.length - 1];
  const room = BLOCK_SIZE - last.messages.length;
  if (room > 0) {
    kept[kept.length - 1] = { key: last.key, messages: last.messages.concat(messages.slice(index, index + room)) };
    index += room;
  }
  return kept.concat(newBlocks(messages, index));
}

/** The fewest blocks at the end that hold at least `lines` messages (all of them when there are fewer). */
export function newestBlocks(blocks: readonly MessageBlock[], lines: number): readonly MessageBlock[] {
  let count = 0;
  let start = blocks.length;
  while (start > 0 && count < lines) count += blocks[--start].messages.length;
  return start === 0 ? blocks : blocks.slice(start);
}
