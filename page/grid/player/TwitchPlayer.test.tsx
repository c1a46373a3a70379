import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { createRef } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakePlayer, frameSays, playerFramesInProcess } from '../../test/fakePlayerFrames';
import { PLAYER_FRAME_SANDBOX } from './PlayerFrame';
import { PLAYER_FRAME_ORIGIN } from './playerFrameProtocol';
import { LATENCY_POLL_MS } from './broadcasterLatency';
import { RENDITION_INTERVAL_MS, RENDITION_SETTLE_MS } from './renditionFollower';
import { TwitchPlayer, type TwitchPlayerProps, UNMUTE_CHECK_MS } from './TwitchPlayer';
import { usePlayback, type Playback, type PlayerHandle } from './usePlayback';

const flush = () => act(() => vi.advanceTimersByTimeAsync(0));
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

interface Tile {
  channel: string;
  muted: boolean;
  /** The tile's identity; by default its channel. */
  key?: string;
}

/** The player as its tile holds it: with the tile's playback state. */
type PlayerProps = Omit<TwitchPlayerProps, 'playback'>;

function Player(props: PlayerProps) {
  const playback = usePlayback(props.channel, props.muted);
  return <TwitchPlayer {...props} playback={playback} />;
}

function renderTiles(tiles: Tile[], onActivate = vi.fn()) {
  const ui = (list: Tile[]) => (
    <>
      {list.map((tile) => (
        <div key={tile.key ?? tile.channel} data-testid={tile.channel}>
          <Player channel={tile.channel} muted={tile.muted} onActivate={onActivate} />
        </div>
      ))}
    </>
  );
  const view = render(ui(tiles));
  return { ...view, onActivate, update: (list: Tile[]) => view.rerender(ui(list)) };
}

const overlay = (container: HTMLElement) => container.querySelector('.twitch-player__unmute');
const playerFor = (channel: string) => FakePlayer.all.filter((p) => p.options.channel === channel && !p.destroyed);
const muteCalls = (player: FakePlayer) => player.calls.filter((c) => /^(setMuted|getMuted)/.test(c));
const frames = (root: ParentNode = document) => [...root.querySelectorAll<HTMLIFrameElement>('iframe')];

let peers: ReturnType<typeof playerFramesInProcess>;

beforeEach(() => {
  vi.useFakeTimers();
  FakePlayer.reset();
  peers = playerFramesInProcess();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  delete window.tessellonPlayerFrame;
});

describe('the launch the host tells of', () => {
  it("loads each frame at this launch's address and speaks only to a frame that shows its key", async () => {
    const address = `${PLAYER_FRAME_ORIGIN}/?launch=k3y`;
    window.tessellonPlayerFrame = { address };
    renderTiles([{ channel: 'a', muted: true }]);
    const [frame] = frames();
    expect(frame.src).toBe(address);
    const sent: unknown[] = [];
    Object.defineProperty(frame.contentWindow, 'postMessage', { value: (data: unknown) => sent.push(data) });
    // A document without the key (another program's, on the frames' port) learns nothing, and counts for nothing.
    for (const launch of ['', 'k3', 'k3y ', 'other']) frameSays(frame, { type: 'hello', launch });
    frameSays(frame, { type: 'event', name: 'READY' });
    await flush();
    expect(sent).toEqual([]);
    frameSays(frame, { type: 'hello', launch: 'k3y' });
    expect(sent).toEqual([{ type: 'create', channel: 'a' }]);
  });

  it.each([
    ['no address: another program holds the port', { address: null }],
    ['an address of another origin', { address: 'http://localhost:1499/?launch=k' }],
    ['no address at all', { address: 'not an address' }],
  ])('with %s, no frame is made and the tile says why', async (_case, told) => {
    window.tessellonPlayerFrame = told;
    const { getByTestId } = renderTiles([{ channel: 'a', muted: false }]);
    await flush();
    expect(frames()).toEqual([]);
    expect(getByTestId('a').textContent).toBe("Players can't start: another program is using port 1421");
  });
});

