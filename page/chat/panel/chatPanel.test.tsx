import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { captureConsole } from '../../test/consoleLog';
import { SESSION_USER, sessionValue } from '../../test/sessionValue';
import { json, installFetch } from '../../test/fakeFetch';
import { AuthContext } from '../../shell/auth/AuthProvider';
import { TWITCH_IMAGE_BASE } from '../../shell/twitch/endpoints';
import type {
  ChannelStateListener,
  ChatChannelState,
  ChatFragment,
  ChatMessage,
  ChatMessageListener,
  ChatModeration,
  ChatModerationListener,
} from '../client/chatTypes';
import { resetBadgeCache } from '../badges/badgeCache';
import { resetEmoteCache } from '../emoteCache';
import { ChatMessageLine } from './ChatMessageLine';
import { ChatPanel } from './ChatPanel';
import { withEmote } from './ChatSendForm';
import { MIN_FLUSH_INTERVAL_MS } from './useChat';
import { USER_SCROLL_MS } from './useScrollInput';
import { AWAITED } from '../../test/waits';
import { bttvEmote, sevenTvEmote, sevenTvSet, sevenTvUser } from '../../test/emoteServiceReplies';
import { setEmoteServiceEnabled } from '../../shell/settings/emoteServiceSwitches';
import { resetServiceEmotes } from '../emotes/services/loadServiceEmotes';

/** Stands in for the page's chat client: records the calls the panels make and lets tests play the service. */
class FakeChatClient {
  calls: string[] = [];
  connected = false;
  listeners = new Map<string, Set<ChatMessageListener>>();
  moderationListeners = new Map<string, Set<ChatModerationListener>>();
  connectionListeners = new Set<(connected: boolean) => void>();
  stateListeners = new Map<string, Set<ChannelStateListener>>();
  send = vi.fn(async (_broadcasterId: string, _text: string) => {});
  retryNow = vi.fn();

  setCredentials(token: string, userId: string) {
    this.calls.push(`setCredentials ${token} ${userId}`);
  }
  subscribe(broadcasterId: string, callback: ChatMessageListener, onModeration?: ChatModerationListener) {
    this.calls.push(`subscribe ${broadcasterId}`);
    if (!this.listeners.has(broadcasterId)) this.listeners.set(broadcasterId, new Set());
    this.listeners.get(broadcasterId)!.add(callback);
    if (!this.moderationListeners.has(broadcasterId)) this.moderationListeners.set(broadcasterId, new Set());
    if (onModeration) this.moderationListeners.get(broadcasterId)!.add(onModeration);
    return Promise.resolve();
  }
  unsubscribe(broadcasterId: string, callback: ChatMessageListener) {
    const removed = this.listeners.get(broadcasterId)?.delete(callback);
    this.calls.push(`unsubscribe ${broadcasterId}${removed ? '' : ' (unknown callback)'}`);
  }
  onConnectionChange(callback: (connected: boolean) => void) {
    this.connectionListeners.add(callback);
    callback(this.connected);
    return () => this.connectionListeners.delete(callback);
  }
  onChannelState(broadcasterId: string, listener: ChannelStateListener) {
    if (!this.stateListeners.has(broadcasterId)) this.stateListeners.set(broadcasterId, new Set());
    this.stateListeners.get(broadcasterId)!.add(listener);
    listener.state({ kind: 'connecting' });
    return () => this.stateListeners.get(broadcasterId)!.delete(listener);
  }
  sessionListeners = new Set<() => void>();
  onSessionRevoked(callback: () => void) {
    this.sessionListeners.add(callback);
    return () => this.sessionListeners.delete(callback);
  }
  setActiveChannel(broadcasterId: string | null) {
    this.calls.push(`active ${broadcasterId}`);
  }
  sendMessage(broadcasterId: string, text: string) {
    return this.send(broadcasterId, text);
  }

  setConnected(connected: boolean) {
    this.connected = connected;
    act(() => this.connectionListeners.forEach((listener) => listener(connected)));
  }
  setState(broadcasterId: string, state: ChatChannelState) {
    act(() => this.stateListeners.get(broadcasterId)?.forEach((listener) => listener.state(state)));
  }
  async notice(broadcasterId: string, text: string) {
    this.stateListeners.get(broadcasterId)?.forEach((listener) => listener.notice(text));
    await this.deliver(broadcasterId);
  }
  /** Hands messages to the panels as the client does, one callback call each. */
  emit(broadcasterId: string, ...messages: ChatMessage[]) {
    for (const message of messages) this.listeners.get(broadcasterId)?.forEach((listener) => listener(message));
  }
  /** Hands a moderation event to the channel's panels, then waits until they have applied it. */
  async moderate(moderation: ChatModeration) {
    this.moderationListeners.get(moderation.broadcasterId)?.forEach((listener) => listener(moderation));
    await this.deliver(moderation.broadcasterId);
  }
  /** Delivers messages, then waits until the panels have applied them and drawn the next frame. */
  async deliver(broadcasterId: string, ...messages: ChatMessage[]) {
    this.emit(broadcasterId, ...messages);
    await act(() => new Promise((resolve) => setTimeout(resolve, MIN_FLUSH_INTERVAL_MS)));
    await nextFrame();
  }
}

const fake = vi.hoisted(() => ({ client: null as unknown as FakeChatClient }));
vi.mock('../client/EventSubChatClient', () => ({ EventSubChatClient: { getInstance: () => fake.client } }));

const nextFrame = () => act(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));

let seq = 0;
function chat(text: string | ChatFragment[], extra: Partial<ChatMessage> = {}): ChatMessage {
  seq++;
  return {
    id: `m${seq}`,
    userId: '3001',
    userName: 'chatter',
    userDisplayName: 'Chatter',
    userColor: '#9146FF',
    fragments: typeof text === 'string' ? [{ type: 'text', text }] : text,
    timestamp: new Date(0),
    badges: [],
    broadcasterId: '2001',
    ...extra,
  };
}

const USER = SESSION_USER;
const session = sessionValue;

function renderPanels(panels: ReactNode, value = session()) {
  const view = render(<AuthContext value={value}>{panels}</AuthContext>);
  return { ...view, update: (next: ReactNode, nextValue = value) => view.rerender(<AuthContext value={nextValue}>{next}</AuthContext>) };
}

