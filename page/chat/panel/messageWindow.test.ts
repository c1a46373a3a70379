import { describe, expect, it } from 'vitest';
import type { ChatMessage, ChatModeration } from '../client/chatTypes';
import { CHAT_CLEARED, type ChatLine, LIVE_MARK, MESSAGE_DELETED, isNotice } from './chatLines';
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
const ids = (list: readonly { id: string }[]) => list.map((m) => m.id);

describe('MessageWindow', () => {
  it('puts recent messages before the live ones with a live mark, leaving out those listed or removed, within the limit', () => {
    const window = new MessageWindow();
    window.add([message('live1')]);
    window.moderate({ kind: 'messageDeleted', broadcasterId: '2001', messageId: 'gone' });
    expect(window.prependRecent([message('r1'), message('gone'), message('live1'), message('r2')])).toBe(true);
    const shown = window.messages.map((line) => (isNotice(line) ? line.notice : `${line.id}${'recent' in line && line.recent ? ' (recent)' : ''}`));
    expect(shown).toEqual(['r1 (recent)', 'r2 (recent)', LIVE_MARK, 'live1']);
    // Nothing new: no second mark.
    expect(window.prependRecent([message('r1')])).toBe(false);

    const full = new MessageWindow();
    full.add(range(0, MESSAGE_LIMIT - 1));
    full.prependRecent(range(1000, 1003));
    expect(full.messages).toHaveLength(MESSAGE_LIMIT);
    // The oldest go first: the recent ones, then the mark.
    expect(isNotice(full.messages[0])).toBe(true);
    full.add([message('again-1000')]);
    expect(full.messages[0].id).toBe('0');
  });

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
    expect((window.messages[0] as ChatMessage).fragments[0].text).toBe('text a');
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

describe('MessageWindow moderation', () => {
  const from = (userId: string, id: string, reply?: { to: string; by: string }): ChatMessage => ({
    ...message(id, `said by ${userId}`),
    userId,
    ...(reply && {
      reply: { parentMessageId: reply.to, parentUserId: reply.by, parentUserLogin: reply.by, parentUserName: reply.by, parentMessageBody: 'quoted' },
    }),
  });
  /** Each line as the panel shows it: a notice's text, a reply with its quote, or the message id and its author. */
  const shown = (lines: readonly ChatLine[]) =>
    lines.map((line) => {
      if (isNotice(line)) return line.notice;
      return line.reply ? `${line.id} <${line.quoteRemoved ? '-' : line.reply.parentMessageBody}>` : line.id;
    });
  const start = () => [from('a', 'a1'), from('b', 'b1'), from('a', 'a2'), from('c', 'c1', { to: 'a1', by: 'a' }), from('c', 'c2', { to: 'b1', by: 'b' })];
  const deleted = (messageId: string): ChatModeration => ({ kind: 'messageDeleted', broadcasterId: '2001', messageId });
  const cleared = (userId: string): ChatModeration => ({ kind: 'userCleared', broadcasterId: '2001', userId });
  const all: ChatModeration = { kind: 'chatCleared', broadcasterId: '2001' };

  it.each([
    ['delete one', [deleted('b1')], ['a1', MESSAGE_DELETED, 'a2', 'c1 <quoted>', 'c2 <->'], true],
    ['clear one chatter', [cleared('a')], [MESSAGE_DELETED, 'b1', MESSAGE_DELETED, 'c1 <->', 'c2 <quoted>'], true],
    ['clear all', [all], [CHAT_CLEARED], true],
    ['clear all twice', [all, all], [CHAT_CLEARED], true],
    ['an unknown id', [deleted('nope')], ['a1', 'b1', 'a2', 'c1 <quoted>', 'c2 <quoted>'], false],
    ['an unknown chatter', [cleared('z')], ['a1', 'b1', 'a2', 'c1 <quoted>', 'c2 <quoted>'], false],
    ['a delete of a line already removed', [cleared('b'), deleted('b1')], ['a1', MESSAGE_DELETED, 'a2', 'c1 <quoted>', 'c2 <->'], true],
  ])('%s', (_name, events, expected, changes) => {
    const window = new MessageWindow();
    window.add(start());
    const before = window.messages;
    const changed = events.map((event) => window.moderate(event));
    expect(shown(window.messages)).toEqual(expected);
    expect(changed[0]).toBe(changes);
    expect(window.messages === before).toBe(!changes);
    // Nothing of a removed message stays, not even in memory.
    expect(JSON.stringify(window.messages).includes('quoted')).toBe(expected.some((line) => line.includes('quoted')));
  });

  it('keeps a removed message out when it arrives late, and the quote out of a later reply to it', () => {
    const window = new MessageWindow();
    window.add([from('a', 'a1')]);
    window.moderate(deleted('early'));
    window.moderate(cleared('a'));
    window.add([from('a', 'early'), from('a', 'a1'), from('c', 'c3', { to: 'early', by: 'a' }), from('c', 'c4', { to: 'a1', by: 'a' })]);
    expect(shown(window.messages)).toEqual([MESSAGE_DELETED, 'c3 <->', 'c4 <->']);
    window.moderate(all);
    window.add([from('c', 'c3'), from('d', 'd1', { to: 'c4', by: 'c' }), from('a', 'a9')]);
    // A chatter cleared before may chat again; what was cleared with the chat stays out.
    expect(shown(window.messages)).toEqual([CHAT_CLEARED, 'd1 <->', 'a9']);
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

  it('renews only the block of a line replaced in place, under its key', () => {
    const window = new MessageWindow();
    window.add(range(0, 60));
    const first = groupIntoBlocks([], window.messages);
    window.moderate({ kind: 'messageDeleted', broadcasterId: '2001', messageId: '30' });
    const after = groupIntoBlocks(first, window.messages);
    expect(after.map((b) => b.key)).toEqual(first.map((b) => b.key));
    expect(after[0]).toBe(first[0]);
    expect(after[2]).toBe(first[2]);
    expect(after[1]).not.toBe(first[1]);
    expect(flat(after)).toEqual(window.messages);
    expect(after[1].messages[5]).toEqual({ id: '30', notice: MESSAGE_DELETED });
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
