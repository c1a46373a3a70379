import type { ChatMessage } from '../client/chatTypes';

/** The newest messages a panel keeps. */
export const MESSAGE_LIMIT = 500;

/**
 * A panel's latest messages, oldest first, at most `MESSAGE_LIMIT`, no two with the same id. Each change yields a
 * new `messages` array (views compare by reference); the id set makes the duplicate test cheap at any rate.
 */
export class MessageWindow {
  messages: readonly ChatMessage[] = [];
  private ids = new Set<string>();

  /** Appends the messages not already kept, in order, dropping the oldest past the limit. Returns whether it changed. */
  add(incoming: readonly ChatMessage[]): boolean {
    const fresh: ChatMessage[] = [];
    for (const message of incoming) {
      if (this.ids.has(message.id)) continue;
      this.ids.add(message.id);
      fresh.push(message);
    }
    if (fresh.length === 0) return false;

    const combined = this.messages.concat(fresh);
    const overflow = combined.length - MESSAGE_LIMIT;
    if (overflow > 0) {
      for (let i = 0; i < overflow; i++) this.ids.delete(combined[i].id);
      this.messages = combined.slice(overflow);
    } else {
      this.messages = combined;
    }
    return true;
  }

  clear(): void {
    this.messages = [];
    this.ids.clear();
  }
}
