import { type EventSubFrame, parseEventSubFrame } from './eventSubFrames';
import { KeepaliveWatchdog } from './keepaliveWatchdog';

/** Until a welcome names its own, Twitch's usual keepalive timeout (also bounds a hanging handshake). */
const DEFAULT_KEEPALIVE_TIMEOUT_SECONDS = 10;

export interface TrackedSocketHandlers {
  frame(socket: TrackedSocket, frame: EventSubFrame): void;
  error(socket: TrackedSocket): void;
  /** `code` is the close frame's code (1006 when the connection just broke). */
  close(socket: TrackedSocket, code: number): void;
  silent(socket: TrackedSocket): void;
}

/**
 * One EventSub WebSocket with its keepalive watchdog. Once released, its later events (the close that follows our
 * own close, a late error) reach nobody, so a socket that was let go never touches a newer connection.
 */
export class TrackedSocket {
  private readonly ws: WebSocket;
  private readonly watchdog: KeepaliveWatchdog;
  private released = false;

  /** Throws like the WebSocket constructor for a malformed URL. */
  constructor(url: string, handlers: TrackedSocketHandlers) {
    this.ws = new WebSocket(url);
    const live = (handle: () => void) => () => {
      if (!this.released) handle();
    };
    this.ws.addEventListener('error', live(() => handlers.error(this)));
    this.ws.addEventListener('close', (event: CloseEvent) => {
      if (!this.released) handlers.close(this, event.code);
    });
    this.ws.addEventListener('message', (event: MessageEvent) => {
      if (this.released) return;
      this.watchdog.feed();
      const frame = parseEventSubFrame(event.data);
      if (!frame) return;
      // A fault in handling one frame must not end the socket's handling of the next ones.
      try {
        handlers.frame(this, frame);
      } catch (error) {
        console.error('EventSub frame handling failed:', error);
      }
    });
    this.watchdog = new KeepaliveWatchdog(DEFAULT_KEEPALIVE_TIMEOUT_SECONDS * 1000, live(() => handlers.silent(this)));
  }

  /** The keepalive timeout of the socket's welcome, or Twitch's usual one when it names none. */
  setKeepaliveTimeout(seconds: number | null): void {
    this.watchdog.setLimit((seconds ?? DEFAULT_KEEPALIVE_TIMEOUT_SECONDS) * 1000);
  }

  /** Keeps delivering without watching for silence: a socket being drained ends by itself or by its timer. */
  stopWatching(): void {
    this.watchdog.stop();
  }

  /** Closes the socket; nothing it does afterwards is reported. */
  release(): void {
    if (this.released) return;
    this.released = true;
    this.watchdog.stop();
    this.ws.close();
  }
}
