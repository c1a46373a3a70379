import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Route } from '../../test/fakeFetch';
import { installFetch, json } from '../../test/fakeFetch';
import { captureConsole } from '../../test/consoleLog';
import { sessionValue } from '../../test/sessionValue';
import { AuthContext } from '../../shell/auth/AuthProvider';
import { StreamProvider } from '../state/StreamProvider';
import type { ChannelInfo } from '../state/streamTypes';
import { useStreams } from '../state/useStreams';
import { StreamTile } from './StreamTile';

// The tile's two tenants are stand-ins that show what the tile handed them.
vi.mock('../player/TwitchPlayer', () => ({
  TwitchPlayer: (props: { channel: string; muted: boolean; onActivate: () => void }) => (
    <div data-testid="player" data-channel={props.channel} data-muted={String(props.muted)} onClick={props.onActivate} />
  ),
}));
vi.mock('../../chat/panel/ChatPanel', () => ({
  ChatPanel: (props: { broadcasterId: string; compact: boolean }) => (
    <div data-testid="chat" data-broadcaster={props.broadcasterId} data-compact={String(props.compact)} />
  ),
}));

const MINUTE = 60_000;
const NOW = Date.parse('2026-03-01T12:00:00Z');
const STARTED = new Date(NOW - 65 * MINUTE).toISOString();

const channel = (n: number): ChannelInfo => ({
  id: `${1000 + n}`,
  broadcaster_login: `chan${n}`,
  display_name: `Channel ${n}`,
  thumbnail_url: '',
  is_live: true,
  game_name: '',
  title: '',
});

const auth = (accessToken: string | null) => sessionValue({ isAuthenticated: accessToken !== null, accessToken, user: null });

let grid: ReturnType<typeof useStreams>;
const toggleFill = vi.fn();

function Tiles() {
  grid = useStreams();
  const noop = () => {};
  return grid.streams.map((entry) => (
    <div key={entry.id} data-testid={`tile-${entry.channel.id}`}>
      <StreamTile
        entry={entry}
        dragHandle={{ attributes: {} as never, listeners: { onPointerDown: noop }, ref: () => {} }}
        filling={false}
        onToggleFill={toggleFill}
      />
    </div>
  ));
}

function renderTiles(channels: ChannelInfo[], token: { current: string | null } = { current: 'tok' }) {
  const view = (
    <AuthContext value={auth(token.current)}>
      <StreamProvider>
        <Tiles />
      </StreamProvider>
    </AuthContext>
  );
  const result = render(view);
  act(() => channels.forEach((c) => grid.addStream(c)));
  return {
    /** Renders again with the token as it now stands. */
    rerender: () =>
      result.rerender(
        <AuthContext value={auth(token.current)}>
          <StreamProvider>
            <Tiles />
          </StreamProvider>
        </AuthContext>,
      ),
  };
}

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

/** A Helix stand-in: `streams` and `followers` answer each request in turn, the last answer repeating. */
function helix(answers: { streams: (() => Response | Promise<Response>)[]; followers: (() => Response | Promise<Response>)[] }) {
  const take = (list: (() => Response | Promise<Response>)[]) => (list.length > 1 ? list.shift()! : list[0]!)();
  const route: Route = (request) => {
    if (request.path === '/helix/streams') return take(answers.streams);
    if (request.path === '/helix/channels/followers') return take(answers.followers);
    return json({ message: 'no route' }, 404);
  };
  return installFetch(route);
}

const live = (viewer_count: number, started_at = STARTED) => () => json({ data: [{ viewer_count, started_at }] });
const followers = (total: number) => () => json({ total, data: [] });
const offline = () => json({ data: [] });

