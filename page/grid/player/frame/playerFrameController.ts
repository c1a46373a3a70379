import type { TwitchEmbedApi, TwitchEmbedPlayer } from '../twitchEmbed';
import { PAGE_ORIGIN, PLAYER_EVENTS, readPageMessage, type FrameMessage, type PageMessage } from '../playerFrameProtocol';

export interface PlayerFrameEnvironment {
  /** The page's window: the only sender whose messages count. */
  page: Window;
  /** Sends to the page (at its origin only). */
  tell: (message: FrameMessage) => void;
  /** Loads Twitch's embed script into this frame, once. */
  loadTwitch: () => Promise<TwitchEmbedApi | undefined>;
  /** The element the player is built in. */
  elementId: string;
  /** This frame's host name, which Twitch must see as every ancestor's. */
  hostname: string;
}

/**
 * The frame's side: builds one Twitch player on the page's `create`, runs the page's calls on it, answers the page's
 * questions and passes the player's events on. The page calls only once the player has reported READY; anything
 * that comes while there is no player is dropped, and questions are answered with null. Anything not from the
 * page's window and origin, or not a well-formed message, is ignored.
 */
export function createPlayerFrameController(env: PlayerFrameEnvironment): (event: MessageEvent) => void {
  let player: TwitchEmbedPlayer | null = null;
  let requested = false;
  let ended = false;

  function build(twitch: TwitchEmbedApi | undefined, channel: string) {
    if (ended || !twitch) return;
    const built = new twitch.Player(env.elementId, {
      channel,
      parent: [env.hostname],
      muted: true,
      autoplay: true,
      width: '100%',
      height: '100%',
    });
    for (const name of PLAYER_EVENTS) {
      const key = twitch.Player[name];
      if (typeof key === 'string') built.addEventListener(key, () => env.tell({ type: 'event', name }));
    }
    player = built;
  }

  // A player method that throws answers nothing; the frame goes on with the next message.
  function invoke(method: string, args: unknown[]): unknown {
    const target = player?.[method];
    try {
      return typeof target === 'function' ? target.apply(player, args) : undefined;
    } catch {
      return undefined;
    }
  }

  function run(message: PageMessage) {
    switch (message.type) {
      case 'create':
        if (requested) return;
        requested = true;
        env.loadTwitch().then(
          (twitch) => build(twitch, message.channel),
          () => {},
        );
        return;
      case 'call':
        invoke(message.method, message.args);
        return;
      case 'ask': {
        // Only plain data crosses to the page.
        let value: unknown;
        try {
          value = structuredClone(invoke(message.method, []) ?? null);
        } catch {
          value = null;
        }
        env.tell({ type: 'answer', id: message.id, value });
        return;
      }
      case 'destroy':
        ended = true;
        player?.destroy?.();
        player = null;
        return;
    }
  }

  return (event: MessageEvent) => {
    if (event.source !== env.page || event.origin !== PAGE_ORIGIN) return;
    const message = readPageMessage(event.data);
    if (message) run(message);
  };
}
