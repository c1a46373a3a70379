import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { captureConsole } from '../../test/consoleLog';
import { installFetch, json } from '../../test/fakeFetch';
import type { SentRequest } from '../../test/fakeFetch';
import { channel, renderSignedIn } from '../../test/signedIn';
import { ALREADY_IN_GRID_NOTICE_MS, ChannelSearchBox } from './ChannelSearchBox';

const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

/** Search replies that the test releases one by one, in any order. */
function heldSearches() {
  const held: { request: SentRequest; answer: (reply: Response | Error) => void }[] = [];
  const sent = installFetch(
    (request) =>
      new Promise<Response>((resolve, reject) => {
        held.push({ request, answer: (reply) => (reply instanceof Error ? reject(reply) : resolve(reply)) });
      }),
  );
  return {
    sent,
    /** Answers the request for `query` and lets the page take it in. */
    answer: async (query: string, reply: Response | Error) => {
      const index = held.findIndex((h) => h.request.url.searchParams.get('query') === query);
      if (index < 0) throw new Error(`no open request for "${query}"`);
      held.splice(index, 1)[0].answer(reply);
      await wait(0);
    },
  };
}

const found = (...channels: unknown[]) => json({ data: channels, pagination: {} });
const field = () => screen.getByRole<HTMLInputElement>('textbox', { name: 'Search channels' });
const type = (text: string) => fireEvent.change(field(), { target: { value: text } });
const rowNames = () => screen.queryAllByRole('button').map((b) => b.textContent);

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('channel search requests', () => {
  it('sends one request for three quick letters, after the text stood still for 300 ms', async () => {
    const { sent } = heldSearches();
    renderSignedIn(<ChannelSearchBox />);
    type('a');
    await wait(250);
    type('ab');
    await wait(250);
    type('abc');
    await wait(299);
    expect(sent).toEqual([]);

    await wait(1);
    expect(sent).toHaveLength(1);
    const [request] = sent;
    expect(request.path).toBe('/helix/search/channels');
    expect(Object.fromEntries(request.url.searchParams)).toEqual({ query: 'abc', first: '10', live_only: 'true' });
    expect(request.token).toBe('token-1');
    expect(request.headers['client-id']).toBeDefined();
  });

  it('sends the text as typed, URL-encoded and untrimmed', async () => {
    const { sent } = heldSearches();
    renderSignedIn(<ChannelSearchBox />);
    type(' a&b=c #ü ');
    await wait(300);
    expect(sent[0].url.searchParams.get('query')).toBe(' a&b=c #ü ');
    expect(sent[0].url.search).toContain('query=+a%26b%3Dc+%23%C3%BC+&');
  });

  it('sends nothing for blank text and shows "No channels found" at once', async () => {
    const { sent } = heldSearches();
    renderSignedIn(<ChannelSearchBox />);
    type('   ');
    expect(screen.getByText('No channels found')).toBeTruthy();
    await wait(5000);
    expect(sent).toEqual([]);
  });

  it('without a token sends nothing and says the search failed', async () => {
    const { sent } = heldSearches();
    renderSignedIn(<ChannelSearchBox />, { accessToken: null, isAuthenticated: false });
    type('abc');
    await wait(1000);
    expect(sent).toEqual([]);
    expect(screen.getByRole('alert').textContent).toBe('Search failed');
  });
});

describe('channel search drop-down', () => {
  it('shows "Searching..." only once the request runs, then rows with the live mark and the category', async () => {
    const replies = heldSearches();
    renderSignedIn(<ChannelSearchBox />);
    type('al');
    expect(screen.getByText('No channels found')).toBeTruthy();
    await wait(300);
    expect(screen.getByText('Searching...')).toBeTruthy();

    await replies.answer('al', found(channel('alice'), channel('alfred', { is_live: false, game_name: '' })));
    expect(screen.queryByText('Searching...')).toBeNull();
    expect(rowNames()).toEqual(['ALICELIVEJust Chatting', 'ALFRED']);
    expect(screen.getByRole('img', { name: 'ALICE' }).getAttribute('src')).toBe('http://img/alice.png');

    // While the next text waits out its 300 ms, the previous results stay.
    type('ali');
    await wait(200);
    expect(rowNames()).toEqual(['ALICELIVEJust Chatting', 'ALFRED']);
  });

  it.each([
    ['a newer answer first, the older one late', ['ab', 'abc']],
    ['the older answer first', ['abc', 'ab']],
  ])('shows only the latest request\'s answer: %s', async (_case, order) => {
    const replies = heldSearches();
    renderSignedIn(<ChannelSearchBox />);
    type('ab');
    await wait(300);
    type('abc');
    await wait(300);
    expect(replies.sent).toHaveLength(2);

    const answers: Record<string, Response> = { ab: found(channel('abby')), abc: found(channel('abcde')) };
    await replies.answer(order[0], answers[order[0]]);
    if (order[0] === 'ab') expect(screen.getByText('Searching...')).toBeTruthy();
    await replies.answer(order[1], answers[order[1]]);

    expect(screen.queryByText('Searching...')).toBeNull();
    expect(rowNames()).toEqual(['ABCDELIVEJust Chatting']);
  });

  it.each([
    ['an unsuccessful status', () => json({ message: 'boom' }, 500)],
    ['no connection', () => new TypeError('Failed to fetch')],
    ['an unreadable body', () => new Response('<html>', { status: 200 })],
    ['a body without a list', () => json({ data: { id: '1' } })],
  ])('a search that fails with %s lists nothing and says "Search failed"', async (_case, reply) => {
    const log = captureConsole();
    const replies = heldSearches();
    renderSignedIn(<ChannelSearchBox />);
    type('al');
    await wait(300);
    await replies.answer('al', found(channel('alice')));
    type('ali');
    await wait(300);
    await replies.answer('ali', reply());

    expect(rowNames()).toEqual([]);
    expect(screen.getByRole('alert').textContent).toBe('Search failed');
    expect(screen.queryByText('No channels found')).toBeNull();
    expect(log.heads()).toEqual(['error: Search failed']);
    // The next search that succeeds takes the failure away.
    type('alic');
    await wait(300);
    await replies.answer('alic', found());
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByText('No channels found')).toBeTruthy();
  });

  it('skips items without an id or login and fills missing fields', async () => {
    const replies = heldSearches();
    const view = renderSignedIn(<ChannelSearchBox />);
    type('x');
    await wait(300);
    await replies.answer('x', found({ id: '7', broadcaster_login: 'xena' }, { display_name: 'No Id' }, 'junk', null));
    expect(rowNames()).toEqual(['xena']);

    fireEvent.click(screen.getByRole('button', { name: /xena/ }));
    expect(view.streams().streams.map((s) => s.channel)).toEqual([
      { id: '7', broadcaster_login: 'xena', display_name: 'xena', thumbnail_url: '', is_live: false, game_name: '', title: '' },
    ]);
  });
});

