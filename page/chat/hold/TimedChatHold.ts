import type { ChatMessage, ChatModeration } from '../client/chatTypes';
import { ChatHoldQueue } from './ChatHoldQueue';
import { removedByModeration } from './heldModeration';

export type HoldRelease = (item: ChatMessage | ChatModeration) => void;

/**
 * A panel's hold queue on the page's clock: one timer, set for the oldest held message, releases what is due.
 * Moderation removes what it names from the held messages and goes on at once; the viewer's own messages are
 * never held.
 */
export class TimedChatHold {
  readonly #queue = new ChatHoldQueue<ChatMessage>();
  #timer: ReturnType<typeof setTimeout> | undefined;
  /** When the timer fires: the oldest held message's time, or null with no timer. */
  #timerAt: number | null = null;
  #viewerId: string | null = null;

  constructor(private readonly release: HoldRelease) {}

  /** The signed-in viewer, whose own messages show at once. */
  setViewer(id: string | null) {
    this.#viewerId = id;
  }

  /** A shorter hold (none when the player stops) releases what is then due at once. */
  setHold(ms: number) {
    this.#queue.setHold(ms);
    this.#releaseDue();
  }

  message(message: ChatMessage) {
    if (message.userId === this.#viewerId) {
      this.release(message);
      return;
    }
    this.#send(this.#queue.add(message, performance.now()));
    this.#schedule();
  }

  moderation(moderation: ChatModeration) {
    this.#queue.drop(removedByModeration(moderation));
    this.release(moderation);
    this.#schedule();
  }

  /** Forgets everything held and stops the timer. */
  reset() {
    clearTimeout(this.#timer);
    this.#timer = undefined;
    this.#timerAt = null;
    this.#queue.drain();
  }

  #releaseDue = () => {
    this.#timer = undefined;
    this.#timerAt = null;
    this.#send(this.#queue.due(performance.now()));
    this.#schedule();
  };

  #send(items: readonly ChatMessage[]) {
    for (const item of items) this.release(item);
  }

  // A busy chat adds behind the oldest held message, whose time has not changed: its timer stays.
  #schedule() {
    const dueAt = this.#queue.nextDueAt();
    if (dueAt === this.#timerAt) return;
    clearTimeout(this.#timer);
    this.#timer = undefined;
    this.#timerAt = dueAt;
    if (dueAt !== null) this.#timer = setTimeout(this.#releaseDue, Math.max(0, dueAt - performance.now()));
  }
}