const figures = () => ({
  viewers: screen.queryByTitle('Current viewers')?.textContent ?? null,
  followers: screen.queryByTitle('Followers')?.textContent ?? null,
  uptime: document.querySelector('.stream-tile__uptime')?.textContent ?? null,
});

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  vi.setSystemTime(NOW);
  vi.stubGlobal('Audio', class { play = () => Promise.resolve(); });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('StreamTile statistics', () => {
  it('asks for the stream, then the followers, and shows each figure once known', async () => {
    let answerStreams!: (reply: Response) => void;
    const sent = helix({
      streams: [() => new Promise<Response>((resolve) => (answerStreams = resolve))],
      followers: [followers(15_400)],
    });
    renderTiles([channel(1)]);
    await settle();

    expect(figures()).toEqual({ viewers: null, followers: null, uptime: null });
    expect(sent.map((r) => r.path)).toEqual(['/helix/streams']);
    answerStreams(json({ data: [{ viewer_count: 0, started_at: STARTED }] }));
    await settle();

    expect(sent.map((r) => `${r.path}?${r.url.searchParams}`)).toEqual([
      '/helix/streams?user_id=1001',
      '/helix/channels/followers?broadcaster_id=1001',
    ]);
    expect(sent.map((r) => [r.token, r.headers['client-id']])).toEqual([
      ['tok', expect.any(String)],
      ['tok', expect.any(String)],
    ]);
    expect(figures()).toEqual({ viewers: '0', followers: '15.4K', uptime: '01:05' });
  });

  it('polls every minute; an offline channel keeps its figures and its uptime keeps counting', async () => {
    const sent = helix({ streams: [live(999), live(1_000), offline], followers: [followers(10)] });
    renderTiles([channel(1)]);
    await settle();
    expect(figures()).toEqual({ viewers: '999', followers: '10', uptime: '01:05' });

    await advance(MINUTE);
    expect(figures()).toEqual({ viewers: '1.0K', followers: '10', uptime: '01:06' });
    await advance(MINUTE);
    expect(figures()).toEqual({ viewers: '1.0K', followers: '10', uptime: '01:07' });
    expect(sent.filter((r) => r.path === '/helix/streams')).toHaveLength(3);
  });

  it('takes a new start time at once and counts from it', async () => {
    const restarted = new Date(NOW + 30_000 - 5 * MINUTE).toISOString();
    helix({ streams: [live(5), live(5, restarted)], followers: [followers(1)] });
    renderTiles([channel(1)]);
    await settle();
    expect(figures().uptime).toBe('01:05');
    await advance(MINUTE);
    expect(figures().uptime).toBe('00:05');
  });

  it('shows the viewers and uptime when only the follower request fails, and logs nothing', async () => {
    const log = captureConsole();
    helix({ streams: [live(2_500_000)], followers: [() => json({ message: 'nope' }, 500)] });
    renderTiles([channel(1)]);
    await settle();
    expect(figures()).toEqual({ viewers: '2.5M', followers: null, uptime: '01:05' });
    expect(log.lines).toEqual([]);
  });

  it('asks for the followers after a refused stream request', async () => {
    helix({ streams: [() => json({ message: 'unauthorized' }, 401)], followers: [followers(7)] });
    renderTiles([channel(1)]);
    await settle();
    expect(figures()).toEqual({ viewers: null, followers: '7', uptime: null });
  });

  it.each([
    ['no connection', () => Promise.reject(new TypeError('Failed to fetch'))],
    ['an unreadable body', () => new Response('<html>', { status: 200 })],
  ])('ends the poll on %s, logs it, and polls again on schedule', async (_, failure) => {
    const log = captureConsole();
    const sent = helix({ streams: [failure, live(42)], followers: [followers(3)] });
    renderTiles([channel(1)]);
    await settle();
    expect(sent.map((r) => r.path)).toEqual(['/helix/streams']);
    expect(log.heads()).toEqual(['error: Failed to fetch stream info:']);
    expect(log.lines[0]?.args[1]).toBeInstanceOf(Error);
    expect(figures()).toEqual({ viewers: null, followers: null, uptime: null });

    await advance(MINUTE);
    expect(figures()).toEqual({ viewers: '42', followers: '3', uptime: '01:06' });
  });

  it('makes no request without a token and uses the token current at each poll', async () => {
    const token = { current: null as string | null };
    const sent = helix({ streams: [live(1)], followers: [followers(1)] });
    const view = renderTiles([channel(1)], token);
    await settle();
    expect(sent).toEqual([]);

    token.current = 'fresh';
    view.rerender();
    await advance(MINUTE);
    expect(sent.map((r) => r.token)).toEqual(['fresh', 'fresh']);
  });

  it('changes nothing and reports nothing when its answers arrive after removal', async () => {
    const log = captureConsole();
    let answerStreams!: (reply: Response) => void;
    const sent = helix({
      streams: [() => new Promise<Response>((resolve) => (answerStreams = resolve))],
      followers: [followers(1)],
    });
    renderTiles([channel(1)]);
    await settle();
    act(() => fireEvent.click(screen.getByTitle('Remove stream')));
    answerStreams(json({ data: [{ viewer_count: 9, started_at: STARTED }] }));
    await advance(5 * MINUTE);
    expect(sent).toHaveLength(1);
    expect(log.lines).toEqual([]);
  });
});