describe('TwitchPlayer', () => {
  it('gives each of nine tiles a sandboxed frame of the player origin, whose player has the exact options', async () => {
    const channels = Array.from({ length: 9 }, (_, i) => `chan_${i}`);
    const { getByTestId } = renderTiles(channels.map((channel) => ({ channel, muted: true })));
    expect(window.Twitch).toBeUndefined();
    expect(document.querySelectorAll('script')).toHaveLength(0);
    for (const frame of frames()) {
      expect(frame.src).toBe(`${PLAYER_FRAME_ORIGIN}/`);
      expect(frame.getAttribute('sandbox')).toBe(PLAYER_FRAME_SANDBOX);
      // No fullscreen for the player: the tile fills the grid area instead.
      expect(frame.getAttribute('allow')).toBe('autoplay');
    }
    expect(PLAYER_FRAME_SANDBOX.split(' ').sort()).toEqual(
      ['allow-popups', 'allow-popups-to-escape-sandbox', 'allow-same-origin', 'allow-scripts'],
    );

    await peers.connect();
    await flush();
    expect(FakePlayer.all.map((p) => p.options.channel)).toEqual(channels);
    for (const player of FakePlayer.all) {
      expect(player.options).toEqual({
        channel: player.options.channel,
        parent: ['localhost'],
        muted: true,
        autoplay: true,
        width: '100%',
        height: '100%',
      });
      const frame = getByTestId(player.options.channel).querySelector('iframe')!;
      expect(frame.id).toMatch(new RegExp(`^twitch-player-${player.options.channel}-[0-9a-z]+$`));
    }
    expect(new Set(frames().map((f) => f.id)).size).toBe(9);
    // The page speaks to its frames at their origin only.
    expect(new Set(peers.sent.map((s) => s.targetOrigin))).toEqual(new Set([PLAYER_FRAME_ORIGIN]));
  });

  it('rebuilds only on a channel change, under the same element id, and leaves no frame behind', async () => {
    const onActivate = vi.fn();
    const { rerender, container } = render(<Player channel="one" muted onActivate={onActivate} />);
    await peers.connect();
    await flush();
    rerender(<Player channel="one" muted onActivate={() => onActivate()} />);
    await flush();
    expect(FakePlayer.all).toHaveLength(1);
    const [first] = FakePlayer.all;
    const id = frames()[0].id;

    rerender(<Player channel="two" muted onActivate={onActivate} />);
    await peers.connect();
    await flush();
    // Its volume came with READY; its box has no size here, so it asked for the renditions and chose none.
    expect(first.calls).toEqual(['setVolume(1)', 'getQualities', 'destroy']);
    expect(FakePlayer.all.map((p) => p.options.channel)).toEqual(['one', 'two']);
    expect(frames(container).map((f) => f.id)).toEqual([id]);
  });

  it('unmutes the active tile once its player is ready and shows no overlay when the sound is taken', async () => {
    FakePlayer.holdReady = true;
    const { container } = renderTiles([{ channel: 'active', muted: false }]);
    await peers.connect();
    await advance(1000);
    const [player] = FakePlayer.all;
    expect(player.options.muted).toBe(true);
    // Nothing goes to a player that has not reported READY.
    expect(player.calls).toEqual([]);
    expect(overlay(container)).toBeNull();

    await act(async () => player.becomeReady());
    await advance(UNMUTE_CHECK_MS);
    expect(muteCalls(player)).toEqual(['setMuted(false)', 'getMuted']);
    expect(player.muted).toBe(false);
    expect(overlay(container)).toBeNull();
  });

  it('offers the overlay only when the ready player still reports muted 200 ms after the unmute', async () => {
    FakePlayer.refuseUnmute = true;
    const { container, onActivate } = renderTiles([{ channel: 'active', muted: false }]);
    await peers.connect();
    await flush();
    const [player] = FakePlayer.all;
    await advance(UNMUTE_CHECK_MS - 1);
    expect(overlay(container)).toBeNull();
    await advance(1);
    expect(overlay(container)?.textContent).toBe('Click to unmute');

    fireEvent.click(overlay(container)!);
    await flush();
    expect(muteCalls(player)).toEqual(['setMuted(false)', 'getMuted', 'setMuted(false)']);
    expect(overlay(container)).toBeNull();
    expect(onActivate).not.toHaveBeenCalled();
  });

  it('follows muted: the old tile goes quiet, the new one gets the overlay only if still muted after 200 ms', async () => {
    const { update, getByTestId } = renderTiles([
      { channel: 'a', muted: false },
      { channel: 'b', muted: true },
    ]);
    await peers.connect();
    await advance(UNMUTE_CHECK_MS);
    const [a, b] = [playerFor('a')[0], playerFor('b')[0]];
    expect(overlay(getByTestId('a'))).toBeNull();

    FakePlayer.refuseUnmute = true;
    update([
      { channel: 'a', muted: true },
      { channel: 'b', muted: false },
    ]);
    await flush();
    expect(muteCalls(a)).toEqual(['setMuted(false)', 'getMuted', 'setMuted(true)']);
    expect(muteCalls(b)).toEqual(['setMuted(false)']);
    await advance(UNMUTE_CHECK_MS - 1);
    expect(overlay(getByTestId('b'))).toBeNull();
    await advance(1);
    expect(muteCalls(b)).toEqual(['setMuted(false)', 'getMuted']);
    expect(overlay(getByTestId('b'))).not.toBeNull();

    // The overlay leaves with the sound, so it can never unmute a tile that is not active.
    update([
      { channel: 'a', muted: false },
      { channel: 'b', muted: true },
    ]);
    await flush();
    expect(overlay(getByTestId('b'))).toBeNull();

    // Nor does it come back with the next unmute of a player that now takes the sound.
    FakePlayer.refuseUnmute = false;
    update([
      { channel: 'a', muted: true },
      { channel: 'b', muted: false },
    ]);
    await flush();
    expect(overlay(getByTestId('b'))).toBeNull();
    await advance(UNMUTE_CHECK_MS);
    expect(overlay(getByTestId('b'))).toBeNull();
  });

  it.each([
    ['the player takes the sound', (update: (l: Tile[]) => void) => void update([{ channel: 'x', muted: false }])],
    [
      'the tile is muted again within 200 ms',
      (update: (l: Tile[]) => void) => {
        FakePlayer.refuseUnmute = true;
        update([{ channel: 'x', muted: false }]);
        update([{ channel: 'x', muted: true }]);
      },
    ],
  ])('shows no overlay when %s', async (_case, act200) => {
    const { update, container } = renderTiles([{ channel: 'x', muted: true }]);
    await peers.connect();
    await flush();
    act200(update);
    await advance(UNMUTE_CHECK_MS);
    expect(overlay(container)).toBeNull();
  });

  it('does not ask a player destroyed during the 200 ms check', async () => {
    FakePlayer.refuseUnmute = true;
    const { update, unmount } = renderTiles([{ channel: 'x', muted: true }]);
    await peers.connect();
    await flush();
    update([{ channel: 'x', muted: false }]);
    await flush();
    unmount();
    await advance(UNMUTE_CHECK_MS);
    expect(muteCalls(FakePlayer.all[0])).toEqual(['setMuted(false)']);
    expect(FakePlayer.all[0].calls.at(-1)).toBe('destroy');
  });

  it('gives a player that becomes ready the latest mute state wanted before, and checks it from then', async () => {
    FakePlayer.holdReady = true;
    FakePlayer.refuseUnmute = true;
    const { update, container } = renderTiles([{ channel: 'x', muted: true }]);
    for (const muted of [false, true, false]) update([{ channel: 'x', muted }]);
    await peers.connect();
    await advance(1000);
    const [player] = FakePlayer.all;
    expect(player.calls).toEqual([]);
    expect(overlay(container)).toBeNull();

    await act(async () => player.becomeReady());
    expect(muteCalls(player)).toEqual(['setMuted(false)']);
    await advance(UNMUTE_CHECK_MS);
    expect(muteCalls(player)).toEqual(['setMuted(false)', 'getMuted']);
    expect(overlay(container)).not.toBeNull();
    expect(player.calls.filter((c) => c.endsWith('before READY'))).toEqual([]);
  });

  it('activates on a click in the player area', async () => {
    const { container, onActivate } = renderTiles([{ channel: 'x', muted: true }]);
    fireEvent.click(container.querySelector('.twitch-player')!);
    expect(onActivate).toHaveBeenCalledTimes(1);
  });

  it("reads only its own frame's events and answers from the player origin", async () => {
    FakePlayer.refuseUnmute = true;
    const { update, getByTestId } = renderTiles([
      { channel: 'a', muted: true },
      { channel: 'b', muted: true },
    ]);
    // No frame speaks on its own: the test speaks for them.
    const [frameA, frameB] = frames();
    const sent: { frame: HTMLIFrameElement; data: unknown }[] = [];
    for (const frame of [frameA, frameB]) {
      Object.defineProperty(frame.contentWindow, 'postMessage', { value: (data: unknown) => sent.push({ frame, data }) });
      await act(async () => frameSays(frame, { type: 'hello', launch: '' }));
    }
    update([
      { channel: 'a', muted: false },
      { channel: 'b', muted: true },
    ]);
    const ready = { type: 'event', name: 'READY' };
    const asked = (method: string) =>
      sent.filter((s) => s.frame === frameA && (s.data as { method?: string }).method === method);
    frameSays(frameA, ready, 'http://localhost:1420');
    frameSays(frameB, ready);
    await advance(UNMUTE_CHECK_MS);
    expect(asked('setMuted')).toEqual([]);

    frameSays(frameA, ready);
    await advance(UNMUTE_CHECK_MS);
    expect(asked('setMuted').map((s) => s.data)).toEqual([{ type: 'call', method: 'setMuted', args: [false] }]);
    const [question] = asked('getMuted');
    const mutedAnswer = { type: 'answer', id: (question.data as { id: number }).id, value: true };
    frameSays(frameA, mutedAnswer, 'http://localhost:1420');
    frameSays(frameA, mutedAnswer, 'https://player.twitch.tv');
    frameSays(frameB, mutedAnswer);
    await flush();
    expect(overlay(getByTestId('a'))).toBeNull();
    frameSays(frameA, mutedAnswer);
    await flush();
    expect(overlay(getByTestId('a'))).not.toBeNull();
  });
});

