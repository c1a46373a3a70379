import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { captureConsole } from '../../test/consoleLog';
import type { TwitchEmbedOptions } from './twitchEmbed';

type PlayerModule = typeof import('./TwitchPlayer');
type LoaderModule = typeof import('./loadTwitchEmbedScript');

/** A stand-in for Twitch's player: records its calls and can refuse to unmute, as a browser may. */
class FakePlayer {
  static all: FakePlayer[] = [];
  static refuseUnmute = false;
  calls: string[] = [];
  muted: boolean;
  destroyed = false;
  constructor(
    readonly elementId: string,
    readonly options: TwitchEmbedOptions,
  ) {
    this.muted = options.muted;
    FakePlayer.all.push(this);
  }
  destroy() {
    this.calls.push('destroy');
    this.destroyed = true;
  }
  setMuted(muted: boolean) {
    this.calls.push(`setMuted(${muted})`);
    this.muted = muted || FakePlayer.refuseUnmute;
  }
  getMuted() {
    this.calls.push('getMuted');
    return this.muted;
  }
}

let TwitchPlayer: PlayerModule['TwitchPlayer'];
let loader: LoaderModule;

const scripts = () => [...document.querySelectorAll<HTMLScriptElement>('script')];
const flush = () => act(() => vi.advanceTimersByTimeAsync(0));
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

/** The embed script arrives: it defines `Twitch` (unless told not to) and reports its load. */
async function scriptLoads({ definesTwitch = true } = {}) {
  if (definesTwitch) window.Twitch = { Player: FakePlayer };
  const [script] = scripts();
  await act(async () => void script.dispatchEvent(new Event('load')));
}

async function scriptFails() {
  const [script] = scripts();
  await act(async () => void script.dispatchEvent(new Event('error')));
}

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

beforeEach(async () => {
  vi.useFakeTimers();
  // A fresh loader per test: its state is page-wide by design.
  vi.resetModules();
  ({ TwitchPlayer } = await import('./TwitchPlayer'));
  loader = await import('./loadTwitchEmbedScript');
  FakePlayer.all = [];
  FakePlayer.refuseUnmute = false;
  delete window.Twitch;
});

afterEach(() => {
  cleanup();
  scripts().forEach((s) => s.remove());
  vi.useRealTimers();
});

describe('loadTwitchEmbedScript', () => {
  it('adds one script element for nine tiles, and every tile gets its player with the exact options', async () => {
    const channels = Array.from({ length: 9 }, (_, i) => `chan_${i}`);
    const { getByTestId } = renderTiles(channels.map((channel) => ({ channel, muted: true })));
    await flush();
    expect(scripts().map((s) => s.src)).toEqual([loader.TWITCH_EMBED_SCRIPT_URL]);
    expect(loader.TWITCH_EMBED_SCRIPT_URL).toMatch(/\/js\/embed\/v1\.js$/);
    expect(FakePlayer.all).toHaveLength(0);

    await scriptLoads();
    expect(FakePlayer.all.map((p) => p.options.channel)).toEqual(channels);
    for (const player of FakePlayer.all) {
      expect(player.options).toEqual({
        channel: player.options.channel,
        parent: [window.location.hostname],
        muted: true,
        autoplay: true,
        width: '100%',
        height: '100%',
      });
      expect(player.elementId).toMatch(new RegExp(`^twitch-player-${player.options.channel}-[0-9a-z]+$`));
      // The element sits inside its own tile's player area.
      const element = document.getElementById(player.elementId);
      expect(getByTestId(player.options.channel).querySelector('.twitch-player')?.contains(element)).toBe(true);
    }
    expect(new Set(FakePlayer.all.map((p) => p.elementId)).size).toBe(9);
  });

  it('settles later callers at once without another element', async () => {
    const first = loader.loadTwitchEmbedScript();
    await scriptLoads();
    await first;
    await loader.loadTwitchEmbedScript();
    expect(scripts()).toHaveLength(1);
  });

  it('logs a failed load, rejects its waiters and fetches again on the next need', async () => {
    const log = captureConsole();
    const { update } = renderTiles([{ channel: 'first', muted: true }]);
    await flush();
    await scriptFails();
    expect(log.heads()).toEqual(['error: Failed to load the Twitch player script:']);
    expect(scripts()).toHaveLength(0);

    update([
      { channel: 'first', muted: true },
      { channel: 'second', muted: true },
    ]);
    await flush();
    expect(scripts()).toHaveLength(1);
    await scriptLoads();
    // The tile whose load failed stays empty; the one that asked again plays.
    expect(FakePlayer.all.map((p) => p.options.channel)).toEqual(['second']);
  });
});

