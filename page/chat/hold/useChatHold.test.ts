import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChatMessage, ChatModeration } from '../client/chatTypes';
import { useChatHold } from './useChatHold';

const VIEWER = '9000';

function message(id: string, userId = '3001'): ChatMessage {
  return {
    id,
    userId,
    userName: `u${userId}`,
    userDisplayName: `U${userId}`,
    userColor: '#9146FF',
    fragments: [{ type: 'text', text: id }],
    timestamp: new Date(0),
    badges: [],
    broadcasterId: '1001',
  };
}

/** The hook with a hold the test sets, and the ids (or moderation kinds) it released, in order. */
function holding(holdMs: number) {
  const released: string[] = [];
  const release = (item: ChatMessage | ChatModeration) => released.push('kind' in item ? item.kind : item.id);
  const view = renderHook(({ hold }) => useChatHold(release, hold, VIEWER), { initialProps: { hold: holdMs } });
  const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));
  return { released, hold: () => view.result.current, setHold: (hold: number) => view.rerender({ hold }), advance, view };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('useChatHold', () => {
  it('releases messages by the hold, in order, each at its own time', () => {
    const h = holding(4000);
    h.hold().message(message('a'));
    h.advance(1000);
    h.hold().message(message('b'));
    h.advance(2999);
    expect(h.released).toEqual([]);
    h.advance(1);
    expect(h.released).toEqual(['a']);
    h.advance(1000);
    expect(h.released).toEqual(['a', 'b']);
  });

  it('never shows a held message that a moderator deleted, or a cleared chatter held, and passes the action on', () => {
    const h = holding(3000);
    ['a', 'b'].forEach((id) => h.hold().message(message(id)));
    h.hold().message(message('c', '3002'));
    h.hold().message(message('d'));
    h.hold().moderation({ kind: 'messageDeleted', broadcasterId: '1001', messageId: 'b' });
    h.hold().moderation({ kind: 'userCleared', broadcasterId: '1001', userId: '3002' });
    expect(h.released).toEqual(['messageDeleted', 'userCleared']);
    h.advance(3000);
    expect(h.released).toEqual(['messageDeleted', 'userCleared', 'a', 'd']);
  });

  it('drops everything held when the chat is cleared, but not what comes after', () => {
    const h = holding(3000);
    h.hold().message(message('a'));
    h.hold().moderation({ kind: 'chatCleared', broadcasterId: '1001' });
    h.hold().message(message('b'));
    h.advance(3000);
    expect(h.released).toEqual(['chatCleared', 'b']);
  });

  it("shows the viewer's own messages at once", () => {
    const h = holding(5000);
    h.hold().message(message('theirs'));
    h.hold().message(message('mine', VIEWER));
    expect(h.released).toEqual(['mine']);
    h.advance(5000);
    expect(h.released).toEqual(['mine', 'theirs']);
  });

  it('releases all that is held when the player stops (the hold falls to nothing)', () => {
    const h = holding(8000);
    ['a', 'b', 'c'].forEach((id) => h.hold().message(message(id)));
    h.advance(1000);
    act(() => h.setHold(0));
    expect(h.released).toEqual(['a', 'b', 'c']);
  });

  it('a longer hold keeps waiting messages longer', () => {
    const h = holding(2000);
    h.hold().message(message('a'));
    act(() => h.setHold(6000));
    h.advance(5999);
    expect(h.released).toEqual([]);
    h.advance(1);
    expect(h.released).toEqual(['a']);
  });

  it('forgets what is held on reset, and leaves no timer behind', () => {
    const h = holding(2000);
    h.hold().message(message('a'));
    h.hold().reset();
    h.advance(5000);
    expect(h.released).toEqual([]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('a busy chat keeps one timer for the oldest held message and releases all in order', () => {
    const h = holding(5000);
    const ids = Array.from({ length: 300 }, (_, i) => `m${i}`);
    for (const id of ids) {
      h.hold().message(message(id));
      h.advance(10);
    }
    expect(vi.getTimerCount()).toBe(1);
    h.advance(5000);
    expect(h.released).toEqual(ids);
  });
});