describe('TwitchPlayer renditions', () => {
  // jsdom lays nothing out: each tile's player area gets the size a test gives it, and the test says when it changed.
  const sizes = new Map<string, { width: number; height: number }>();
  let resized: (() => void)[] = [];
  const resize = async (channel: string, width: number, height: number) => {
    sizes.set(channel, { width, height });
    await act(async () => resized.forEach((notify) => notify()));
  };
  const qualityCalls = (player: FakePlayer) => player.calls.filter((c) => c.startsWith('setQuality'));

  beforeEach(() => {
    sizes.clear();
    resized = [];
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      const channel = this.closest<HTMLElement>('[data-testid]')?.dataset.testid ?? '';
      const { width, height } = sizes.get(channel) ?? { width: 0, height: 0 };
      return DOMRect.fromRect({ width, height });
    });
    vi.stubGlobal(
      'ResizeObserver',
      class {
        constructor(private readonly notify: () => void) {}
        observe() {
          resized.push(this.notify);
        }
        disconnect() {
          resized = resized.filter((n) => n !== this.notify);
        }
      },
    );
  });
  afterEach(() => {
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });

  it('asks each ready player for the rendition its box needs, the active one for auto where it needs the source', async () => {
    FakePlayer.holdReady = true;
    sizes.set('small', { width: 432, height: 276 });
    sizes.set('middle', { width: 955, height: 759 });
    sizes.set('large', { width: 1319, height: 939 });
    sizes.set('large_active', { width: 1319, height: 939 });
    renderTiles([
      { channel: 'small', muted: true },
      { channel: 'middle', muted: true },
      { channel: 'large', muted: true },
      { channel: 'large_active', muted: false },
    ]);
    await peers.connect();
    await advance(2000);
    expect(FakePlayer.all.flatMap((p) => p.calls)).toEqual([]);

    await act(async () => FakePlayer.all.forEach((p) => p.becomeReady()));
    expect(FakePlayer.all.map((p) => [p.options.channel, qualityCalls(p)])).toEqual([
      ['small', ['setQuality(360p30)']],
      ['middle', ['setQuality(720p30)']],
      ['large', ['setQuality(chunked)']],
      ['large_active', ['setQuality(auto)']],
    ]);
  });

  it('follows the box and the active tile, settled and at most once a second, without reloading the player', async () => {
    sizes.set('x', { width: 955, height: 759 });
    const { update } = renderTiles([{ channel: 'x', muted: true }]);
    await peers.connect();
    await flush();
    const [player] = FakePlayer.all;
    expect(qualityCalls(player)).toEqual(['setQuality(720p30)']);
    await advance(RENDITION_INTERVAL_MS);

    // A window being resized: the choice waits for the size to settle, then takes the last one.
    await resize('x', 600, 400);
    await advance(200);
    await resize('x', 262, 203);
    await advance(RENDITION_SETTLE_MS - 1);
    expect(qualityCalls(player)).toEqual(['setQuality(720p30)']);
    await advance(1);
    expect(qualityCalls(player)).toEqual(['setQuality(720p30)', 'setQuality(160p30)']);

    // A swap right after: not within a second of the last choice.
    await resize('x', 1319, 939);
    await advance(RENDITION_INTERVAL_MS - RENDITION_SETTLE_MS - 1);
    expect(qualityCalls(player)).toHaveLength(2);
    await advance(RENDITION_SETTLE_MS + 1);
    expect(qualityCalls(player).at(-1)).toBe('setQuality(chunked)');

    // Becoming the active tile lets Twitch choose; the same box and state asks nothing again.
    update([{ channel: 'x', muted: false }]);
    await advance(RENDITION_INTERVAL_MS);
    await resize('x', 1319, 939);
    await advance(RENDITION_INTERVAL_MS);
    expect(qualityCalls(player)).toEqual(['setQuality(720p30)', 'setQuality(160p30)', 'setQuality(chunked)', 'setQuality(auto)']);
    expect(FakePlayer.all).toHaveLength(1);
    expect(player.calls).not.toContain('destroy');
    expect(frames()).toHaveLength(1);
  });
});