/** Panels in their own boxes, as tiles hold them, so each can be queried alone. */
const tile = (broadcasterId: string, compact = false) => (
  <section key={broadcasterId} aria-label={`tile ${broadcasterId}`}>
    <ChatPanel broadcasterId={broadcasterId} compact={compact} />
  </section>
);
const inTile = (broadcasterId: string) => within(screen.getByRole('region', { name: `tile ${broadcasterId}` }));
const lines = (broadcasterId: string) =>
  Array.from(inTile(broadcasterId).getByRole('log').querySelectorAll('.chat-line')).map((line) => line.textContent);

const LINE_PX = 20;

/**
 * Lays the list box out as the engine does, from its end, in lines of 20 px (jsdom has no layout): the offset is 0
 * at the end and negative above it; a list shorter than the view starts at its top.
 */
function reversedLayout(box: HTMLElement, clientHeight: number) {
  const allLines = () => Array.from(box.querySelectorAll('.chat-line'));
  const height = () => LINE_PX * allLines().length;
  Object.defineProperty(box, 'scrollHeight', { configurable: true, get: () => Math.max(height(), clientHeight) });
  Object.defineProperty(box, 'clientHeight', { configurable: true, get: () => clientHeight });
  const rect = (top: number, size: number) => ({ top, bottom: top + size, height: size }) as DOMRect;
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    if (this === box) return rect(0, clientHeight);
    const inside = this.classList.contains('chat-line') ? [this] : Array.from(this.querySelectorAll('.chat-line'));
    if (inside.length === 0) return rect(0, 0);
    const contentTop = height() <= clientHeight ? 0 : clientHeight - box.scrollTop - height();
    return rect(contentTop + LINE_PX * allLines().indexOf(inside[0]), LINE_PX * inside.length);
  });
}
/** The first line at least partly in view, and where it starts. */
function reading(box: HTMLElement) {
  const line = Array.from(box.querySelectorAll('.chat-line')).find((l) => l.getBoundingClientRect().bottom > 0)!;
  return { text: line.textContent, top: line.getBoundingClientRect().top };
}
const scrollBy = (box: HTMLElement, top: number) => {
  box.scrollTop = top;
  fireEvent.scroll(box);
};
/** A scroll that comes with the user's input: a wheel over the list. */
const userScroll = (box: HTMLElement, top: number) => {
  fireEvent.wheel(box);
  scrollBy(box, top);
};

let scrollTo: ReturnType<typeof vi.fn>;
beforeEach(() => {
  fake.client = new FakeChatClient();
  resetEmoteCache();
  resetBadgeCache();
  resetServiceEmotes();
  // No badge sets unless a test gives some.
  installFetch(() => json({ data: [] }));
  // The engine lands a jump at once; a glide is left to the test.
  scrollTo = vi.fn(function (this: Element, options: ScrollToOptions) {
    if (options.behavior === 'instant') this.scrollTop = options.top ?? this.scrollTop;
  });
  Element.prototype.scrollTo = scrollTo as unknown as typeof Element.prototype.scrollTo;
});
afterEach(() => cleanup());

describe('useChat and the chat client', () => {
  it('hands over the credentials before subscribing, and renews one subscription per panel on changes', async () => {
    const shown = () => Array.from(document.querySelectorAll('.chat-line')).map((line) => line.textContent);
    const view = renderPanels(<ChatPanel broadcasterId="2001" />);
    expect(fake.client.calls).toEqual(['setCredentials tok 1001', 'subscribe 2001']);
    await fake.client.deliver('2001', chat('hello'));
    expect(shown()).toEqual(['Chatter: hello']);

    // A renewed token of the same user reaches the client; the subscription and the list stay.
    fake.client.calls.length = 0;
    view.update(<ChatPanel broadcasterId="2001" />, session({ accessToken: 'tok2' }));
    expect(fake.client.calls).toEqual(['setCredentials tok2 1001']);
    expect(shown()).toEqual(['Chatter: hello']);

    // Another user: a new subscription, which starts an empty list.
    fake.client.calls.length = 0;
    const other = { ...USER, id: '1002' };
    view.update(<ChatPanel broadcasterId="2001" />, session({ accessToken: 'tok2', user: other }));
    expect(fake.client.calls).toEqual(['unsubscribe 2001', 'setCredentials tok2 1002', 'subscribe 2001']);
    expect(shown()).toEqual([]);

    // The same panel given another channel.
    fake.client.calls.length = 0;
    view.update(<ChatPanel broadcasterId="2002" />, session({ accessToken: 'tok2', user: other }));
    expect(fake.client.calls).toEqual(['unsubscribe 2001', 'subscribe 2002']);

    fake.client.calls.length = 0;
    view.update(<ChatPanel broadcasterId="2002" />, session({ accessToken: null, user: null }));
    expect(fake.client.calls).toEqual(['unsubscribe 2002']);

    view.unmount();
    expect(fake.client.connectionListeners.size).toBe(0);
    expect([...fake.client.stateListeners.values()].every((listeners) => listeners.size === 0)).toBe(true);
  });

  it('makes no subscription without a broadcaster id or credentials', () => {
    renderPanels(
      <>
        {tile('')}
        {tile('2001')}
      </>,
      session({ user: null }),
    );
    expect(fake.client.calls).toEqual([]);
  });

  it('merges messages that arrive together into one update, in arrival order, each channel in its own panel', async () => {
    renderPanels(
      <>
        {tile('2001')}
        {tile('2002')}
      </>,
    );
    const burst = Array.from({ length: 40 }, (_, i) => chat(`line ${i}`));
    await fake.client.deliver('2001', ...burst);
    await fake.client.deliver('2002', chat('other channel'));

    expect(lines('2001')).toEqual(burst.map((_, i) => `Chatter: line ${i}`));
    expect(lines('2002')).toEqual(['Chatter: other channel']);
  });

  it("shows a quiet channel's message at the next frame, and updates a busy one at most every 100 ms", async () => {
    // On the fake clock: on a busy machine real time between two steps can pass the 100 ms by itself.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame', 'performance'] });
    const frame = () => act(() => vi.advanceTimersByTimeAsync(16));
    try {
      renderPanels(tile('2001'));
      fake.client.emit('2001', chat('first'));
      await frame();
      expect(lines('2001')).toEqual(['Chatter: first']);

      fake.client.emit('2001', chat('soon after'));
      await frame();
      expect(lines('2001')).toEqual(['Chatter: first']);
      await act(() => vi.advanceTimersByTimeAsync(MIN_FLUSH_INTERVAL_MS - 2 * 16));
      await frame();
      expect(lines('2001')).toEqual(['Chatter: first']);
      await frame();
      expect(lines('2001')).toEqual(['Chatter: first', 'Chatter: soon after']);
    } finally {
      vi.useRealTimers();
    }
  });

  it('applies messages without frames too, as in a hidden window', async () => {
    vi.stubGlobal('requestAnimationFrame', () => 0);
    vi.stubGlobal('cancelAnimationFrame', () => {});
    renderPanels(tile('2001'));
    for (const listener of fake.client.listeners.get('2001')!) listener(chat('while hidden'));
    expect(lines('2001')).toEqual([]);
    await vi.waitFor(() => expect(lines('2001')).toEqual(['Chatter: while hidden']), AWAITED);
  });

  it('keeps the newest 500 and ignores a repeated id; only the newest lines are on the page while following', async () => {
    renderPanels(tile('2001'));
    const first = Array.from({ length: 500 }, (_, i) => chat(`n${i}`));
    await fake.client.deliver('2001', ...first);
    await fake.client.deliver('2001', chat('again', { id: first[10].id }), chat('n500'));

    const following = lines('2001');
    expect(following.length).toBeGreaterThanOrEqual(60);
    expect(following.length).toBeLessThan(100);
    expect(following.at(-1)).toBe('Chatter: n500');

    // Scrolled away from the bottom, every kept message is there, and the view stays where it was.
    const box = inTile('2001').getByRole('log');
    reversedLayout(box, 400);
    expect(reading(box)).toEqual({ text: 'Chatter: n481', top: 0 });
    userScroll(box, -100);
    // Five lines further up; the older lines that came onto the page above moved nothing.
    expect(box.scrollTop).toBe(-100);
    expect(reading(box)).toEqual({ text: 'Chatter: n476', top: 0 });
    const shown = lines('2001');
    expect(shown).toHaveLength(500);
    expect(shown[0]).toBe('Chatter: n1');
    expect(shown.at(-1)).toBe('Chatter: n500');
    expect(shown).not.toContain('Chatter: again');
  });
});

