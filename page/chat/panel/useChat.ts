import { useCallback, useEffect, useRef, useState } from 'react';
import { useAuth } from '../../shell/auth/useAuth';
import type { ChatChannelState, ChatMessage, ChatModeration } from '../client/chatTypes';
import type { ChatLine } from './chatLines';
import { EventSubChatClient } from '../client/EventSubChatClient';
import { fetchRecentMessages } from '../recent/fetchRecentMessages';
import { useRecentMessagesEnabled } from '../../shell/settings/recentMessagesSetting';
import { useChatHold } from '../hold/useChatHold';
import { MessageWindow } from './messageWindow';

export interface ChatState {
  /** Oldest first, at most 500, no two with the same id; what moderators removed stands as notices. */
  messages: readonly ChatLine[];
  isConnected: boolean;
  /** The channel's chat as this panel shows it in its strip. */
  chatState: ChatChannelState;
  /** A failed send of this panel. */
  error: string | null;
  /** Reconnects at once while a reconnect waits. */
  retryNow: () => void;
  /** Posts a text to the channel; a failure shows in this panel's error strip. Never rejects: tells whether it was sent. */
  sendMessage: (text: string, replyParentId?: string) => Promise<boolean>;
  clearMessages: () => void;
}

/** What reaches the list: messages, moderation, dim lines about the chat itself, and the messages from before it opened. */
type Incoming = ChatMessage | ChatModeration | { notice: string } | { recent: ChatMessage[] };

/** Longest wait for a frame before incoming messages are applied anyway (frames stop in a hidden window). */
const FLUSH_FALLBACK_MS = 100;
/**
 * Shortest time between two updates of one list. Each update lays out and paints the list again, and nine busy
 * lists updated at every frame take the whole main thread that the players need too; ten updates a second still
 * read as live, and a quiet channel's message still shows at the next frame.
 */
export const MIN_FLUSH_INTERVAL_MS = 100;

/**
 * Messages arriving between two updates are merged and applied together, so a busy channel costs one update per
 * interval rather than one per message.
 */
function useFrameBatchedWindow() {
  const windowRef = useRef<MessageWindow>(null);
  windowRef.current ??= new MessageWindow();
  const [messages, setMessages] = useState<readonly ChatLine[]>([]);
  // Moderation waits with the messages, so that it applies in the order Twitch sent it.
  const pending = useRef<Incoming[]>([]);
  const scheduled = useRef<{ frame: number; timer: ReturnType<typeof setTimeout> } | null>(null);
  const lastFlushAt = useRef(Number.NEGATIVE_INFINITY);

  const cancelFlush = useCallback(() => {
    if (!scheduled.current) return;
    cancelAnimationFrame(scheduled.current.frame);
    clearTimeout(scheduled.current.timer);
    scheduled.current = null;
  }, []);

  const flush = useCallback(() => {
    cancelFlush();
    lastFlushAt.current = performance.now();
    const batch = pending.current;
    pending.current = [];
    const kept = windowRef.current!;
    let changed = false;
    let messages: ChatMessage[] = [];
    for (const item of batch) {
      if ('recent' in item) {
        changed = kept.add(messages) || changed;
        messages = [];
        changed = kept.prependRecent(item.recent) || changed;
      } else if ('notice' in item) {
        kept.add(messages);
        messages = [];
        kept.note(item.notice);
        changed = true;
      } else if ('kind' in item) {
        changed = kept.add(messages) || changed;
        messages = [];
        changed = kept.moderate(item) || changed;
      } else {
        messages.push(item);
      }
    }
    changed = kept.add(messages) || changed;
    if (changed) setMessages(kept.messages);
  }, [cancelFlush]);

  const push = useCallback(
    (item: Incoming) => {
      pending.current.push(item);
      if (scheduled.current) return;
      const onNextFrame = () => {
        scheduled.current = { frame: requestAnimationFrame(flush), timer: setTimeout(flush, FLUSH_FALLBACK_MS) };
      };
      const wait = lastFlushAt.current + MIN_FLUSH_INTERVAL_MS - performance.now();
      if (wait <= 0) onNextFrame();
      else scheduled.current = { frame: 0, timer: setTimeout(onNextFrame, wait) };
    },
    [flush],
  );

  const clear = useCallback(() => {
    cancelFlush();
    pending.current = [];
    windowRef.current!.clear();
    setMessages(windowRef.current!.messages);
  }, [cancelFlush]);

  useEffect(() => cancelFlush, [cancelFlush]);
  return { messages, push, clear, cancelFlush };
}