describe('picking and closing', () => {
  async function withResults(...logins: string[]) {
    const replies = heldSearches();
    const view = renderSignedIn(<ChannelSearchBox />);
    fireEvent.focus(field());
    type('a');
    await wait(300);
    await replies.answer('a', found(...logins.map((login) => channel(login))));
    return { ...view, ...replies };
  }

  it('a pick adds the channel, empties the field and closes the drop-down, also when the grid refuses it', async () => {
    const log = captureConsole();
    const view = await withResults('alice', 'anna');
    fireEvent.click(screen.getByRole('button', { name: /ALICE/ }));
    expect(view.streams().streams.map((s) => s.channel.broadcaster_login)).toEqual(['alice']);
    expect(field().value).toBe('');
    expect(rowNames()).toEqual([]);

    // The same channel again: refused by the grid, the box still clears.
    type('a');
    await wait(300);
    await view.answer('a', found(channel('alice')));
    fireEvent.click(screen.getByRole('button', { name: /ALICE/ }));
    expect(view.streams().streams).toHaveLength(1);
    expect(log.heads()).toEqual(['warn: Channel already in grid']);
    expect(field().value).toBe('');
    // The drop-down says why nothing was added, for a moment, then closes.
    expect(screen.getByRole('status').textContent).toBe('ALICE is already in the grid');
    expect(rowNames()).toEqual([]);
    await wait(ALREADY_IN_GRID_NOTICE_MS - 1);
    expect(screen.getByRole('status')).toBeTruthy();
    await wait(1);
    expect(screen.queryByRole('status')).toBeNull();
    expect(screen.queryByText('No channels found')).toBeNull();
  });

  it('typing again, or a press outside, takes the "already in the grid" notice away at once', async () => {
    const view = await withResults('alice');
    fireEvent.click(screen.getByRole('button', { name: /ALICE/ }));
    for (const leave of [() => type('b'), () => fireEvent.mouseDown(document.body)]) {
      type('a');
      await wait(300);
      await view.answer('a', found(channel('alice')));
      vi.spyOn(console, 'warn').mockImplementation(() => {});
      fireEvent.click(screen.getByRole('button', { name: /ALICE/ }));
      expect(screen.getByRole('status')).toBeTruthy();
      leave();
      expect(screen.queryByRole('status')).toBeNull();
      fireEvent.focus(field());
    }
  });

  it('a pick while newer text waits out its debounce drops that search', async () => {
    const view = await withResults('alice');
    type('al');
    fireEvent.click(screen.getByRole('button', { name: /ALICE/ }));
    await wait(1000);
    expect(view.sent).toHaveLength(1);
  });

  it('a mouse-down outside closes the drop-down and keeps the text; focusing the field reopens it', async () => {
    await withResults('alice');
    fireEvent.mouseDown(screen.getByRole('button', { name: /ALICE/ }));
    expect(rowNames()).toEqual(['ALICELIVEJust Chatting']);

    fireEvent.mouseDown(document.body);
    expect(rowNames()).toEqual([]);
    expect(field().value).toBe('a');

    fireEvent.focus(field());
    expect(rowNames()).toEqual(['ALICELIVEJust Chatting']);
  });

  it('Escape, or focus moving on past the box, closes the drop-down and keeps the text', async () => {
    await withResults('alice');
    const outside = document.body.appendChild(document.createElement('button'));
    fireEvent.keyDown(field(), { key: 'Escape' });
    expect(screen.queryByRole('button', { name: /ALICE/ })).toBeNull();
    expect(field().value).toBe('a');

    fireEvent.focus(field());
    const row = screen.getByRole('button', { name: /ALICE/ });
    fireEvent.blur(field(), { relatedTarget: row });
    expect(screen.getByRole('button', { name: /ALICE/ })).toBe(row);
    fireEvent.blur(row, { relatedTarget: outside });
    expect(screen.queryByRole('button', { name: /ALICE/ })).toBeNull();
    outside.remove();
  });

  it('is disabled with "Max 9 streams" at nine streams and enabled again after a removal', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const view = renderSignedIn(<ChannelSearchBox />);
    for (let i = 0; i < 9; i++) act(() => view.streams().addStream(channel(`c${i}`)));
    expect(field().disabled).toBe(true);
    expect(field().placeholder).toBe('Max 9 streams');

    act(() => view.streams().removeStream(view.streams().streams[4].id));
    expect(field().disabled).toBe(false);
    expect(field().placeholder).toBe('Add channel...');
  });
});