describe('moderation in the panel', () => {
  const deleted = (messageId: string): ChatModeration => ({ kind: 'messageDeleted', broadcasterId: '2001', messageId });
  const cleared = (userId: string): ChatModeration => ({ kind: 'userCleared', broadcasterId: '2001', userId });
  const all: ChatModeration = { kind: 'chatCleared', broadcasterId: '2001' };
  const spam = (i: number) => chat(`spam ${i}`, { id: `s${i}`, userId: '6666', userDisplayName: 'Spammer' });

  /** 200 lines, every 20th from the spammer; the first is far above the lines on the page while following. */
  async function busyPanel() {
    renderPanels(tile('2001'));
    const sent = Array.from({ length: 200 }, (_, i) => (i % 20 === 0 ? spam(i) : chat(`fine ${i}`, { id: `f${i}` })));
    await fake.client.deliver('2001', ...sent);
    return inTile('2001').getByRole('log');
  }
  const scrollUp = (box: HTMLElement) => {
    reversedLayout(box, 400);
    userScroll(box, -2000);
    expect(inTile('2001').queryByRole('button', { name: 'Scroll to bottom' })).toBeTruthy();
  };

  it.each([
    ['while following', false],
    ['while scrolled up', true],
  ])('replaces what moderators remove in place, %s, and none of it is readable afterwards', async (_when, scrolledUp) => {
    const box = await busyPanel();
    if (scrolledUp) scrollUp(box);
    await fake.client.moderate(deleted('f1'));
    await fake.client.moderate(cleared('6666'));
    await fake.client.moderate(deleted('unknown'));
    if (!scrolledUp) scrollUp(box);

    const shown = lines('2001');
    expect(shown).toHaveLength(200);
    expect(shown.slice(0, 3)).toEqual(['message deleted', 'message deleted', 'Chatter: fine 2']);
    expect(shown.filter((line) => line === 'message deleted')).toHaveLength(11);
    expect(box.textContent).not.toMatch(/spam|fine 1\b/);
    expect(box.querySelectorAll('.chat-line--notice')).toHaveLength(11);
  });

  it('empties a cleared chat to one dim line, also scrolled up, and carries on below it', async () => {
    const box = await busyPanel();
    scrollUp(box);
    await fake.client.moderate(all);
    expect(lines('2001')).toEqual(['Chat was cleared by a moderator']);
    expect(box.querySelector('.chat-line--notice')!.textContent).toBe('Chat was cleared by a moderator');
    // Nothing is left to scroll through: the engine puts the view back at the end, and the panel follows again.
    scrollBy(box, 0);
    expect(inTile('2001').queryByRole('button', { name: 'Scroll to bottom' })).toBeNull();
    await fake.client.deliver('2001', chat('after the clear'));
    expect(lines('2001')).toEqual(['Chat was cleared by a moderator', 'Chatter: after the clear']);
    // A channel's moderation reaches only its own panel.
    expect(fake.client.moderationListeners.get('2002')).toBeUndefined();
  });

  it('applies a deletion in order with the messages still waiting to be drawn', async () => {
    renderPanels(tile('2001'));
    fake.client.emit('2001', chat('gone', { id: 'g1' }));
    await fake.client.moderate(deleted('g1'));
    await fake.client.deliver('2001', chat('gone again', { id: 'g1' }), chat('kept'));
    expect(lines('2001')).toEqual(['message deleted', 'Chatter: kept']);
  });
});

