// The tile's room for its player: the chat that folds where the player would fall below Twitch's minimum, the
// click to play when the player did not start by itself, and failures kept inside their tile.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import { captureConsole } from '../../test/consoleLog';
import { installFetch, json } from '../../test/fakeFetch';
import { sessionValue } from '../../test/sessionValue';
import { AuthContext } from '../../shell/auth/AuthProvider';
import { StreamProvider } from '../state/StreamProvider';
import type { ChannelInfo } from '../state/streamTypes';
import { useStreams } from '../state/useStreams';
import { chatFolds } from './playerMinimum';
import { StreamTile } from './StreamTile';
import { PLAYING_DEADLINE_MS, type Playback, type PlayerPlaybackProps } from '../player/usePlayback';

// The player stand-in hands the test what the tile gave it; the login "broken" throws as it renders.
const players = new Map<string, PlayerPlaybackProps & { play: Mock<() => void> }>();
vi.mock('../player/TwitchPlayer', () => ({
  TwitchPlayer: ({ channel, playback }: { channel: string; playback: Playback }) => {
    if (channel === 'broken') throw new Error('player exploded');
    const play = players.get(channel)?.play ?? vi.fn<() => void>();
    playback.playerProps.handleRef.current = { play, unmute: () => {} };
    players.set(channel, { ...playback.playerProps, play });
    return <div data-testid={`player-${channel}`} />;
  },
}));
// The chat stand-in keeps state of its own, so a remount shows; the broadcaster "666" throws as it renders.
vi.mock('../../chat/panel/ChatPanel', () => ({
  ChatPanel: ({ broadcasterId }: { broadcasterId: string }) => {
    const [mountedAs] = useState(() => Math.random());
    if (broadcasterId === '666') throw new Error('chat exploded');
    return <div data-testid={`chat-${broadcasterId}`} data-mounted-as={mountedAs} />;
  },
}));

/** A ResizeObserver the test drives: `resizeAll` reports a new content size to every observed element. */
class FakeResizeObserver {
  static all = new Set<FakeResizeObserver>();
  targets: Element[] = [];
  constructor(private readonly callback: ResizeObserverCallback) {
    FakeResizeObserver.all.add(this);
  }
  observe(target: Element) {
    this.targets.push(target);
  }
  unobserve() {}
  disconnect() {
    FakeResizeObserver.all.delete(this);
  }
  static resizeAll(width: number, height: number) {
    act(() => {
      for (const observer of FakeResizeObserver.all)
        observer.callback(
          observer.targets.map((target) => ({ target, contentRect: { width, height } }) as unknown as ResizeObserverEntry),
          observer as unknown as ResizeObserver,
        );
    });
  }
}

const channel = (login: string, id: string): ChannelInfo => ({
  id,
  broadcaster_login: login,
  display_name: login.toUpperCase(),
  thumbnail_url: '',
  is_live: true,
  game_name: '',
  title: '',
});

const auth = sessionValue({ user: null });

let grid: ReturnType<typeof useStreams>;
function Tiles() {
  grid = useStreams();
  return grid.streams.map((entry) => (
    <div key={entry.id} data-testid={`tile-${entry.channel.broadcaster_login}`}>
      <StreamTile
        entry={entry}
        dragHandle={{ attributes: {} as never, listeners: {}, ref: () => {} }}
        filling={false}
        onToggleFill={() => {}}
      />
    </div>
  ));
}

function renderTiles(channels: ChannelInfo[]) {
  render(
    <AuthContext value={auth}>
      <StreamProvider>
        <Tiles />
      </StreamProvider>
    </AuthContext>,
  );
  act(() => channels.forEach((c) => grid.addStream(c)));
}

const tile = (login: string) => screen.getByTestId(`tile-${login}`);
const tileRoot = (login: string) => tile(login).firstElementChild as HTMLElement;
const chatArea = (login: string) => tile(login).querySelector('.stream-tile__chat') as HTMLElement;
// Hidden from pointer, focus and assistive technology while folded.
const chatInert = (login: string) => chatArea(login).hasAttribute('inert');

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
  vi.stubGlobal('Audio', class { play = () => Promise.resolve(); });
  vi.stubGlobal('ResizeObserver', FakeResizeObserver);
  installFetch(() => json({ data: [] }));
  players.clear();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('chatFolds', () => {
  it.each([
    // body width → folds
    [667, false], // 0.3 × 667 = 200.1: the chat column is just wide enough, and the player beside it too
    [666, true],
    [571, true], // the player beside the chat would be under 400 as well
    [399, true], // too narrow even alone: the player gets the whole width all the same
    [258, true], // nine tiles at 800 × 600: a column of 77 px would be unreadable
    [1319, false],
  ])('a body %i wide folds: %s', (width, folds) => {
    expect(chatFolds(width)).toBe(folds);
  });
});

