import type {
  ChatMessage,
  ChatMessageListener,
  ChatModeration,
  ChatModerationListener,
  ConnectionListener,
  ErrorListener,
} from './chatTypes';
import { EventSubSocket } from './EventSubSocket';
import { sendChatMessage } from './sendChatMessage';
import { SubscriptionBook } from './SubscriptionBook';

const CONNECTION_ERROR = 'Chat connection error';

/**
 * The page's one EventSub connection for chat: a single WebSocket subscribed to each listened channel's messages
 * and its moderators' deletions and clears, plus sending the user's messages through Helix. It composes the socket's
 * lifecycle, the book of subscriptions and sending, and fans what comes in out to the listeners.
 */
export class EventSubChatClient {
  private static instance: EventSubChatClient | undefined;

  /** The page's client; pages use this, tests may construct their own. */
  static getInstance(): EventSubChatClient {
    EventSubChatClient.instance ??= new EventSubChatClient();
    return EventSubChatClient.instance;
  }

  private accessToken: string | null = null;
  private userId: string | null = null;
  /** Per channel, each message callback with the moderation callback given along with it. */
  private readonly listeners = new Map<string, Map<ChatMessageListener, ChatModerationListener | undefined>>();
  private readonly connectionListeners = new Set<ConnectionListener>();
  private readonly errorListeners = new Set<ErrorListener>();

  private readonly book = new SubscriptionBook({
    credentials: () => ({ accessToken: this.accessToken, userId: this.userId }),
    isListened: (broadcasterId) => this.listeners.has(broadcasterId),
    reportError: (error) => this.notifyErrorListeners(error),
  });

  private readonly socket = new EventSubSocket({
    sessionStarted: (sessionId) => this.book.startSession(sessionId),
    sessionMoved: (sessionId) => this.book.moveSession(sessionId),
    sessionLost: () => this.book.endSession(this.listeners.keys()),
    connectionChanged: (connected) => this.notifyConnectionListeners(connected),
    connectionError: () => this.notifyErrorListeners(CONNECTION_ERROR),
    chatMessage: (message) => this.notifyMessageListeners(message.broadcasterId, message),
    moderation: (moderation) => this.notifyModerationListeners(moderation),
    wanted: () => this.listeners.size > 0,
    reconnect: () => this.connect(),
  });

  setCredentials(accessToken: string, userId: string): void {
    if (accessToken === this.accessToken && userId === this.userId) return;
    // A renewed token of the same user only authorises the next requests: the socket's subscriptions stay valid,
    // and reconnecting would lose the messages on their way, the user's own among them.
    if (userId !== this.userId) this.disconnect();
    this.accessToken = accessToken;
    this.userId = userId;
  }

  /** `onModeration` hears the channel's deletions and clears; it is released with `callback`. */
  async subscribe(broadcasterId: string, callback: ChatMessageListener, onModeration?: ChatModerationListener): Promise<void> {
    let channelListeners = this.listeners.get(broadcasterId);
    if (!channelListeners) {
      channelListeners = new Map();
      this.listeners.set(broadcasterId, channelListeners);
    }
    channelListeners.set(callback, onModeration);

    if (!this.socket.isConnected && !this.socket.isConnecting) this.connect();

    if (this.socket.isConnected && this.book.sessionId && !this.book.has(broadcasterId)) {
      await this.book.create(broadcasterId);
    } else if (!this.socket.isConnected) {
      this.book.queue(broadcasterId);
    }
  }

  unsubscribe(broadcasterId: string, callback: ChatMessageListener): void {
    const channelListeners = this.listeners.get(broadcasterId);
    if (channelListeners) {
      channelListeners.delete(callback);
      if (channelListeners.size === 0) {
        this.listeners.delete(broadcasterId);
        // Nobody is left to read it: do not subscribe it at the next welcome either.
        this.book.unqueue(broadcasterId);
        void this.book.remove(broadcasterId);
      }
    }
    if (this.listeners.size === 0) this.disconnect();
  }

  onConnectionChange(callback: ConnectionListener): () => void {
    this.connectionListeners.add(callback);
    callback(this.socket.isConnected);
    return () => {
      this.connectionListeners.delete(callback);
    };
  }

  onError(callback: ErrorListener): () => void {
    this.errorListeners.add(callback);
    return () => {
      this.errorListeners.delete(callback);
    };
  }

  /** Posts a chat message; fails with an error whose message is the text to show the user. */
  async sendMessage(broadcasterId: string, text: string): Promise<void> {
    const message = text.trim();
    const { accessToken, userId } = this;
    if (!accessToken || !userId || !message) return;
    await sendChatMessage(accessToken, userId, broadcasterId, message);
  }

  connect(): void {
    if (!this.accessToken) return;
    this.socket.connect();
  }

  disconnect(): void {
    this.book.forget();
    this.socket.disconnect();
  }

  private notifyMessageListeners(broadcasterId: string, message: ChatMessage): void {
    const channelListeners = this.listeners.get(broadcasterId);
    if (!channelListeners) return;
    for (const listener of channelListeners.keys()) listener(message);
  }

  private notifyModerationListeners(moderation: ChatModeration): void {
    const channelListeners = this.listeners.get(moderation.broadcasterId);
    if (!channelListeners) return;
    for (const listener of channelListeners.values()) listener?.(moderation);
  }

  private notifyConnectionListeners(connected: boolean): void {
    for (const listener of this.connectionListeners) listener(connected);
  }

  private notifyErrorListeners(error: string | null): void {
    for (const listener of this.errorListeners) listener(error);
  }
}
