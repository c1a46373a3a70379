import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Route, SentRequest } from '../../test/fakeFetch';
import { installFetch, json } from '../../test/fakeFetch';
import { captureConsole } from '../../test/consoleLog';
import { sessionValue } from '../../test/sessionValue';
import { AuthContext } from '../../shell/auth/AuthProvider';
import { StreamProvider } from '../state/StreamProvider';
import type { ChannelInfo } from '../state/streamTypes';
import { useStreams } from '../state/useStreams';
import { formatClockTime } from './formats';
import { StreamTile } from './StreamTile';

interface PlayerStandInProps {
  channel: string;
  muted: boolean;
  onActivate: () => void;
  onOffline?: () => void;
}

// The player stand-ins last handed to the tiles, by channel, so a test can report the player's events.
const players = vi.hoisted(() => new Map<string, PlayerStandInProps>());

// The tile's two tenants are stand-ins that show what the tile handed them.
vi.mock('../player/TwitchPlayer', () => ({
  TwitchPlayer: (props: PlayerStandInProps) => {
    players.set(props.channel, props);
    return <div data-testid="player" data-channel={props.channel} data-muted={String(props.muted)} onClick={props.onActivate} />;
  },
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

function Tiles() {
  grid = useStreams();
  const noop = () => {};
  return grid.streams.map((entry) => (
    <div key={entry.id} data-testid={`tile-${entry.channel.id}`}>
      <StreamTile
        entry={entry}
        dragHandle={{ attributes: {} as never, listeners: { onPointerDown: noop }, ref: () => {} }}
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

type Answer = Route;

/** A Helix stand-in: `streams` and `followers` answer each request in turn, the last answer repeating. */
function helix(answers: { streams: Answer[]; followers: Answer[] }) {
  const take = (list: Answer[], request: SentRequest) => (list.length > 1 ? list.shift()! : list[0]!)(request);
  const route: Route = (request) => {
    if (request.path === '/helix/streams') return take(answers.streams, request);
    if (request.path === '/helix/channels/followers') return take(answers.followers, request);
    return json({ message: 'no route' }, 404);
  };
  return installFetch(route);
}

/** Every channel asked for is live, or those of `only`. */
const live =
  (viewer_count: number, started_at = STARTED, only?: string[]): Answer =>
  (request) =>
    json({
      data: request.url.searchParams
        .getAll('user_id')
        .filter((id) => !only || only.includes(id))
        .map((user_id) => ({ user_id, viewer_count, started_at })),
    });
const followers = (total: number) => () => json({ total, data: [] });
const streamRequests = (sent: SentRequest[]) => sent.filter((r) => r.path === '/helix/streams');

const figures = (root: ParentNode = document) => ({
  viewers: root.querySelector('[title="Current viewers"]')?.textContent ?? null,
  followers: root.querySelector('[title="Followers"]')?.textContent ?? null,
  uptime: root.querySelector('.stream-tile__uptime')?.textContent ?? null,
});

/** What a tile shows of its stream: its uptime or since when it is offline, and whether its player is there. */
const shown = (n: number) => {
  const tile = screen.getByTestId(`tile-${1000 + n}`);
  return {
    uptime: figures(tile).uptime,
    offline: tile.querySelector('.stream-tile--offline') !== null,
    player: tile.querySelector('[data-testid="player"]') !== null,
    chat: tile.querySelector('[data-testid="chat"]') !== null,
  };
};

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  vi.setSystemTime(NOW);
  vi.stubGlobal('Audio', class { play = () => Promise.resolve(); });
});

afterEach(() => {
  cleanup();
  players.clear();
  vi.useRealTimers();
});

describe('StreamTile statistics', () => {
  it('asks for the streams of all tiles in one request and the followers of each, and shows each figure once known', async () => {
    let answerStreams!: (reply: Response) => void;
    const sent = helix({
      streams: [() => new Promise<Response>((resolve) => (answerStreams = resolve))],
      followers: [followers(15_400)],
    });
    renderTiles([channel(1), channel(2)]);
    await settle();

    expect(figures(screen.getByTestId('tile-1001'))).toEqual({ viewers: null, followers: '15.4K', uptime: null });
    answerStreams(json({ data: [{ user_id: '1001', viewer_count: 0, started_at: STARTED }, { user_id: '1002', viewer_count: 7, started_at: STARTED }] }));
    await settle();

    expect(sent.map((r) => `${r.path}?${r.url.searchParams}`).sort()).toEqual([
      '/helix/channels/followers?broadcaster_id=1001',
      '/helix/channels/followers?broadcaster_id=1002',
      '/helix/streams?user_id=1001&user_id=1002&first=100',
    ]);
    expect(sent.map((r) => [r.token, r.headers['client-id']])).toEqual(Array(3).fill(['tok', expect.any(String)]));
    expect(figures(screen.getByTestId('tile-1001'))).toEqual({ viewers: '0', followers: '15.4K', uptime: '01:05' });
    expect(figures(screen.getByTestId('tile-1002')).viewers).toBe('7');
  });

  it('polls every minute, one streams request for all tiles, and a tile added later is asked for at once', async () => {
    const sent = helix({ streams: [live(999), live(1_000)], followers: [followers(10)] });
    renderTiles([channel(1)]);
    await settle();
    expect(figures()).toEqual({ viewers: '999', followers: '10', uptime: '01:05' });

    await advance(MINUTE);
    expect(figures()).toEqual({ viewers: '1.0K', followers: '10', uptime: '01:06' });
    act(() => grid.addStream(channel(2)));
    await settle();
    expect(figures(screen.getByTestId('tile-1002')).viewers).toBe('1.0K');
    await advance(MINUTE);
    expect(streamRequests(sent).map((r) => r.url.searchParams.getAll('user_id'))).toEqual([
      ['1001'],
      ['1001'],
      ['1001', '1002'],
      ['1001', '1002'],
    ]);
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

  it('shows the followers, and no offline stream, after a refused stream request', async () => {
    helix({ streams: [() => json({ message: 'unauthorized' }, 401)], followers: [followers(7)] });
    renderTiles([channel(1)]);
    await settle();
    expect(figures()).toEqual({ viewers: null, followers: '7', uptime: null });
    expect(shown(1).player).toBe(true);
  });

  it.each([
    ['no connection', () => Promise.reject(new TypeError('Failed to fetch'))],
    ['an unreadable body', () => new Response('<html>', { status: 200 })],
  ])('logs a streams request that fails on %s and polls again on schedule', async (_, failure) => {
    const log = captureConsole();
    helix({ streams: [failure, live(42)], followers: [followers(3)] });
    renderTiles([channel(1)]);
    await settle();
    expect(log.heads()).toEqual(['error: Failed to fetch stream info:']);
    expect(log.lines[0]?.args[1]).toBeInstanceOf(Error);
    expect(figures()).toEqual({ viewers: null, followers: '3', uptime: null });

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
    answerStreams(json({ data: [{ user_id: '1001', viewer_count: 9, started_at: STARTED }] }));
    await advance(5 * MINUTE);
    expect(sent.map((r) => r.path).sort()).toEqual(['/helix/channels/followers', '/helix/streams']);
    expect(log.lines).toEqual([]);
  });
});

describe('StreamTile offline', () => {
  const since = (at: number) => `Offline since ${formatClockTime(at)}`;

  it('a channel Get Streams leaves out goes offline alone, keeps its chat and greyed figures, and returns by itself', async () => {
    const restarted = new Date(NOW + 2 * MINUTE).toISOString();
    helix({
      streams: [live(50), live(50, STARTED, ['1002']), live(50, STARTED, ['1002']), live(60, restarted)],
      followers: [followers(1)],
    });
    renderTiles([channel(1), channel(2)]);
    await settle();
    expect(shown(1)).toEqual({ uptime: '01:05', offline: false, player: true, chat: true });

    await advance(MINUTE);
    const ended = { uptime: since(NOW + MINUTE), offline: true, player: false, chat: true };
    expect(shown(1)).toEqual(ended);
    expect(screen.getByTestId('tile-1001').querySelector('.stream-tile__offline')?.textContent).toBe('Offline');
    expect(figures(screen.getByTestId('tile-1001')).viewers).toBe('50');
    expect(shown(2)).toEqual({ uptime: '01:06', offline: false, player: true, chat: true });

    await advance(MINUTE);
    expect(shown(1)).toEqual(ended);
    await advance(MINUTE);
    expect(shown(1)).toEqual({ uptime: '00:01', offline: false, player: true, chat: true });
    expect(figures(screen.getByTestId('tile-1001')).viewers).toBe('60');
  });

  it("the player's word ends the stream; the same stream listed again does not undo it, a new one does", async () => {
    const restarted = new Date(NOW + 2 * MINUTE).toISOString();
    helix({ streams: [live(50), live(50), live(70, restarted)], followers: [followers(1)] });
    renderTiles([channel(1)]);
    await settle();
    act(() => players.get('chan1')!.onOffline!());
    expect(shown(1)).toEqual({ uptime: since(NOW), offline: true, player: false, chat: true });

    await advance(MINUTE);
    expect(shown(1).offline).toBe(true);
    await advance(MINUTE);
    expect(shown(1)).toEqual({ uptime: '00:00', offline: false, player: true, chat: true });
  });
});

describe('StreamTile header', () => {
  beforeEach(() => {
    helix({ streams: [live(1)], followers: [followers(1)] });
  });

  const tile = (n: number) => screen.getByTestId(`tile-${1000 + n}`);
  const inTile = (n: number, title: string) => tile(n).querySelector(`[title="${title}"]`) as HTMLElement;

  it('activates on the header and the player, never on the handle or the remove button', async () => {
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
