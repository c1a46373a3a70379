import { act } from '@testing-library/react';
import { createPlayerFrameController } from '../grid/player/frame/playerFrameController';
import { PAGE_ORIGIN, PLAYER_FRAME_ORIGIN, type FrameMessage } from '../grid/player/playerFrameProtocol';
import type { TwitchEmbedApi, TwitchEmbedOptions } from '../grid/player/twitchEmbed';

/** The renditions of a 1080p60 channel with transcodes, as Twitch's getQualities lists them. */
export const FAKE_QUALITIES = [
  { name: 'Auto', group: 'auto' },
  ...(
    [
      ['1080p60 (source)', 'chunked', 1920, 1080, 60],
      ['720p30', '720p30', 1280, 720, 30],
      ['480p30', '480p30', 852, 480, 30],
      ['360p30', '360p30', 640, 360, 30],
      ['160p30', '160p30', 284, 160, 30],
    ] as const
  ).map(([name, group, width, height, framerate]) => ({
    name,
    group,
    codecs: 'avc1.4D401F,mp4a.40.2',
    bitrate: height * 4000,
    width,
    height,
    framerate,
    isDefault: group === 'chunked',
  })),
];

/**
 * A stand-in for Twitch's player: records its calls and can refuse to unmute, as a browser may. Like Twitch's it
 * reports READY a moment after it is built (or when a test says, with `holdReady`) and ignores every call before
 * that: such calls are recorded with " before READY" and change nothing.
 */
export class FakePlayer {
  static all: FakePlayer[] = [];
  static refuseUnmute = false;
  static holdReady = false;
  static READY = 'ready';
  static PLAYING = 'playing';
  static PAUSE = 'pause';
  static PLAYBACK_BLOCKED = 'playbackBlocked';
  static ENDED = 'ended';
  static ONLINE = 'online';
  static OFFLINE = 'offline';
  calls: string[] = [];
  muted: boolean;
  quality = 'chunked';
  /** What `getPlaybackStats` answers: Twitch's statistics, of which the page reads `hlsLatencyBroadcaster`. */
  stats: unknown = { hlsLatencyBroadcaster: 0 };
  ready = false;
  destroyed = false;
  listeners = new Map<string, (() => void)[]>();
  constructor(
    readonly elementId: string,
    readonly options: TwitchEmbedOptions,
  ) {
    this.muted = options.muted;
    FakePlayer.all.push(this);
    if (!FakePlayer.holdReady) setTimeout(() => this.becomeReady(), 0);
  }
  static reset() {
    FakePlayer.all = [];
    FakePlayer.refuseUnmute = false;
    FakePlayer.holdReady = false;
  }
  becomeReady() {
    this.ready = true;
    this.emit(FakePlayer.READY);
  }
  addEventListener(name: string, listener: () => void) {
    this.listeners.set(name, [...(this.listeners.get(name) ?? []), listener]);
  }
  emit(name: string) {
    this.listeners.get(name)?.forEach((listener) => listener());
  }
  /** Records the call; false when the player ignores it. */
  #record(call: string): boolean {
    this.calls.push(this.ready || call === 'destroy' ? call : `${call} before READY`);
    return this.ready;
  }
  destroy() {
    this.#record('destroy');
    this.destroyed = true;
  }
  setMuted(muted: boolean) {
    if (this.#record(`setMuted(${muted})`)) this.muted = muted || FakePlayer.refuseUnmute;
  }
  getMuted() {
    this.#record('getMuted');
    return this.muted;
  }
  getQualities() {
    return this.#record('getQualities') ? FAKE_QUALITIES : [];
  }
  setQuality(group: string) {
    if (this.#record(`setQuality(${group})`)) this.quality = group;
  }
  getQuality() {
    this.#record('getQuality');
    return this.quality;
  }
  play() {
    this.#record('play');
  }
  setVolume(volume: number) {
    this.#record(`setVolume(${volume})`);
  }
  getPlaybackStats() {
    this.#record('getPlaybackStats');
    return this.stats;
  }
}

export const fakeTwitch = { Player: FakePlayer } as unknown as TwitchEmbedApi;

/** A message from a player frame's window to the page, as the engine delivers it. */
export function frameSays(frame: HTMLIFrameElement, data: FrameMessage | unknown, origin = PLAYER_FRAME_ORIGIN) {
  window.dispatchEvent(new MessageEvent('message', { data, origin, source: frame.contentWindow }));
}

/**
 * Runs the real frame side of every player frame in the page's own document: the page's posts reach a frame
 * controller as if from the page, and the controller's answers come back as the frame's messages. `loadTwitch`
 * stands for the frame's embed script. Call `connect` once the frames are in the document; each frame then says hello
 * as its document would, with the key of its address.
 */
export function playerFramesInProcess(loadTwitch: () => Promise<TwitchEmbedApi | undefined> = async () => fakeTwitch) {
  const connected = new WeakSet<HTMLIFrameElement>();
  const sent: { frame: HTMLIFrameElement; data: unknown; targetOrigin: string }[] = [];
  return {
    sent,
    async connect(root: ParentNode = document) {
      const frames = [...root.querySelectorAll<HTMLIFrameElement>('iframe')].filter((f) => !connected.has(f));
      for (const frame of frames) {
        connected.add(frame);
        const handle = createPlayerFrameController({
          page: window,
          tell: (message) => frameSays(frame, message),
          loadTwitch,
          elementId: 'player',
          hostname: 'localhost',
        });
        Object.defineProperty(frame.contentWindow, 'postMessage', {
          configurable: true,
          value: (data: unknown, targetOrigin: string) => {
            sent.push({ frame, data, targetOrigin });
            // The engine delivers only to the named origin, and later.
            if (targetOrigin !== PLAYER_FRAME_ORIGIN) return;
            const copy = structuredClone(data);
            queueMicrotask(() => handle(new MessageEvent('message', { data: copy, origin: PAGE_ORIGIN, source: window })));
          },
        });
        const launch = new URL(frame.src).searchParams.get('launch') ?? '';
        await act(async () => frameSays(frame, { type: 'hello', launch }));
      }
    },
  };
}