describe('TwitchPlayer playback for its tile', () => {
  it("reports the player's events and starts it through its handle, once it is ready", async () => {
    FakePlayer.holdReady = true;
    const handleRef = createRef<PlayerHandle | null>();
    const [onReady, onPlaying, onBlocked, onStillMuted] = [vi.fn(), vi.fn(), vi.fn(), vi.fn()];
    const playback: Playback = {
      blocked: false,
      play: vi.fn(),
      soundRefused: false,
      unmute: vi.fn(),
      playerProps: { onReady, onPlaying, onBlocked, onStillMuted, handleRef },
    };
    const { unmount } = render(<TwitchPlayer channel="x" muted onActivate={() => {}} playback={playback} />);
    await peers.connect();
    await flush();
    const [player] = FakePlayer.all;
    handleRef.current!.play();
    await flush();
    expect(player.calls).toEqual([]);

    await act(async () => player.becomeReady());
    expect(onReady).toHaveBeenCalledTimes(1);
    expect(player.calls).toContain('play');
    await act(async () => {
      player.emit('playbackBlocked');
      player.emit('playing');
    });
    expect([onBlocked, onPlaying].map((f) => f.mock.calls.length)).toEqual([1, 1]);
    handleRef.current!.unmute();
    await flush();
    expect(player.calls.at(-1)).toBe('setMuted(false)');
    // A muted tile's player is never checked for the sound.
    expect(onStillMuted).not.toHaveBeenCalled();
    unmount();
    expect(handleRef.current).toBeNull();
  });

  it('tells its tile of a stream that ended, by ENDED or OFFLINE, and of nothing else', async () => {
    const onOffline = vi.fn();
    render(<Player channel="x" muted onActivate={() => {}} onOffline={onOffline} />);
    await peers.connect();
    await flush();
    const [player] = FakePlayer.all;
    await act(async () => player.becomeReady());
    await act(async () => {
      for (const name of ['playing', 'pause', 'online', 'playbackBlocked']) player.emit(name);
    });
    expect(onOffline).not.toHaveBeenCalled();
    await act(async () => player.emit('ended'));
    await act(async () => player.emit('offline'));
    expect(onOffline).toHaveBeenCalledTimes(2);
  });

  it('reads its latency every 2 s while it plays, passing on only usable values, and stops when it pauses or ends', async () => {
    const [onLatency, onPlayingChange] = [vi.fn(), vi.fn()];
    render(<Player channel="x" muted onActivate={() => {}} {...{ onLatency, onPlayingChange }} />);
    await peers.connect();
    await flush();
    const [player] = FakePlayer.all;
    await act(async () => player.becomeReady());
    await advance(LATENCY_POLL_MS * 2);
    // Nothing is asked before the picture moves.
    expect(player.calls).not.toContain('getPlaybackStats');

    player.stats = { hlsLatencyBroadcaster: 2.5 };
    await act(async () => player.emit('playing'));
    await flush();
    expect(onPlayingChange.mock.calls).toEqual([[true]]);
    expect(onLatency.mock.calls).toEqual([[2.5]]);
    for (const stats of [{ hlsLatencyBroadcaster: Number.NaN }, null, { hlsLatencyBroadcaster: 6 }]) {
      player.stats = stats;
      await advance(LATENCY_POLL_MS);
    }
    expect(onLatency.mock.calls).toEqual([[2.5], [null], [null], [6]]);

    await act(async () => player.emit('pause'));
    const asked = player.calls.filter((c) => c === 'getPlaybackStats').length;
    await advance(LATENCY_POLL_MS * 3);
    expect(player.calls.filter((c) => c === 'getPlaybackStats')).toHaveLength(asked);
    expect(onPlayingChange.mock.calls).toEqual([[true], [false]]);
    await act(async () => player.emit('playing'));
    await act(async () => player.emit('ended'));
    expect(onPlayingChange.mock.calls).toEqual([[true], [false], [true], [false]]);
  });

  it('gives the player the volume, once ready and at every change', async () => {
    FakePlayer.holdReady = true;
    const ui = (volume: number) => <Player channel="x" muted={false} volume={volume} onActivate={() => {}} />;
    const view = render(ui(0.4));
    await peers.connect();
    await flush();
    const [player] = FakePlayer.all;
    view.rerender(ui(0.7));
    await flush();
    expect(player.calls.filter((c) => c.startsWith('setVolume'))).toEqual([]);
    await act(async () => player.becomeReady());
    view.rerender(ui(0.2));
    await flush();
    expect(player.calls.filter((c) => c.startsWith('setVolume'))).toEqual(['setVolume(0.7)', 'setVolume(0.2)']);
  });
});