describe('badges, mentions and replies', () => {
  const badgeSets = (sets: Record<string, Record<string, string>>) => ({
    data: Object.entries(sets).map(([set_id, versions]) => ({
      set_id,
      versions: Object.entries(versions).map(([id, title]) => ({
        id,
        image_url_1x: `https://img.test/${set_id}/${id}/1`,
        image_url_2x: `https://img.test/${set_id}/${id}/2`,
        image_url_4x: `https://img.test/${set_id}/${id}/3`,
        title,
        description: title,
        click_action: null,
        click_url: null,
      })),
    })),
  });

  it('draws known badges before the name, the channel\'s own first; unknown ones and failed sets show nothing', async () => {
    const log = captureConsole();
    const sent = installFetch((request) => {
      if (request.path === '/helix/chat/badges/global') {
        return json(badgeSets({ moderator: { '1': 'Moderator' }, subscriber: { '0': 'Subscriber' } }));
      }
      if (request.path === '/helix/chat/badges' && request.url.searchParams.get('broadcaster_id') === '2001') {
        return json(badgeSets({ subscriber: { '0': 'Aurora Sub' } }));
      }
      return json({ message: 'boom' }, 500);
    });
    renderPanels(
      <>
        {tile('2001')}
        {tile('2002')}
      </>,
    );
    const badges = [
      { setId: 'moderator', id: '1' },
      { setId: 'subscriber', id: '0' },
      { setId: 'subscriber', id: '99' },
      { setId: 'nobody-knows', id: '1' },
    ];
    await fake.client.deliver('2001', chat('hi', { badges }));
    await fake.client.deliver('2002', chat('hi', { badges, broadcasterId: '2002' }));
    const shownBadges = (id: string) =>
      Array.from(inTile(id).getByRole('log').querySelectorAll('img.chat-line__badge')).map((img) => [
        img.getAttribute('title'),
        img.getAttribute('alt'),
        img.getAttribute('src'),
        img.getAttribute('srcset'),
      ]);
    await vi.waitFor(() => expect(shownBadges('2001')).toHaveLength(2), AWAITED);
    expect(shownBadges('2001')).toEqual([
      ['Moderator', 'Moderator', 'https://img.test/moderator/1/1', 'https://img.test/moderator/1/1 1x, https://img.test/moderator/1/2 2x'],
      ['Aurora Sub', 'Aurora Sub', 'https://img.test/subscriber/0/1', 'https://img.test/subscriber/0/1 1x, https://img.test/subscriber/0/2 2x'],
    ]);
    // The second channel's own sets failed: the global ones still show.
    await vi.waitFor(() => expect(shownBadges('2002').map(([title]) => title)).toEqual(['Moderator', 'Subscriber']), AWAITED);
    const line = inTile('2001').getByRole('log').querySelector('.chat-line')!;
    expect(line.firstElementChild!.className).toBe('chat-line__badge');
    expect(line.textContent).toBe('Chatter: hi');
    expect(log.heads()).toContain('error: Failed to fetch chat badges:');

    // Once per page and channel: another panel of the first channel, and the first again, ask nothing more.
    cleanup();
    renderPanels(
      <>
        {tile('2001')}
        {tile('2002')}
      </>,
    );
    await fake.client.deliver('2001', chat('again', { badges }));
    await vi.waitFor(() => expect(shownBadges('2001')).toHaveLength(2), AWAITED);
    await vi.waitFor(() => expect(sent.filter((r) => r.url.search === '?broadcaster_id=2002')).toHaveLength(2), AWAITED);
    const asked = sent.map((r) => `${r.path}${r.url.search}`);
    expect(asked.filter((p) => p === '/helix/chat/badges/global')).toHaveLength(1);
    expect(asked.filter((p) => p === '/helix/chat/badges?broadcaster_id=2001')).toHaveLength(1);
    // The failed one is asked again.
    expect(asked.filter((p) => p === '/helix/chat/badges?broadcaster_id=2002')).toHaveLength(2);
  });

  it.each([
    ['viewer', true],
    ['VIEWER, hi', true],
    ['@viewer', true],
    ['hey @Viewer!', true],
    ['(viewer)', true],
    ['thanks viewer.', true],
    ['viewers', false],
    ['reviewer', false],
    ['viewer_two', false],
    ['me@viewer', false],
    ['view er', false],
    ['Zuschauer', true],
    ['@zuschauer?', true],
  ])('a message saying %j names the viewer: %s', async (text, named) => {
    const user = { ...USER, login: 'viewer', display_name: 'Zuschauer' };
    renderPanels(tile('2001'), session({ user }));
    await fake.client.deliver('2001', chat(text), chat(text, { userId: user.id, userDisplayName: 'Zuschauer' }));
    const [other, own] = Array.from(inTile('2001').getByRole('log').querySelectorAll('.chat-line'));
    expect(other.classList.contains('chat-line--mention')).toBe(named);
    // The viewer's own messages are never highlighted.
    expect(own.classList.contains('chat-line--mention')).toBe(false);
  });

  it('shows a reply with one dim line of whom it answers and the start of what they said', async () => {
    renderPanels(tile('2001'));
    const long = 'a very long message '.repeat(10);
    const reply = (body: string, parent = 'p1') => ({
      reply: { parentMessageId: parent, parentUserId: '3002', parentUserLogin: 'bob', parentUserName: 'Bob', parentMessageBody: body },
    });
    await fake.client.deliver(
      '2001',
      chat('p1 text', { id: 'p1', userId: '3002', userDisplayName: 'Bob' }),
      chat('indeed', reply('what a jump')),
      chat('yes', reply(long, 'p2')),
      chat('no reply'),
    );
    const log = inTile('2001').getByRole('log');
    const replies = Array.from(log.querySelectorAll('.chat-line__reply')).map((r) => r.textContent);
    expect(replies).toEqual(['Replying to @Bob: what a jump', `Replying to @Bob: ${long.slice(0, 80)}…`]);
    expect(lines('2001')).toEqual([
      'Bob: p1 text',
      'Replying to @Bob: what a jumpChatter: indeed',
      `Replying to @Bob: ${long.slice(0, 80)}…Chatter: yes`,
      'Chatter: no reply',
    ]);
    expect(log.querySelector('.chat-line__reply')!.parentElement!.className).toBe('chat-line');

    // The answered message deleted: its text leaves the reply too.
    await fake.client.moderate({ kind: 'messageDeleted', broadcasterId: '2001', messageId: 'p1' });
    expect(lines('2001').slice(0, 2)).toEqual(['message deleted', 'Replying to @Bob: message deletedChatter: indeed']);
    expect(log.textContent).not.toContain('what a jump');
  });
});

