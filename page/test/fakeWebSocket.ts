import { vi } from 'vitest';

/**
 * A WebSocket whose other end the test plays: `open`, `receive`, `fail` and `serverClose` deliver events the way a
 * browser does; `close()` from the page only records the call, as the real close event comes later.
 */
export class FakeWebSocket extends EventTarget {
  static readonly CONNECTING = 0;
  static readonly OPEN = 1;
  static readonly CLOSING = 2;
  static readonly CLOSED = 3;
  static instances: FakeWebSocket[] = [];

  readyState = FakeWebSocket.CONNECTING;
  /** How often the page called `close()`. */
  closeCalls = 0;

  constructor(
    readonly url: string,
    readonly protocols?: string | string[],
  ) {
    super();
    FakeWebSocket.instances.push(this);
  }

  close(): void {
    this.closeCalls += 1;
    if (this.readyState < FakeWebSocket.CLOSING) this.readyState = FakeWebSocket.CLOSING;
  }

  send(): void {
    throw new Error('the page never sends on an EventSub socket');
  }

  open(): void {
    this.readyState = FakeWebSocket.OPEN;
    this.dispatchEvent(new Event('open'));
  }

  /**
   * Delivers one frame: a string as is, anything else as JSON. Opens the socket first if needed; like a browser,
   * a socket the page has closed delivers nothing more.
   */
  receive(frame: unknown): void {
    if (this.readyState >= FakeWebSocket.CLOSING) return;
    if (this.readyState === FakeWebSocket.CONNECTING) this.open();
    const data = typeof frame === 'string' || frame instanceof ArrayBuffer ? frame : JSON.stringify(frame);
    this.dispatchEvent(new MessageEvent('message', { data }));
  }

  serverClose(code = 1006): void {
    this.readyState = FakeWebSocket.CLOSED;
    this.dispatchEvent(new CloseEvent('close', { code, wasClean: code !== 1006 }));
  }

  /** A failed connection: an error event, then the close event. */
  fail(): void {
    this.dispatchEvent(new Event('error'));
    this.serverClose(1006);
  }
}

/** Replaces WebSocket for one test; returns the list of sockets the page opens, in order. */
export function installWebSocket(): FakeWebSocket[] {
  FakeWebSocket.instances = [];
  vi.stubGlobal('WebSocket', FakeWebSocket);
  return FakeWebSocket.instances;
}
