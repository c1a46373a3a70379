import { describe, expect, it } from 'vitest';
import type { ChatMessage } from '../client/chatTypes';
import { BLOCK_SIZE, groupIntoBlocks } from './messageBlocks';
import type { MessageBlock } from './messageBlocks';
import { MESSAGE_LIMIT, MessageWindow } from './messageWindow';

const message = (id: string | number, text = `text ${id}`): ChatMessage => ({
  id: String(id),
  userId: 'u',
  userName: 'u',
  userDisplayName: 'U',
  userColor: '#9146FF',
  fragments: [{ type: 'text', text }],
  timestamp: new Date(0),
  badges: [],
  broadcasterId: '2001',
});
const range = (from: number, to: number) => Array.from({ length: to - from }, (_, i) => message(from + i));
const ids = (list: readonly ChatMessage[]) => list.map((m) => m.id);

describe('MessageWindow', () => {
  it('keeps the newest 500 in arrival order: the 501st removes the oldest', () => {
    const window = new MessageWindow();
    window.add(range(0, MESSAGE_LIMIT));
    expect(window.messages).toHaveLength(500);

    window.add([message(500)]);
    expect(window.messages).toHaveLength(500);
    expect(ids(window.messages)).toEqual(ids(range(1, 501)));
  });

  it('ignores a message whose id it holds, whatever its content, also within one batch', () => {
    const window = new MessageWindow();
    window.add([message('a'), message('b')]);
    const before = window.messages;

    expect(window.add([message('a', 'something else')])).toBe(false);
    expect(window.messages).toBe(before);

    window.add([message('c'), message('c', 'again'), message('b')]);
    expect(ids(window.messages)).toEqual(['a', 'b', 'c']);
    expect(window.messages[0].fragments[0].text).toBe('text a');
  });

  it('forgets the ids of messages that left, and everything when cleared', () => {
    const window = new MessageWindow();
    window.add(range(0, MESSAGE_LIMIT + 10));
    // Message 3 left with the oldest: Twitch resending it much later makes it a new line.
    window.add([message(3)]);
    expect(window.messages.at(-1)!.id).toBe('3');

    window.clear();
    expect(window.messages).toEqual([]);
    window.add([message(600)]);
    expect(ids(window.messages)).toEqual(['600']);
  });
});

describe('groupIntoBlocks', () => {
  const flat = (blocks: MessageBlock[]) => blocks.flatMap((b) => b.messages);

  it('adds new messages to the last block and drops old ones from the first, leaving the others untouched', () => {
    const window = new MessageWindow();
    window.add(range(0, 60));
    const first = groupIntoBlocks([], window.messages);
    expect(first.map((b) => b.messages.length)).toEqual([25, 25, 10]);

    window.add(range(60, 63));
    const grown = groupIntoBlocks(first, window.messages);
    expect(grown.slice(0, 2)).toEqual(first.slice(0, 2));
    expect(grown[0]).toBe(first[0]);
    expect(grown[1]).toBe(first[1]);
    expect(grown[2].key).toBe(first[2].key);
    expect(grown[2].messages.length).toBe(13);

    window.add(range(63, MESSAGE_LIMIT + 5));
    const full = groupIntoBlocks(grown, window.messages);
    expect(full[0].key).toBe(first[0].key);
    expect(full[0].messages.length).toBe(20);
    expect(full[1]).toBe(first[1]);
    expect(flat(full)).toEqual(window.messages);
  });

  it('always covers the list exactly, in blocks of at most 25, whatever the sequence of changes', () => {
    const window = new MessageWindow();
    let blocks: MessageBlock[] = [];
    let next = 0;
    // A fixed pseudo-random walk of batch sizes, with a reset now and then.
    let seed = 7;
    for (let step = 0; step < 300; step++) {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      if (seed % 37 === 0) window.clear();
      else window.add(range(next, (next += seed % 40)));
      blocks = groupIntoBlocks(blocks, window.messages);
      expect(flat(blocks)).toEqual(window.messages);
      expect(blocks.every((b) => b.messages.length > 0 && b.messages.length <= BLOCK_SIZE)).toBe(true);
      expect(new Set(blocks.map((b) => b.key)).size).toBe(blocks.length);
    }
  });
});