describe('StreamTile header', () => {
  beforeEach(() => {
    helix({ streams: [offline], followers: [followers(1)] });
  });

  const tile = (n: number) => screen.getByTestId(`tile-${1000 + n}`);
  const inTile = (n: number, title: string) => tile(n).querySelector(`[title="${title}"]`) as HTMLElement;

  it('activates on the header and the player, never on the handle, the fill or the remove button', async () => {
    renderTiles([channel(1), channel(2), channel(3)]);
    await settle();
    const active = () => grid.streams.find((entry) => entry.id === grid.activeStreamId)?.channel.id;
    expect(active()).toBe('1001');
    expect(inTile(1, 'Currently active (has audio)')).toBeTruthy();
    expect(inTile(2, 'Click to activate (enable audio)')).toBeTruthy();

    fireEvent.click(inTile(2, 'Drag to swap position'));
    expect(active()).toBe('1001');

    fireEvent.click(inTile(2, 'Click to activate (enable audio)'));
    expect(active()).toBe('1002');
    expect(tile(2).querySelector('.stream-tile--active')).toBeTruthy();
    expect(tile(1).querySelector('.stream-tile--active')).toBeNull();

    fireEvent.click(tile(3).querySelector('.stream-tile__header-side')!);
    expect(active()).toBe('1003');

    fireEvent.click(tile(1).querySelector('[data-testid="player"]')!);
    expect(active()).toBe('1001');

    // The fill button asks the grid, which decides the active tile itself.
    toggleFill.mockClear();
    fireEvent.click(inTile(3, 'Fill the grid area'));
    expect(toggleFill).toHaveBeenCalledExactlyOnceWith(grid.streams[2].id);
    expect(active()).toBe('1001');

    fireEvent.click(inTile(2, 'Remove stream'));
    expect(active()).toBe('1001');
    expect(grid.streams.map((entry) => entry.channel.id)).toEqual(['1001', '1003']);
  });

  it('hands the player its channel and mute, and makes chat compact from four streams on', async () => {
    renderTiles([channel(1), channel(2), channel(3)]);
    await settle();
    const players = () => screen.getAllByTestId('player').map((p) => [p.dataset.channel, p.dataset.muted]);
    const chats = () => screen.getAllByTestId('chat').map((c) => [c.dataset.broadcaster, c.dataset.compact]);
    expect(players()).toEqual([['chan1', 'false'], ['chan2', 'true'], ['chan3', 'true']]);
    expect(chats()).toEqual([['1001', 'false'], ['1002', 'false'], ['1003', 'false']]);

    act(() => grid.addStream(channel(4)));
    expect(chats().map(([, compact]) => compact)).toEqual(['true', 'true', 'true', 'true']);
    act(() => grid.removeStream(grid.streams[3]!.id));
    expect(chats().map(([, compact]) => compact)).toEqual(['false', 'false', 'false']);
  });

  it('puts the drag handle properties on the handle', async () => {
    const onPointerDown = vi.fn();
    const ref = vi.fn();
    render(
      <AuthContext value={auth('tok')}>
        <StreamProvider>
          <StreamTile
            entry={{ id: 'e1', channel: channel(1), isActive: true }}
            dragHandle={{
              attributes: { role: 'button', tabIndex: 0, 'aria-roledescription': 'sortable' } as never,
              listeners: { onPointerDown },
              ref,
            }}
            filling={false}
            onToggleFill={toggleFill}
          />
        </StreamProvider>
      </AuthContext>,
    );
    const handle = screen.getByTitle('Drag to swap position');
    fireEvent.pointerDown(handle);
    expect(onPointerDown).toHaveBeenCalledOnce();
    expect(ref).toHaveBeenCalledWith(handle);
    expect([handle.getAttribute('role'), handle.tabIndex, handle.getAttribute('aria-roledescription')]).toEqual([
      'button',
      0,
      'sortable',
    ]);
  });
});
