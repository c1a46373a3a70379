import type { ChatMessage, ChatModeration } from '../client/chatTypes';
import { RecentIds } from '../client/RecentIds';
import { CHAT_CLEARED, type ChatLine, LIVE_MARK, MESSAGE_DELETED, type MessageLine, isNotice } from './chatLines';

/** The newest messages a panel keeps. */
export const MESSAGE_LIMIT = 500;

/** Enough removed ids to catch late deliveries and replies to them well after a clear of a full list. */
const REMOVED_IDS = 5000;

let clearCount = 0;
let noteCount = 0;
let liveCount = 0;

/** The reply without the text it quotes. */
function withoutQuote(line: MessageLine): MessageLine {
  return { ...line, reply: { ...line.reply!, parentMessageBody: '' }, quoteRemoved: true };
}

/**
 * A panel's latest lines, oldest first, at most `MESSAGE_LIMIT`, no two with the same id. Each change yields a
 * new `messages` array (views compare by reference); the id set makes the duplicate test cheap at any rate.
 *
 * What a moderator removes is replaced in place by a notice line, so the list around it does not move, and no
 * text of it stays: not in the line, not quoted by a reply, not in a late delivery of it.
 */
export class MessageWindow {
  messages: readonly ChatLine[] = [];
  private ids = new Set<string>();
  private readonly removed = new RecentIds(REMOVED_IDS);

  /** Appends the messages not already kept, in order, dropping the oldest past the limit. Returns whether it changed. */
  add(incoming: readonly ChatMessage[]): boolean {
    const fresh: ChatLine[] = [];
    for (const message of incoming) {
      if (this.ids.has(message.id) || this.removed.has(message.id)) continue;
      this.ids.add(message.id);
      fresh.push(message.reply && this.removed.has(message.reply.parentMessageId) ? withoutQuote(message) : message);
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

  /**
   * Puts the channel's messages from before the panel opened ahead of what came live since, marked recent, with a
   * line where the live chat begins; those already listed or removed are left out. Returns whether it changed.
   */
  prependRecent(recent: readonly ChatMessage[]): boolean {
    const fresh: ChatLine[] = [];
    for (const message of recent) {
      if (this.ids.has(message.id) || this.removed.has(message.id)) continue;
      this.ids.add(message.id);
      fresh.push({ ...message, recent: true });
    }
    if (fresh.length === 0) return false;
    const mark = { id: `chat-live-${++liveCount}`, notice: LIVE_MARK };
    this.ids.add(mark.id);
    const combined = [...fresh, mark, ...this.messages];
    const overflow = combined.length - MESSAGE_LIMIT;
    for (let i = 0; i < overflow; i++) this.ids.delete(combined[i].id);
    this.messages = overflow > 0 ? combined.slice(overflow) : combined;
    return true;
  }

  /** Appends a dim line about the chat itself (it came back, a gap in it). */
  note(text: string): void {
    const notice = { id: `chat-note-${++noteCount}`, notice: text };
    this.ids.add(notice.id);
    this.messages = this.messages.concat(notice).slice(-MESSAGE_LIMIT);
  }

  /** Applies what a moderator did; returns whether the lines changed. */
  moderate(moderation: ChatModeration): boolean {
    switch (moderation.kind) {
      case 'messageDeleted':
        // Remembered even when not listed: the message may still be on its way, or be quoted later.
        this.removed.add(moderation.messageId);
        return this.removeWhere((line) => line.id === moderation.messageId, () => false);
      case 'userCleared':
        return this.removeWhere(
          (line) => line.userId === moderation.userId,
          (line) => line.reply?.parentUserId === moderation.userId,
        );
      case 'chatCleared':
        return this.clearChat();
    }
  }

  clear(): void {
    this.messages = [];
    this.ids.clear();
  }

  /** Replaces the matching messages by notices, and takes the quote out of replies to them or to `quotes`. */
  private removeWhere(matches: (line: MessageLine) => boolean, quotes: (line: MessageLine) => boolean): boolean {
    const gone = new Set<string>();
    for (const line of this.messages) {
      if (!isNotice(line) && matches(line)) gone.add(line.id);
    }
    for (const id of gone) this.removed.add(id);
    let changed = false;
    const next = this.messages.map((line): ChatLine => {
      if (isNotice(line)) return line;
      if (gone.has(line.id)) {
        changed = true;
        return { id: line.id, notice: MESSAGE_DELETED };
      }
      if (line.reply && !line.quoteRemoved && (gone.has(line.reply.parentMessageId) || this.removed.has(line.reply.parentMessageId) || quotes(line))) {
        changed = true;
        return withoutQuote(line);
      }
      return line;
    });
    if (changed) this.messages = next;
    return changed;
  }

  /** Everything goes; one notice says why. A second clear with nothing said since changes nothing. */
  private clearChat(): boolean {
    const only = this.messages.length === 1 ? this.messages[0] : null;
    if (only && isNotice(only) && only.notice === CHAT_CLEARED) return false;
    for (const line of this.messages) if (!isNotice(line)) this.removed.add(line.id);
    const notice = { id: `chat-cleared-${++clearCount}`, notice: CHAT_CLEARED };
    this.messages = [notice];
    this.ids = new Set([notice.id]);
    return true;
  }
}