describe('TwitchPlayer', () => {
  it('never builds a player for a tile removed or re-pointed during the load, and leaves nothing behind', async () => {
    const { update, container } = renderTiles([
      { channel: 'stays', muted: true },
      { channel: 'removed', muted: true },
      { channel: 'before', muted: true, key: 'repointed' },
    ]);
    await flush();
    update([
      { channel: 'stays', muted: true },
      { channel: 'between', muted: true, key: 'repointed' },
    ]);
    update([
      { channel: 'stays', muted: true },
      { channel: 'after', muted: true, key: 'repointed' },
    ]);
    await scriptLoads();
    expect(FakePlayer.all.map((p) => p.options.channel)).toEqual(['stays', 'after']);
    expect(container.querySelectorAll('.twitch-player__embed')).toHaveLength(2);
  });

  it('builds nothing when the script defines no Twitch object', async () => {
    const log = captureConsole();
    const { container } = renderTiles([{ channel: 'a', muted: false }]);
    await flush();
    await scriptLoads({ definesTwitch: false });
    expect(container.querySelector('.twitch-player')?.childElementCount).toBe(0);
    expect(log.lines).toEqual([]);
  });

  it('rebuilds only on a channel change, under the same element id', async () => {
    const onActivate = vi.fn();
    const { rerender, container } = render(<TwitchPlayer channel="one" muted onActivate={onActivate} />);
    await flush();
    await scriptLoads();
    rerender(<TwitchPlayer channel="one" muted onActivate={() => onActivate()} />);
    await flush();
    expect(FakePlayer.all).toHaveLength(1);

    const [first] = FakePlayer.all;
    rerender(<TwitchPlayer channel="two" muted onActivate={onActivate} />);
    await flush();
    expect(first.calls).toEqual(['destroy']);
    expect(FakePlayer.all.map((p) => p.options.channel)).toEqual(['one', 'two']);
    expect(FakePlayer.all[1].elementId).toBe(first.elementId);
    expect(container.querySelectorAll(`[id="${first.elementId}"]`)).toHaveLength(1);
  });

  it('shows the overlay at once for the active tile; a click on it unmutes without activating', async () => {
    const { container, onActivate } = renderTiles([{ channel: 'active', muted: false }]);
    await flush();
    await scriptLoads();
    const [player] = FakePlayer.all;
    expect(player.options.muted).toBe(true);
    expect(overlay(container)?.textContent).toBe('Click to unmute');

    fireEvent.click(overlay(container)!);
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
    await flush();
    await scriptLoads();
    const [a, b] = [playerFor('a')[0], playerFor('b')[0]];
    expect(overlay(getByTestId('a'))).not.toBeNull();

    update([
      { channel: 'a', muted: true },
      { channel: 'b', muted: false },
    ]);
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
    await flush();
    await scriptLoads();
    act200(update);
    await advance(200);
    expect(overlay(container)).toBeNull();
  });

  it('does not ask a player destroyed during the 200 ms check', async () => {
    FakePlayer.refuseUnmute = true;
    const { update, unmount } = renderTiles([{ channel: 'x', muted: true }]);
    await flush();
    await scriptLoads();
    update([{ channel: 'x', muted: false }]);
    unmount();
    await advance(200);
    expect(FakePlayer.all[0].calls).toEqual(['setMuted(false)', 'destroy']);
  });

  it('activates on a click in the player area, and mute changes before the player exists do nothing', async () => {
    const { update, container, onActivate } = renderTiles([{ channel: 'x', muted: true }]);
    await flush();
    fireEvent.click(container.querySelector('.twitch-player')!);
    expect(onActivate).toHaveBeenCalledTimes(1);

    update([{ channel: 'x', muted: false }]);
    await scriptLoads();
    expect(FakePlayer.all[0].calls).toEqual([]);
    // Creation saw the tile was active by then.
    expect(overlay(container)).not.toBeNull();
  });
});
