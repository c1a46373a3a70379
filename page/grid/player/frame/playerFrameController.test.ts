import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FAKE_QUALITIES, FakePlayer, fakeTwitch } from '../../../test/fakePlayerFrames';
import { PAGE_ORIGIN, type FrameMessage } from '../playerFrameProtocol';
import type { TwitchEmbedApi } from '../twitchEmbed';
import { createPlayerFrameController } from './playerFrameController';

const flush = () => vi.advanceTimersByTimeAsync(0);

function frameWith(loadTwitch: () => Promise<TwitchEmbedApi | undefined> = vi.fn(async () => fakeTwitch)) {
  const told: FrameMessage[] = [];
  const handle = createPlayerFrameController({
    page: window,
    tell: (message) => told.push(message),
    loadTwitch,
    elementId: 'player',
    hostname: 'localhost',
  });
  const fromPage = (data: unknown, { origin = PAGE_ORIGIN, source = window as Window | null } = {}) =>
    handle(new MessageEvent('message', { data, origin, source }));
  return { told, fromPage, loadTwitch };
}

beforeEach(() => {
  vi.useFakeTimers();
  FakePlayer.reset();
});
afterEach(() => vi.useRealTimers());

describe('the player frame', () => {
  it('builds one player on create, muted, with its own host as the parent', async () => {
    const { fromPage, loadTwitch } = frameWith();
    fromPage({ type: 'create', channel: 'alice_plays' });
    fromPage({ type: 'create', channel: 'someone_else' });
    await flush();
    expect(loadTwitch).toHaveBeenCalledTimes(1);
    expect(FakePlayer.all.map((p) => [p.elementId, p.options])).toEqual([
      ['player', { channel: 'alice_plays', parent: ['localhost'], muted: true, autoplay: true, width: '100%', height: '100%' }],
    ]);
  });

  it('ignores messages from another origin or window, and malformed ones', async () => {
    const { fromPage } = frameWith();
    const other = document.createElement('iframe');
    document.body.append(other);
    fromPage({ type: 'create', channel: 'x' }, { origin: 'http://localhost:1421' });
    fromPage({ type: 'create', channel: 'x' }, { origin: 'https://evil.example' });
    fromPage({ type: 'create', channel: 'x' }, { source: other.contentWindow });
    fromPage({ type: 'create', channel: 'x' }, { source: null });
    fromPage({ type: 'create', channel: '<img>' });
    await flush();
    expect(FakePlayer.all).toHaveLength(0);
    other.remove();
  });

  it('runs the calls on its player, answers questions and passes events on; before the player, calls are dropped', async () => {
    FakePlayer.holdReady = true;
    const { fromPage, told } = frameWith();
    fromPage({ type: 'create', channel: 'x' });
    // The page calls only once the player is ready; what comes before there is a player is not kept for it.
    fromPage({ type: 'call', method: 'setMuted', args: [false] });
    fromPage({ type: 'ask', id: 6, method: 'getMuted' });
    await flush();
    const [player] = FakePlayer.all;
    player.becomeReady();
    fromPage({ type: 'call', method: 'setQuality', args: ['360p30'] });
    fromPage({ type: 'ask', id: 7, method: 'getQuality' });
    fromPage({ type: 'ask', id: 8, method: 'getQualities' });
    // A method this player lacks answers null rather than failing.
    fromPage({ type: 'ask', id: 9, method: 'getEnded' });
    player.emit('playbackBlocked');
    player.emit('captions');
    expect(player.calls).toEqual(['setQuality(360p30)', 'getQuality', 'getQualities']);
    expect(told).toEqual([
      { type: 'answer', id: 6, value: null },
      { type: 'event', name: 'READY' },
      { type: 'answer', id: 7, value: '360p30' },
      { type: 'answer', id: 8, value: FAKE_QUALITIES },
      { type: 'answer', id: 9, value: null },
      { type: 'event', name: 'PLAYBACK_BLOCKED' },
    ]);
  });

  it('answers null while it has no player to build, and ends the player on destroy', async () => {
    const { fromPage, told } = frameWith();
    fromPage({ type: 'ask', id: 1, method: 'getMuted' });
    expect(told).toEqual([{ type: 'answer', id: 1, value: null }]);

    fromPage({ type: 'create', channel: 'x' });
    await flush();
    fromPage({ type: 'destroy' });
    fromPage({ type: 'call', method: 'play', args: [] });
    fromPage({ type: 'ask', id: 2, method: 'getMuted' });
    expect(FakePlayer.all[0].calls).toEqual(['destroy']);
    expect(told.at(-1)).toEqual({ type: 'answer', id: 2, value: null });
  });

  it('builds nothing when destroyed while the script loads, or when the script defines no Twitch', async () => {
    let arrive: (api: TwitchEmbedApi) => void = () => {};
    const late = frameWith(() => new Promise<TwitchEmbedApi>((resolve) => (arrive = resolve)));
    late.fromPage({ type: 'create', channel: 'x' });
    late.fromPage({ type: 'destroy' });
    arrive(fakeTwitch);
    await flush();

    const none = frameWith(async () => undefined);
    none.fromPage({ type: 'create', channel: 'x' });
    await flush();
    expect(FakePlayer.all).toHaveLength(0);
  });
});