describe('ChatMessageLine', () => {
  it('shows markup in a message as text and keeps it out of attributes', async () => {
    renderPanels(tile('2001'));
    const evil = '<img src=x onerror="alert(1)"><b>bold</b>';
    await fake.client.deliver(
      '2001',
      chat(
        [
          { type: 'text', text: evil },
          { type: 'emote', text: '"><script>x</script>', emoteId: 'e1" onload="alert(2)' },
        ],
        { userDisplayName: '<i>name</i>', userColor: 'red; background: url(http://x)' },
      ),
    );
    const log = inTile('2001').getByRole('log');
    const line = log.querySelector('.chat-line')!;

    expect(line.textContent).toBe(`<i>name</i>: ${evil}`);
    expect(line.querySelectorAll('b, i, script')).toHaveLength(0);
    const images = line.querySelectorAll('img');
    expect(images).toHaveLength(1);
    const image = images[0];
    expect(image.getAttribute('alt')).toBe('"><script>x</script>');
    expect(image.getAttribute('onload')).toBeNull();
    expect(image.getAttribute('src')).toBe(`${TWITCH_IMAGE_BASE}/emoticons/v2/e1%22%20onload%3D%22alert(2)/default/dark/1.0`);
    // Not a plain colour: the name gets the default purple, and no other style gets in.
    expect((line.querySelector('.chat-line__name') as HTMLElement).style.background).toBe('');
    expect((line.querySelector('.chat-line__name') as HTMLElement).style.color).toBe('rgb(145, 70, 255)');
  });

  const RLO = '\u202E';
  const long = (n: number, c = 'a') => c.repeat(n);
  // What one line shows: its name, its colour, and its text with emotes written as [alt].
  it.each<{ name: string; message: Partial<ChatMessage>; shows: { name?: string; color?: string; text?: string } }>([
    { name: 'a #RRGGBB colour', message: { userColor: '#FF4500' }, shows: { color: 'rgb(255, 69, 0)' } },
    { name: 'a lower-case #rrggbb colour', message: { userColor: '#1e90ff' }, shows: { color: 'rgb(30, 144, 255)' } },
    { name: 'transparent', message: { userColor: 'transparent' }, shows: { color: 'rgb(145, 70, 255)' } },
    { name: 'a variable with a fallback', message: { userColor: 'var(--x, #000000)' }, shows: { color: 'rgb(145, 70, 255)' } },
    { name: 'a short #RGB', message: { userColor: '#F00' }, shows: { color: 'rgb(145, 70, 255)' } },
    { name: 'an #RRGGBBAA', message: { userColor: '#FF000000' }, shows: { color: 'rgb(145, 70, 255)' } },
    { name: 'a name of 25 characters', message: { userDisplayName: long(25) }, shows: { name: long(25) } },
    { name: 'a name of 26 characters', message: { userDisplayName: long(26) }, shows: { name: `${long(25)}…` } },
    { name: 'a name of 10 000 characters', message: { userDisplayName: long(10_000) }, shows: { name: `${long(25)}…` } },
    { name: 'a name cut between emoji, not inside one', message: { userDisplayName: '😀'.repeat(30) }, shows: { name: `${'😀'.repeat(25)}…` } },
    { name: 'a text of 500 characters', message: { fragments: [{ type: 'text', text: long(500) }] }, shows: { text: long(500) } },
    { name: 'a text of 501 characters', message: { fragments: [{ type: 'text', text: long(501) }] }, shows: { text: `${long(500)}…` } },
    {
      name: 'an emote that crosses the limit',
      message: { fragments: [{ type: 'text', text: long(498) }, { type: 'emote', text: 'Kappa', emoteId: '25' }] },
      shows: { text: `${long(498)}…` },
    },
    {
      name: 'an emote within the limit',
      message: { fragments: [{ type: 'text', text: long(494) }, { type: 'emote', text: 'Kappa', emoteId: '25' }, { type: 'text', text: 'b' }] },
      shows: { text: `${long(494)}[Kappa]b` },
    },
    { name: 'an emote id "."', message: { fragments: [{ type: 'emote', text: 'Dot', emoteId: '.' }] }, shows: { text: 'Dot' } },
    { name: 'an emote id ".."', message: { fragments: [{ type: 'emote', text: 'Up', emoteId: '..' }] }, shows: { text: 'Up' } },
    { name: 'an emote id "..."', message: { fragments: [{ type: 'emote', text: 'Ok', emoteId: '...' }] }, shows: { text: '[Ok]' } },
    { name: 'a name ending in a right-to-left override', message: { userDisplayName: `evil${RLO}` }, shows: { name: `evil${RLO}`, text: 'hello' } },
  ])('$name', ({ message, shows }) => {
    render(<ChatMessageLine message={chat('hello', message)} compact={false} />);
    const line = document.querySelector('.chat-line')!;
    const name = line.querySelector('.chat-line__name') as HTMLElement;
    const text = line.querySelector('.chat-line__text') as HTMLElement;
    // Name and text are isolated for direction, each apart from the separator between them.
    expect([name.tagName, text.tagName, line.querySelector('.chat-line__separator')!.parentElement]).toEqual(['BDI', 'BDI', line]);
    const written = Array.from(text.childNodes, (node) => (node instanceof HTMLImageElement ? `[${node.alt}]` : node.textContent)).join('');
    if (shows.name !== undefined) expect(name.textContent).toBe(shows.name);
    if (shows.color !== undefined) expect(name.style.color).toBe(shows.color);
    if (shows.text !== undefined) expect(written).toBe(shows.text);
    cleanup();
  });

  it('draws emotes as lazy images with a 2x source; an emote without an id and other fragments stay text', async () => {
    renderPanels(tile('2001', true));
    await fake.client.deliver(
      '2001',
      chat([
        { type: 'text', text: 'hi ' },
        { type: 'emote', text: 'Kappa', emoteId: '25' },
        { type: 'text', text: ' ' },
        { type: 'emote', text: 'NoId' },
        { type: 'mention', text: ' @viewer' },
      ]),
    );
    const line = inTile('2001').getByRole('log').querySelector('.chat-line')!;
    expect(line.className).toContain('chat-line--compact');
    expect(line.textContent).toBe('Chatter: hi  NoId @viewer');
    const image = within(line as HTMLElement).getByRole('img', { name: 'Kappa' });
    expect(image.getAttribute('title')).toBe('Kappa');
    expect(image.getAttribute('loading')).toBe('lazy');
    expect(image.getAttribute('srcset')).toBe(
      `${TWITCH_IMAGE_BASE}/emoticons/v2/25/default/dark/1.0 1x, ${TWITCH_IMAGE_BASE}/emoticons/v2/25/default/dark/2.0 2x`,
    );
    expect((line.querySelector('.chat-line__name') as HTMLElement).style.color).toBe('rgb(145, 70, 255)');
  });
});