/**
 * Ties one chat panel to the page's chat client: its channel's messages, its chat state and send failures. With the
 * channel's `login`, the panel opens onto the channel's last messages from the recent-messages service. Incoming
 * messages wait `holdMs` (the player's delay behind the broadcaster) before they reach the list; the recent ones,
 * already past, do not.
 */
export function useChat(broadcasterId: string, active = false, login?: string, holdMs = 0): ChatState {
  const { accessToken, user, logout } = useAuth();
  const userId = user?.id ?? null;
  const [client] = useState(() => EventSubChatClient.getInstance());
  const { messages, push, clear, cancelFlush } = useFrameBatchedWindow();
  const [isConnected, setIsConnected] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [chatState, setChatState] = useState<ChatChannelState>({ kind: 'connecting' });
  const hold = useChatHold(push, holdMs, userId);

  // Declared before the subscription so that, in one commit, the client has the new credentials first.
  useEffect(() => {
    if (accessToken && userId) client.setCredentials(accessToken, userId);
  }, [client, accessToken, userId]);

  // Only whether there is a token: a renewed one reaches the client above and keeps the subscription and the list.
  const hasToken = accessToken !== null && accessToken !== '';
  useEffect(() => {
    if (!broadcasterId || !hasToken || !userId) return;
    clear();
    // A callback of its own per subscription, so releasing it never touches another panel's.
    const onMessage = (message: ChatMessage) => hold.message(message);
    const onModeration = (moderation: ChatModeration) => hold.moderation(moderation);
    void client.subscribe(broadcasterId, onMessage, onModeration);
    return () => {
      client.unsubscribe(broadcasterId, onMessage);
      hold.reset();
      cancelFlush();
    };
  }, [client, broadcasterId, hasToken, userId, clear, hold, cancelFlush]);

  // The recent messages of a panel's subscription, asked for once as it opens; nothing is shown when they fail.
  const showRecent = useRecentMessagesEnabled();
  useEffect(() => {
    if (!broadcasterId || !hasToken || !userId || !login || !showRecent) return;
    const abort = new AbortController();
    fetchRecentMessages(login, broadcasterId, abort.signal).then(
      (recent) => {
        if (!abort.signal.aborted && recent.length > 0) push({ recent });
      },
      (error: unknown) => {
        if (!abort.signal.aborted) console.warn('Recent messages unavailable:', error);
      },
    );
    return () => abort.abort();
  }, [broadcasterId, hasToken, userId, login, showRecent, push]);

  useEffect(() => client.onConnectionChange(setIsConnected), [client]);
  useEffect(
    () => client.onChannelState(broadcasterId, { state: setChatState, notice: (notice) => push({ notice }) }),
    [client, broadcasterId, push],
  );
  // Every panel hands over the same sign-out, so the client ends the session once.
  useEffect(() => client.onSessionRevoked(logout), [client, logout]);
  useEffect(() => {
    if (active) client.setActiveChannel(broadcasterId);
  }, [client, active, broadcasterId]);
  const retryNow = useCallback(() => client.retryNow(), [client]);

  const sendMessage = useCallback(
    async (text: string, replyParentId?: string) => {
      if (!broadcasterId) return false;
      try {
        await client.sendMessage(broadcasterId, text, replyParentId);
        return true;
      } catch (failure) {
        setError(failure instanceof Error && failure.message ? failure.message : 'Failed to send message');
        return false;
      }
    },
    [client, broadcasterId],
  );

  return { messages, isConnected, chatState, error, retryNow, sendMessage, clearMessages: clear };
}
