import { useCallback, useEffect, useRef, useState } from 'react';
import { useAuth } from '../../shell/auth/useAuth';
import type { ChatMessage } from '../client/chatTypes';
import { EventSubChatClient } from '../client/EventSubChatClient';
import { cancelListUpdate, requestListUpdate } from './frameShare';
import { MessageWindow } from './messageWindow';

export interface ChatState {
  /** Oldest first, at most 500, no two with the same id. */
  messages: readonly ChatMessage[];
  isConnected: boolean;
  error: string | null;
  /** Posts a text to the channel; a failure shows in this panel's error strip. Never rejects. */
  sendMessage: (text: string) => Promise<void>;
  clearMessages: () => void;
}

/**
 * Shortest time between two updates of one list. Each update lays out and paints the list again, and nine busy
 * lists take the main thread that the players need too; four updates a second still read as live, and a quiet
 * channel's message still shows in the next frame its list gets.
 */
export const MIN_FLUSH_INTERVAL_MS = 250;

/**
 * Messages arriving between two updates are merged and applied together, so a busy channel costs one update per
 * interval rather than one per message; the page's lists take turns for the frames (`frameShare`).
 */
function useFrameBatchedWindow() {
  const windowRef = useRef<MessageWindow>(null);
  windowRef.current ??= new MessageWindow();
  const [messages, setMessages] = useState<readonly ChatMessage[]>([]);
  const pending = useRef<ChatMessage[]>([]);
  /** Set from the first pending message until the flush: the interval's timer, or null once in turn. */
  const scheduled = useRef<{ timer: ReturnType<typeof setTimeout> | null } | null>(null);
  const lastFlushAt = useRef(Number.NEGATIVE_INFINITY);

  const flush = useCallback(() => {
    scheduled.current = null;
    lastFlushAt.current = performance.now();
    const batch = pending.current;
    pending.current = [];
    const kept = windowRef.current!;
    if (kept.add(batch)) setMessages(kept.messages);
  }, []);

  const cancelFlush = useCallback(() => {
    if (scheduled.current?.timer) clearTimeout(scheduled.current.timer);
    scheduled.current = null;
    cancelListUpdate(flush);
  }, [flush]);

  const push = useCallback(
    (message: ChatMessage) => {
      pending.current.push(message);
      if (scheduled.current) return;
      const takeTurn = () => {
        scheduled.current = { timer: null };
        requestListUpdate(flush);
      };
      const wait = lastFlushAt.current + MIN_FLUSH_INTERVAL_MS - performance.now();
      if (wait <= 0) takeTurn();
      else scheduled.current = { timer: setTimeout(takeTurn, wait) };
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

/** Ties one chat panel to the page's chat client: its channel's messages, the connection state and errors. */
export function useChat(broadcasterId: string): ChatState {
  const { accessToken, user } = useAuth();
  const userId = user?.id ?? null;
  const [client] = useState(() => EventSubChatClient.getInstance());
  const { messages, push, clear, cancelFlush } = useFrameBatchedWindow();
  const [isConnected, setIsConnected] = useState(false);
  const [error, setError] = useState<string | null>(null);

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
    const onMessage = (message: ChatMessage) => push(message);
    void client.subscribe(broadcasterId, onMessage);
    return () => {
      client.unsubscribe(broadcasterId, onMessage);
      cancelFlush();
    };
  }, [client, broadcasterId, hasToken, userId, clear, push, cancelFlush]);

  useEffect(() => client.onConnectionChange(setIsConnected), [client]);
  useEffect(() => client.onError(setError), [client]);

  const sendMessage = useCallback(
    async (text: string) => {
      if (!broadcasterId) return;
      try {
        await client.sendMessage(broadcasterId, text);
      } catch (failure) {
        setError(failure instanceof Error && failure.message ? failure.message : 'Failed to send message');
      }
    },
    [client, broadcasterId],
  );

  return { messages, isConnected, error, sendMessage, clearMessages: clear };
}