describe('ChatPanel', () => {
  it('shows "Waiting for messages..." only while connected and empty, and disables the controls while disconnected', async () => {
    renderPanels(tile('2001'));
    const panel = inTile('2001');
    expect(panel.queryByText('Waiting for messages...')).toBeNull();
    expect((panel.getByRole('textbox', { name: 'Message' }) as HTMLInputElement).disabled).toBe(true);
    expect((panel.getByTitle('Emotes') as HTMLButtonElement).disabled).toBe(true);

    fake.client.setConnected(true);
    expect(panel.getByText('Waiting for messages...')).toBeTruthy();
    expect((panel.getByRole('textbox', { name: 'Message' }) as HTMLInputElement).disabled).toBe(false);
    expect((panel.getByTitle('Emotes') as HTMLButtonElement).disabled).toBe(false);

    await fake.client.deliver('2001', chat('first'));
    expect(panel.queryByText('Waiting for messages...')).toBeNull();
    fake.client.setConnected(false);
    expect(lines('2001')).toEqual(['Chatter: first']);
  });

  describe('the chat state strip', () => {
    const strip = (id: string) => inTile(id).queryByText((_, element) => element?.classList.contains('chat-panel__state') ?? false);

    it.each<[string, ChatChannelState, string[]]>([
      ['connecting', { kind: 'connecting' }, ['Connecting to chat…']],
      ['live', { kind: 'live' }, []],
      ['reconnecting', { kind: 'reconnecting', retryAt: 12_000 }, ['Reconnecting in 12 s…', 'Retry now']],
      ['banned', { kind: 'banned', retryAt: 5 * 60_000 }, ["You can't chat in this channel right now (a ban or a timeout).", 'Trying again in 5 min']],
      ['refused', { kind: 'refused', message: 'too many subscriptions', retryAt: 60_000 }, ['too many subscriptions']],
    ])('%s shows only in its own panel', (_case, state, texts) => {
      vi.useFakeTimers({ now: 0, toFake: ['Date', 'setInterval', 'clearInterval'] });
      try {
        renderPanels(
          <>
            {tile('2001')}
            {tile('2002')}
          </>,
        );
        fake.client.setState('2002', { kind: 'live' });
        fake.client.setState('2001', state);
        expect(strip('2001')?.textContent ?? null).toBe(texts.length > 0 ? texts.join('') : null);
        expect(strip('2002')).toBeNull();
      } finally {
        vi.useRealTimers();
      }
    });

    it('counts the reconnect down each second, and "Retry now" asks the client', () => {
      vi.useFakeTimers({ now: 0, toFake: ['Date', 'setInterval', 'clearInterval'] });
      try {
        renderPanels(tile('2001'));
        fake.client.setState('2001', { kind: 'reconnecting', retryAt: 3000 });
        expect(inTile('2001').getByText('Reconnecting in 3 s…')).toBeTruthy();
        act(() => vi.advanceTimersByTime(1000));
        expect(inTile('2001').getByText('Reconnecting in 2 s…')).toBeTruthy();
        fireEvent.click(inTile('2001').getByRole('button', { name: 'Retry now' }));
        expect(fake.client.retryNow).toHaveBeenCalledTimes(1);
      } finally {
        vi.useRealTimers();
      }
    });

    it('names the tile with the sound to the client, so that its chat comes back first', () => {
      renderPanels(
        <>
          {tile('2001')}
          <section aria-label="tile 2002">
            <ChatPanel broadcasterId="2002" active />
          </section>
        </>,
      );
      expect(fake.client.calls.filter((call) => call.startsWith('active'))).toEqual(['active 2002']);
    });

    it('ends the session once when Twitch revokes the authorisation, however many panels hear it', () => {
      const logout = vi.fn();
      renderPanels(
        <>
          {tile('2001')}
          {tile('2002')}
        </>,
        session({ logout }),
      );
      act(() => fake.client.sessionListeners.forEach((listener) => listener()));
      expect(logout).toHaveBeenCalledTimes(1);
    });

    it('says a live chat of an ended stream stays open, and puts notices among the lines of their channel', async () => {
      renderPanels(
        <>
          <section aria-label="tile 2001">
            <ChatPanel broadcasterId="2001" streamOffline />
          </section>
          {tile('2002')}
        </>,
      );
      fake.client.setState('2001', { kind: 'live' });
      expect(strip('2001')!.textContent).toBe('The stream is offline; chat stays open.');
      await fake.client.deliver('2001', chat('before'));
      await fake.client.notice('2001', 'Chat is back');
      expect(lines('2001')).toEqual(['Chatter: before', 'Chat is back']);
      expect(lines('2002')).toEqual([]);
    });
  });

  describe('sending', () => {
    const input = (id: string) => inTile(id).getByRole('textbox', { name: 'Message' }) as HTMLInputElement;
    const sendButton = (id: string) => inTile(id).getByTitle('Send') as HTMLButtonElement;
    const type = (id: string, text: string) => fireEvent.change(input(id), { target: { value: text } });

    it('sends the untrimmed text on Enter and empties the input; spaces alone cannot be sent', async () => {
      renderPanels(tile('2001'));
      fake.client.setConnected(true);

      type('2001', '   ');
      expect(sendButton('2001').disabled).toBe(true);
      fireEvent.submit(input('2001'));
      expect(fake.client.send).not.toHaveBeenCalled();

      type('2001', '  hello  ');
      expect(sendButton('2001').disabled).toBe(false);
      const submitted = fireEvent.submit(input('2001'));
      expect(submitted).toBe(false); // default prevented: no reload
      await act(() => Promise.resolve());
      expect(fake.client.send).toHaveBeenCalledWith('2001', '  hello  ');
      expect(input('2001').value).toBe('');
    });

    it('shows a failed send only in its panel, still empties the input and closes the picker', async () => {
      captureConsole();
      installFetch(() => json({ data: [] }));
      renderPanels(
        <>
          {tile('2001')}
          {tile('2002')}
        </>,
      );
      fake.client.setConnected(true);
      fake.client.send.mockRejectedValueOnce(new Error('Your message was not sent because you are banned'));

      fireEvent.click(inTile('2001').getByTitle('Emotes'));
      // The picker is a layer of the document's own, outside the tile.
      expect(screen.getByRole('dialog', { name: 'Emotes' })).toBeTruthy();
      type('2001', 'hi');
      await act(async () => {
        fireEvent.click(sendButton('2001'));
      });

      expect(inTile('2001').getByRole('alert').textContent).toBe('Your message was not sent because you are banned');
      expect(inTile('2002').queryByRole('alert')).toBeNull();
      expect(input('2001').value).toBe('');
      expect(screen.queryByRole('dialog')).toBeNull();

      // A failure that is not an error object gets the general text.
      fake.client.send.mockRejectedValueOnce('nope');
      type('2001', 'again');
      await act(async () => {
        fireEvent.submit(input('2001'));
      });
      expect(inTile('2001').getByRole('alert').textContent).toBe('Failed to send message');
    });

    it('keeps what was typed while a send was under way, and sends one at a time', async () => {
      renderPanels(tile('2001'));
      fake.client.setConnected(true);
      let finish!: () => void;
      fake.client.send.mockImplementationOnce(() => new Promise<void>((resolve) => (finish = resolve)));

      type('2001', 'first');
      fireEvent.submit(input('2001'));
      fireEvent.submit(input('2001'));
      expect(fake.client.send).toHaveBeenCalledTimes(1);
      expect(input('2001').value).toBe('first');

      type('2001', 'second');
      await act(async () => finish());
      expect(input('2001').value).toBe('second');
    });

    it.each([
      ['', 'Kappa ', 'an empty input'],
      ['hi ', 'hi Kappa ', 'a text ending in a space'],
      ['hi', 'hi Kappa ', 'a text ending in another character'],
    ])('inserting into %j gives %j (%s)', (text, expected) => {
      expect(withEmote(text, 'Kappa')).toBe(expected);
    });

    it('inserts a picked emote, focuses the input and keeps the picker open', async () => {
      captureConsole();
      installFetch((request) =>
        request.path === '/helix/chat/emotes/global'
          ? json({ data: [{ id: '25', name: 'Kappa', images: { url_1x: 'http://img/25' } }] })
          : json({ data: [] }),
      );
      renderPanels(tile('2001'));
      fake.client.setConnected(true);
      type('2001', 'hello');

      fireEvent.click(inTile('2001').getByTitle('Emotes'));
      expect(inTile('2001').getByTitle('Emotes').getAttribute('aria-pressed')).toBe('true');
      fireEvent.click(await screen.findByRole('button', { name: 'Kappa' }));
      fireEvent.click(screen.getByRole('button', { name: 'Kappa' }));

      expect(input('2001').value).toBe('hello Kappa Kappa ');
      expect(document.activeElement).toBe(input('2001'));
      expect(screen.getByRole('dialog', { name: 'Emotes' })).toBeTruthy();

      fireEvent.click(screen.getByRole('button', { name: 'Close' }));
      expect(screen.queryByRole('dialog')).toBeNull();
    });
  });

  describe('following the newest message', () => {
    // The clock decides between gliding to the newest line and just showing it.
    let clock = 0;
    beforeEach(() => {
      clock = 0;
      vi.spyOn(performance, 'now').mockImplementation(() => clock);
    });

    /** A panel following the newest of `count` lines in a list box of the given height, the view at the end. */
    async function followingAtEnd(count: number, clientHeight = 400) {
      renderPanels(tile('2001'));
      await fake.client.deliver('2001', ...Array.from({ length: count }, (_, i) => chat(`line ${i}`)));
      const box = inTile('2001').getByRole('log');
      reversedLayout(box, clientHeight);
      clock = 1000;
      await fake.client.deliver('2001', chat('at the end'));
      scrollBy(box, 0); // where that glide lands
      scrollTo.mockClear();
      return box;
    }
    const following = () => !inTile('2001').queryByRole('button', { name: 'Scroll to bottom' });

    it('glides to a message in a calm chat, and leaves a busy one at the end with no scrolling at all', async () => {
      const box = await followingAtEnd(30);
      clock = 2000;
      await fake.client.deliver('2001', chat('one'));
      // The view shows the previous newest line at the bottom again and glides from there.
      expect(box.scrollTop).toBe(-LINE_PX);
      expect(scrollTo.mock.calls).toEqual([[{ top: 0, behavior: 'smooth' }]]);
      clock = 2100;
      await fake.client.deliver('2001', chat('two'), chat('three'));
      expect(scrollTo.mock.calls.at(-1)).toEqual([{ top: 0, behavior: 'instant' }]);
      expect(box.scrollTop).toBe(0);

      scrollTo.mockClear();
      for (let i = 0; i < 5; i++) {
        clock += 100;
        await fake.client.deliver('2001', chat(`busy ${i}`));
      }
      expect(scrollTo).not.toHaveBeenCalled();
      expect(box.scrollTop).toBe(0);
      expect(lines('2001').at(-1)).toBe('Chatter: busy 4');
    });

    it('does not glide while the list is shorter than its box', async () => {
      await followingAtEnd(3);
      clock = 2000;
      await fake.client.deliver('2001', chat('one'));
      expect(scrollTo).not.toHaveBeenCalled();
    });

    it.each([
      [49, true],
      [50, false],
    ])('scrolled %i px above the bottom: follows new messages %s', async (distance, follows) => {
      const box = await followingAtEnd(50);
      userScroll(box, -distance);

      await fake.client.deliver('2001', chat('two'));

      expect(scrollTo.mock.calls.length > 0).toBe(follows);
      expect(following()).toBe(follows);
    });

    it('follows while its own glide passes through positions far from the end', async () => {
      const box = await followingAtEnd(50);
      clock = 2000;
      await fake.client.deliver('2001', ...Array.from({ length: 10 }, (_, i) => chat(`burst ${i}`)));
      expect(box.scrollTop).toBe(-10 * LINE_PX);
      scrollBy(box, -150);
      expect(following()).toBe(true);
      userScroll(box, -250);
      expect(following()).toBe(false);
    });

    it('keeps the line being read in place while new lines come below it and old ones leave', async () => {
      const box = await followingAtEnd(499);
      userScroll(box, -300);
      const before = reading(box);

      await fake.client.deliver('2001', chat('new 1'), chat('new 2'), chat('new 3'));

      expect(lines('2001')).toHaveLength(500);
      expect(box.scrollTop).toBe(-300 - 3 * LINE_PX);
      expect(reading(box)).toEqual(before);
      expect(following()).toBe(false);
    });

    // While following, the engine may move the offset by itself, reported late and with nothing to tell it from
    // the user's scroll but the absence of their input.
    it.each([
      ['no input', false, () => {}],
      ['a wheel', true, (box: HTMLElement) => fireEvent.wheel(box)],
      ['a touch', true, (box: HTMLElement) => fireEvent.touchMove(box)],
      ['a press held on the list, its scrollbar included', true, (box: HTMLElement) => {
        fireEvent.pointerDown(box);
        clock += 5 * USER_SCROLL_MS;
      }],
      ['a scrolling key in the list', true, (box: HTMLElement) => fireEvent.keyDown(box, { key: 'PageUp' })],
      ['a scrolling key on the page after a click in the list', true, (box: HTMLElement) => {
        fireEvent.pointerDown(box);
        fireEvent.pointerUp(box);
        clock += USER_SCROLL_MS;
        fireEvent.keyDown(document.body, { key: 'ArrowUp' });
      }],
      ['a wheel a while before', false, (box: HTMLElement) => {
        fireEvent.wheel(box);
        clock += USER_SCROLL_MS;
      }],
      ['a space typed in the message input after a click in the list', false, (box: HTMLElement) => {
        fireEvent.pointerDown(box);
        fireEvent.pointerUp(box);
        clock += USER_SCROLL_MS;
        fireEvent.keyDown(inTile('2001').getByRole('textbox', { name: 'Message' }), { key: ' ' });
      }],
    ])('an offset moved up while following, with %s: leaves the bottom %s', async (_input, leaves, input) => {
      const box = await followingAtEnd(50);
      clock = 2000;
      await fake.client.deliver('2001', chat('two'));

      input(box);
      scrollBy(box, -200);

      expect(following()).toBe(!leaves);
    });

    it('"Scroll to bottom" glides to the end and follows again', async () => {
      const box = await followingAtEnd(50);
      clock = 1100;
      userScroll(box, -600);

      fireEvent.click(inTile('2001').getByRole('button', { name: 'Scroll to bottom' }));
      expect(scrollTo.mock.calls).toEqual([[{ top: 0, behavior: 'smooth' }]]);
      expect(following()).toBe(true);
      scrollBy(box, -300);
      expect(following()).toBe(true);
      await fake.client.deliver('2001', chat('two'));
      expect(scrollTo.mock.calls.at(-1)).toEqual([{ top: 0, behavior: 'instant' }]);
      expect(box.scrollTop).toBe(0);
    });
  });
});

