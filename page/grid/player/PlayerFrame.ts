import {
  PLAYER_FRAME_ORIGIN,
  readFrameMessage,
  type PageMessage,
  type PlayerCommand,
  type PlayerEvent,
  type PlayerQuery,
} from './playerFrameProtocol';

/**
 * The frame's sandbox: its scripts run in its own origin and may open popups that leave the sandbox (the player's
 * links, which the host hands to the system browser), but never navigate the page or download anything.
 */
export const PLAYER_FRAME_SANDBOX = 'allow-scripts allow-same-origin allow-popups allow-popups-to-escape-sandbox';
/**
 * Autoplay only. No fullscreen: a player filling the screen would leave nothing of ours to tell its content from
 * our own (a made-up sign-in or keyring prompt); the tile fills the grid area instead, under the page's control.
 */
export const PLAYER_FRAME_ALLOW = 'autoplay';

/**
 * The page's side of one player frame: it adds the frame to a container, has it build the channel's player, passes
 * the player's calls on and hands its events and answers back. Only messages from this frame's window and the player
 * frames' origin are read, and only once the frame's document has said `hello` with this launch's key: before that
 * the page tells it nothing, not even the channel.
 *
 * A Twitch player ignores calls until it reports READY, so calls and questions wait for that here. What the page
 * asked of the player (the latest call of each method) is told to every player the frame reports READY, in the order
 * the page last asked: a player built again after the frame reloaded gets the same mute state and quality.
 */
export class PlayerFrame {
  readonly element: HTMLIFrameElement;
  #loaded = false;
  readonly #launch: string;
  #ready = false;
  #wanted = new Map<PlayerCommand, unknown[]>();
  #heldQuestions: { id: number; method: PlayerQuery }[] = [];
  #nextId = 0;
  #answers = new Map<number, (value: unknown) => void>();
  #listeners = new Map<PlayerEvent, Set<() => void>>();

  readonly #channel: string;

  /** `source` is this launch's frame document address and its key (playerFrameSource). */
  constructor(container: HTMLElement, channel: string, elementId: string, source: { address: string; launch: string }) {
    const frame = document.createElement('iframe');
    frame.id = elementId;
    frame.className = 'twitch-player__embed';
    frame.title = `${channel} on Twitch`;
    frame.setAttribute('sandbox', PLAYER_FRAME_SANDBOX);
    frame.setAttribute('allow', PLAYER_FRAME_ALLOW);
    frame.src = source.address;
    this.element = frame;
    this.#launch = source.launch;
    this.#channel = channel;
    window.addEventListener('message', this.#onMessage);
    container.appendChild(frame);
  }

  /** Whether the frame's current player has reported READY. */
  get ready(): boolean {
    return this.#ready;
  }

  call(method: PlayerCommand, ...args: unknown[]) {
    this.#wanted.delete(method);
    this.#wanted.set(method, args);
    if (this.#ready) this.#send({ type: 'call', method, args });
  }

  setMuted(muted: boolean) {
    this.call('setMuted', muted);
  }

  /** The player's answer once it is ready; undefined when the frame has no player or is destroyed before it answers. */
  ask(method: PlayerQuery): Promise<unknown> {
    const id = this.#nextId++;
    const answered = new Promise<unknown>((resolve) => this.#answers.set(id, resolve));
    if (this.#ready) this.#send({ type: 'ask', id, method });
    else this.#heldQuestions.push({ id, method });
    return answered;
  }

  async getMuted(): Promise<boolean | undefined> {
    const value = await this.ask('getMuted');
    return typeof value === 'boolean' ? value : undefined;
  }

  on(event: PlayerEvent, listener: () => void): () => void {
    const set = this.#listeners.get(event) ?? new Set();
    this.#listeners.set(event, set);
    set.add(listener);
    return () => set.delete(listener);
  }

  /** Ends the player and removes the frame; questions still open are answered with undefined. */
  destroy() {
    if (this.#loaded) this.#send({ type: 'destroy' });
    window.removeEventListener('message', this.#onMessage);
    this.element.remove();
    this.#ready = false;
    this.#wanted.clear();
    this.#heldQuestions = [];
    this.#listeners.clear();
    const open = [...this.#answers.values()];
    this.#answers.clear();
    open.forEach((resolve) => resolve(undefined));
  }

  // The page's wishes first, so that questions held with them are answered as of the state it asked for.
  #becameReady() {
    this.#ready = true;
    for (const [method, args] of this.#wanted) this.#send({ type: 'call', method, args });
    this.#heldQuestions.splice(0).forEach(({ id, method }) => this.#send({ type: 'ask', id, method }));
  }

  #send(message: PageMessage) {
    this.element.contentWindow?.postMessage(message, PLAYER_FRAME_ORIGIN);
  }

  // A frame that said hello again has loaded again: it starts without a player, and questions its last player had
  // not answered never will be.
  #helloed() {
    this.#loaded = true;
    this.#ready = false;
    const held = new Set(this.#heldQuestions.map((q) => q.id));
    for (const [id, resolve] of [...this.#answers]) {
      if (held.has(id)) continue;
      this.#answers.delete(id);
      resolve(undefined);
    }
    this.#send({ type: 'create', channel: this.#channel });
  }

  #onMessage = (event: MessageEvent) => {
    if (event.origin !== PLAYER_FRAME_ORIGIN || event.source === null || event.source !== this.element.contentWindow) return;
    const message = readFrameMessage(event.data);
    if (!message) return;
    if (message.type === 'hello') {
      if (message.launch === this.#launch) this.#helloed();
      return;
    }
    // Nothing counts from a document that has not shown the key.
    if (!this.#loaded) return;
    if (message.type === 'event') {
      // Only a frame that was asked for a player has one to be ready.
      if (message.name === 'READY' && this.#loaded) this.#becameReady();
      this.#listeners.get(message.name)?.forEach((listener) => listener());
      return;
    }
    const resolve = this.#answers.get(message.id);
    this.#answers.delete(message.id);
    resolve?.(message.value);
  };
}