describe('StreamTile chat that gives way', () => {
  it('folds behind a Chat button where the player needs the room, staying mounted and one click away', () => {
    renderTiles([channel('alpha', '1'), channel('beta', '2')]);
    const mountedAs = () => screen.getByTestId('chat-1').dataset.mountedAs;
    const before = mountedAs();
    expect(screen.queryByTitle('Show chat')).toBeNull();

    FakeResizeObserver.resizeAll(530, 353);
    expect(tileRoot('alpha').classList).toContain('stream-tile--chat-folded');
    expect(chatInert('alpha')).toBe(true);
    expect(mountedAs()).toBe(before);

    // One click shows it over the player, another folds it again; the other tile's chat stays folded.
    fireEvent.click(tile('alpha').querySelector('[title="Show chat"]')!);
    expect(tileRoot('alpha').classList).toContain('stream-tile--chat-open');
    expect(chatInert('alpha')).toBe(false);
    expect(chatInert('beta')).toBe(true);
    // The button is the tile's, not a way to take the sound.
    expect(grid.activeStreamId).toBe(grid.streams[0]!.id);
    fireEvent.click(tile('alpha').querySelector('[title="Hide chat"]')!);
    expect(chatInert('alpha')).toBe(true);

    // Room again: the chat returns beside the player, the same panel throughout.
    FakeResizeObserver.resizeAll(955, 759);
    expect(tileRoot('alpha').classList).not.toContain('stream-tile--chat-folded');
    expect(chatInert('alpha')).toBe(false);
    expect(screen.queryByTitle('Show chat')).toBeNull();
    expect(mountedAs()).toBe(before);
  });

  it('thins the header in layouts of three rows', () => {
    renderTiles(['a', 'b', 'c', 'd'].map((login, i) => channel(login, String(i + 1))));
    expect(tileRoot('a').classList).not.toContain('stream-tile--dense');
    act(() => grid.addStream(channel('e', '5')));
    expect(tileRoot('a').classList).toContain('stream-tile--dense');
  });
});

describe('StreamTile click to play', () => {
  const offer = (login: string) => tile(login).querySelector('.click-to-play');

  it('offers it on PLAYBACK_BLOCKED and after READY without PLAYING in time; a click calls play', () => {
    renderTiles([channel('alpha', '1'), channel('beta', '2'), channel('gamma', '3')]);
    // Nothing is known before READY, however long it takes.
    act(() => vi.advanceTimersByTime(10 * PLAYING_DEADLINE_MS));
    expect(document.querySelectorAll('.click-to-play')).toHaveLength(0);

    act(() => {
      players.get('alpha')!.onBlocked();
      players.get('beta')!.onReady();
      players.get('gamma')!.onReady();
    });
    expect(offer('alpha')?.textContent).toBe('Click to playA larger window lets players start by themselves');
    act(() => players.get('gamma')!.onPlaying());
    act(() => vi.advanceTimersByTime(PLAYING_DEADLINE_MS - 1));
    expect(offer('beta')).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect([offer('alpha'), offer('beta'), offer('gamma')].map(Boolean)).toEqual([true, true, false]);

    // The click starts the player and goes no further: the tile keeps or lacks the sound as before.
    const activeBefore = grid.activeStreamId;
    fireEvent.click(offer('beta')!);
    expect(players.get('beta')!.play).toHaveBeenCalledOnce();
    expect(offer('beta')).toBeNull();
    expect(grid.activeStreamId).toBe(activeBefore);
    act(() => players.get('beta')!.onPlaying());
    act(() => vi.advanceTimersByTime(2 * PLAYING_DEADLINE_MS));
    expect(offer('beta')).toBeNull();

    // A play that does not take is offered again.
    fireEvent.click(offer('alpha')!);
    act(() => players.get('alpha')!.onBlocked());
    expect(offer('alpha')).not.toBeNull();
  });
});

describe('StreamTile failures', () => {
  it('a tile that throws shows its error in its own cell; Reload tries again and Remove takes it out', () => {
    const log = captureConsole();
    renderTiles([channel('alpha', '1'), channel('broken', '2')]);
    expect(screen.getByTestId('player-alpha')).toBeTruthy();
    expect(screen.getByTestId('chat-1')).toBeTruthy();
    expect(tile('broken').querySelector('[role="alert"]')?.textContent).toContain('Stream tile failed: player exploded');
    expect(log.heads()).toContain('error: Stream tile failed:');

    fireEvent.click(tile('broken').querySelector('button')!);
    expect(tile('broken').querySelector('[role="alert"]')).not.toBeNull();
    fireEvent.click(screen.getByText('Remove'));
    expect(grid.streams.map((e) => e.channel.broadcaster_login)).toEqual(['alpha']);
    expect(screen.getByTestId('player-alpha')).toBeTruthy();
  });

  it('a chat that throws shows its error in the chat column; the player plays on', () => {
    captureConsole();
    renderTiles([channel('alpha', '666'), channel('beta', '2')]);
    expect(chatArea('alpha').querySelector('[role="alert"]')?.textContent).toContain('Chat failed: chat exploded');
    expect(screen.getByTestId('player-alpha')).toBeTruthy();
    expect(screen.getByTestId('chat-2')).toBeTruthy();
  });
});