describe("the emote services' emotes in a panel", () => {
  const emoteReplies = (request: { url: URL }) => {
    if (request.url.href === 'https://7tv.io/v3/users/twitch/2001')
      return json(sevenTvUser('2001', sevenTvSet('s', [sevenTvEmote({ id: 'C1', code: 'catJAM', width: 56 })])));
    if (request.url.href === 'https://api.betterttv.net/3/cached/emotes/global')
      return json([bttvEmote({ id: 'b1', code: 'SoSnowy' }), bttvEmote({ id: 'b2', code: 'Clap' })]);
    return json({ data: [] });
  };
  const images = (line: Element) =>
    Array.from(line.querySelectorAll('img')).map((img) => [img.alt, img.title, img.closest('.chat-line__emote-stack') !== null]);

  it('draws codes as their images with an overlay over the emote before it, and drops a service switched off at once', async () => {
    installFetch(emoteReplies);
    renderPanels(tile('2001'));
    await fake.client.deliver('2001', chat('look catJAM SoSnowy Clap, Clap'));
    const line = inTile('2001').getByRole('log').querySelector('.chat-line')!;
    await vi.waitFor(() => expect(line.querySelectorAll('img')).toHaveLength(3), AWAITED);
    expect(images(line)).toEqual([
      ['catJAM', 'catJAM', true],
      [' SoSnowy', 'SoSnowy', true],
      ['Clap', 'Clap', false],
    ]);
    const catJam = line.querySelector('img')!;
    expect(catJam.getAttribute('srcset')).toBe('https://cdn.7tv.app/emote/C1/1x.webp 1x, https://cdn.7tv.app/emote/C1/2x.webp 2x');
    expect(catJam.style.aspectRatio).toBe('auto 2');
    // What the line reads as (and copies as) is the words that were typed.
    expect(line.querySelector('.chat-line__text')!.textContent).toBe('look  Clap, ');

    act(() => setEmoteServiceEnabled('seventv', false));
    expect(images(line)).toEqual([
      ['SoSnowy', 'SoSnowy', false],
      ['Clap', 'Clap', false],
    ]);
    expect(line.querySelector('.chat-line__text')!.textContent).toContain('look catJAM ');
    act(() => setEmoteServiceEnabled('seventv', true));
    await vi.waitFor(() => expect(line.querySelectorAll('.chat-line__emote-stack img')).toHaveLength(2), AWAITED);
  });

  it("Tab completes the channel's service emotes and the names seen in the panel", async () => {
    installFetch(emoteReplies);
    renderPanels(tile('2001'));
    fake.client.setConnected(true);
    await fake.client.deliver('2001', chat('first', { userDisplayName: 'Aurora' }));
    const input = inTile('2001').getByRole('textbox', { name: 'Message' }) as HTMLInputElement;
    await vi.waitFor(() => {
      fireEvent.change(input, { target: { value: 'cat' } });
      fireEvent.keyDown(input, { key: 'Tab' });
      expect(input.value).toBe('catJAM ');
    }, AWAITED);
    fireEvent.change(input, { target: { value: 'catJAM au' } });
    fireEvent.keyDown(input, { key: 'Tab' });
    expect(input.value).toBe('catJAM Aurora ');
  });
});
