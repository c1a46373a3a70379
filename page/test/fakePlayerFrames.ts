import { act } from '@testing-library/react';
import { createPlayerFrameController } from '../grid/player/frame/playerFrameController';
import { PAGE_ORIGIN, PLAYER_FRAME_ORIGIN, type FrameMessage } from '../grid/player/playerFrameProtocol';
import type { TwitchEmbedApi, TwitchEmbedOptions } from '../grid/player/twitchEmbed';

/** A stand-in for Twitch's player: records its calls and can refuse to unmute, as a browser may. */
export class FakePlayer {
  static all: FakePlayer[] = [];
  static refuseUnmute = false;
  static READY = 'ready';
  static PLAYBACK_BLOCKED = 'playbackBlocked';
  calls: string[] = [];
  muted: boolean;
  destroyed = false;
  listeners = new Map<string, (() => void)[]>();
  constructor(
    readonly elementId: string,
    readonly options: TwitchEmbedOptions,
  ) {
    this.muted = options.muted;
    FakePlayer.all.push(this);
  }
  static reset() {
    FakePlayer.all = [];
    FakePlayer.refuseUnmute = false;
  }
  addEventListener(name: string, listener: () => void) {
    this.listeners.set(name, [...(this.listeners.get(name) ?? []), listener]);
  }
  emit(name: string) {
    this.listeners.get(name)?.forEach((listener) => listener());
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
  getQualities() {
    this.calls.push('getQualities');
    return [{ name: '720p60', group: 'chunked' }];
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
 * stands for the frame's embed script. Call `connect` once the frames are in the document; it fires their loads.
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
        await act(async () => void frame.dispatchEvent(new Event('load')));
      }
    },
  };
}
