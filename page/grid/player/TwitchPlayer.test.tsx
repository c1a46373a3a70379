import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakePlayer, frameSays, playerFramesInProcess } from '../../test/fakePlayerFrames';
import { PLAYER_FRAME_ALLOW, PLAYER_FRAME_SANDBOX } from './PlayerFrame';
import { PLAYER_FRAME_ORIGIN } from './playerFrameProtocol';
import { TwitchPlayer } from './TwitchPlayer';

const flush = () => act(() => vi.advanceTimersByTimeAsync(0));
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

interface Tile {
  channel: string;
  muted: boolean;
  /** The tile's identity; by default its channel. */
  key?: string;
}

function renderTiles(tiles: Tile[], onActivate = vi.fn()) {
  const ui = (list: Tile[]) => (
    <>
      {list.map((tile) => (
        <div key={tile.key ?? tile.channel} data-testid={tile.channel}>
          <TwitchPlayer channel={tile.channel} muted={tile.muted} onActivate={onActivate} />
        </div>
      ))}
    </>
  );
  const view = render(ui(tiles));
  return { ...view, onActivate, update: (list: Tile[]) => view.rerender(ui(list)) };
}

const overlay = (container: HTMLElement) => container.querySelector('.twitch-player__unmute');
const playerFor = (channel: string) => FakePlayer.all.filter((p) => p.options.channel === channel && !p.destroyed);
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
      expect(frame.getAttribute('allow')).toBe(PLAYER_FRAME_ALLOW);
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
    const { rerender, container } = render(<TwitchPlayer channel="one" muted onActivate={onActivate} />);
    await peers.connect();
    await flush();
    rerender(<TwitchPlayer channel="one" muted onActivate={() => onActivate()} />);
    await flush();
    expect(FakePlayer.all).toHaveLength(1);
    const [first] = FakePlayer.all;
    const id = frames()[0].id;

    rerender(<TwitchPlayer channel="two" muted onActivate={onActivate} />);
    await peers.connect();
    await flush();
    expect(first.calls).toEqual(['destroy']);
    expect(FakePlayer.all.map((p) => p.options.channel)).toEqual(['one', 'two']);
    expect(frames(container).map((f) => f.id)).toEqual([id]);
  });

  it('shows the overlay at once for the active tile; a click on it unmutes without activating', async () => {
    const { container, onActivate } = renderTiles([{ channel: 'active', muted: false }]);
    expect(overlay(container)?.textContent).toBe('Click to unmute');
    await peers.connect();
    await flush();
    const [player] = FakePlayer.all;
    expect(player.options.muted).toBe(true);
    expect(player.calls).toEqual([]);

    fireEvent.click(overlay(container)!);
    await flush();
    expect(player.calls).toEqual(['setMuted(false)']);
    expect(overlay(container)).toBeNull();
    expect(onActivate).not.toHaveBeenCalled();
  });

  it('follows muted: the old tile goes quiet, the new one gets the overlay only if still muted after 200 ms', async () => {
    FakePlayer.refuseUnmute = true;
    const { update, getByTestId } = renderTiles([
      { channel: 'a', muted: false },
      { channel: 'b', muted: true },
    ]);
    await peers.connect();
    await flush();
    const [a, b] = [playerFor('a')[0], playerFor('b')[0]];
    expect(overlay(getByTestId('a'))).not.toBeNull();

    update([
      { channel: 'a', muted: true },
      { channel: 'b', muted: false },
    ]);
    await flush();
    expect(a.calls).toEqual(['setMuted(true)']);
    expect(b.calls).toEqual(['setMuted(false)']);
    // The overlay leaves with the sound, so it can never unmute a tile that is not active.
    expect(overlay(getByTestId('a'))).toBeNull();
    await advance(199);
    expect(overlay(getByTestId('b'))).toBeNull();
    await advance(1);
    expect(b.calls).toEqual(['setMuted(false)', 'getMuted']);
    expect(overlay(getByTestId('b'))).not.toBeNull();
  });

  it.each([
    ['the player takes the sound', (update: (l: Tile[]) => void) => void update([{ channel: 'x', muted: false }])],
    [
      'the tile is muted again within 200 ms',
      (update: (l: Tile[]) => void) => {
        update([{ channel: 'x', muted: false }]);
        update([{ channel: 'x', muted: true }]);
      },
    ],
  ])('shows no overlay when %s', async (_case, act200) => {
    const { update, container } = renderTiles([{ channel: 'x', muted: true }]);
    await peers.connect();
    await flush();
    act200(update);
    await advance(200);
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
    await advance(200);
    expect(FakePlayer.all[0].calls).toEqual(['setMuted(false)', 'destroy']);
  });

  it('passes calls made before the frame loaded on once its player exists, in order', async () => {
    FakePlayer.refuseUnmute = true;
    const { update, container } = renderTiles([{ channel: 'x', muted: true }]);
    update([{ channel: 'x', muted: false }]);
    await advance(200);
    expect(overlay(container)).toBeNull();
    await peers.connect();
    await flush();
    expect(FakePlayer.all[0].calls).toEqual(['setMuted(false)', 'getMuted']);
    expect(overlay(container)).not.toBeNull();
  });

  it('activates on a click in the player area', async () => {
    const { container, onActivate } = renderTiles([{ channel: 'x', muted: true }]);
    fireEvent.click(container.querySelector('.twitch-player')!);
    expect(onActivate).toHaveBeenCalledTimes(1);
  });

  it("reads only its own frame's messages from the player origin", async () => {
    FakePlayer.refuseUnmute = true;
    const { update, getByTestId } = renderTiles([
      { channel: 'a', muted: true },
      { channel: 'b', muted: true },
    ]);
    // Their embed script never arrives, so no frame answers on its own: the test speaks for them.
    await playerFramesInProcess(() => new Promise(() => {})).connect();
    const [frameA, frameB] = frames();
    update([
      { channel: 'a', muted: false },
      { channel: 'b', muted: true },
    ]);
    await advance(200);
    const mutedAnswer = { type: 'answer', id: 0, value: true };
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
