import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { captureConsole } from '../../test/consoleLog';
import { SESSION_USER, sessionValue } from '../../test/sessionValue';
import { json, installFetch } from '../../test/fakeFetch';
import { AuthContext } from '../../shell/auth/AuthProvider';
import { TWITCH_IMAGE_BASE } from '../../shell/twitch/endpoints';
import type { ChatFragment, ChatMessage, ChatMessageListener } from '../client/chatTypes';
import { resetEmoteCache } from '../emoteCache';
import { ChatPanel } from './ChatPanel';
import { withEmote } from './ChatSendForm';
import { MIN_FLUSH_INTERVAL_MS } from './useChat';
import { USER_SCROLL_MS } from './useScrollInput';
import { AWAITED } from '../../test/waits';

/** Stands in for the page's chat client: records the calls the panels make and lets tests play the service. */
class FakeChatClient {
  calls: string[] = [];
  connected = false;
  listeners = new Map<string, Set<ChatMessageListener>>();
  connectionListeners = new Set<(connected: boolean) => void>();
  errorListeners = new Set<(error: string | null) => void>();
  send = vi.fn(async (_broadcasterId: string, _text: string) => {});

  setCredentials(token: string, userId: string) {
    this.calls.push(`setCredentials ${token} ${userId}`);
  }
  subscribe(broadcasterId: string, callback: ChatMessageListener) {
    this.calls.push(`subscribe ${broadcasterId}`);
    if (!this.listeners.has(broadcasterId)) this.listeners.set(broadcasterId, new Set());
    this.listeners.get(broadcasterId)!.add(callback);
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
  onError(callback: (error: string | null) => void) {
    this.errorListeners.add(callback);
    return () => this.errorListeners.delete(callback);
  }
  sendMessage(broadcasterId: string, text: string) {
    return this.send(broadcasterId, text);
  }

  setConnected(connected: boolean) {
    this.connected = connected;
    act(() => this.connectionListeners.forEach((listener) => listener(connected)));
  }
  reportError(error: string | null) {
    act(() => this.errorListeners.forEach((listener) => listener(error)));
  }
  /** Hands messages to the panels as the client does, one callback call each. */
  emit(broadcasterId: string, ...messages: ChatMessage[]) {
    for (const message of messages) this.listeners.get(broadcasterId)?.forEach((listener) => listener(message));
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
    expect(fake.client.errorListeners.size).toBe(0);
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
    // Not a colour: the name keeps the text colour, and no other style gets in.
    expect((line.querySelector('.chat-line__name') as HTMLElement).style.background).toBe('');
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

  it('shows client errors in every panel and clears them in every panel', () => {
    renderPanels(
      <>
        {tile('2001')}
        {tile('2002')}
      </>,
    );
    fake.client.reportError('Chat connection error');
    expect(inTile('2001').getByRole('alert').textContent).toBe('Chat connection error');
    expect(inTile('2002').getByRole('alert').textContent).toBe('Chat connection error');
    fake.client.reportError(null);
    expect(screen.queryAllByRole('alert')).toEqual([]);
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
