import type {
  ChannelStateListener,
  ChatChannelState,
  ChatMessage,
  ChatMessageListener,
  ChatModeration,
  ChatModerationListener,
  ChatRaid,
  ChatRaidListener,
  ConnectionListener,
} from './chatTypes';
import { ChatSettingsBook, type ChatSettingsListener } from './ChatSettingsBook';
import type { Revocation } from './eventSubFrames';
import { EventSubSocket } from './EventSubSocket';
import { sendChatMessage } from './sendChatMessage';
import { SubscriptionBook } from './SubscriptionBook';

export const RECONNECTED_NOTICE = 'Reconnected; messages sent meanwhile are not shown';
/** Revocations that end the user's authorisation itself: no subscription can be made again with this sign-in. */
const SESSION_ENDING_REVOCATIONS = new Set(['authorization_revoked', 'user_removed']);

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
  /** Per channel, its panels' state listeners, each with the state it was last told (as JSON, to compare). */
  private readonly stateListeners = new Map<string, Map<ChannelStateListener, string>>();
  private readonly sessionEndListeners = new Set<() => void>();
  /** Per channel, who follows its raids (its tile); they come with its chat's subscriptions. */
  private readonly raidListeners = new Map<string, Set<ChatRaidListener>>();
  /** Which channel has the sound: its chat is subscribed first after a reconnect. */
  private activeChannel: string | null = null;
  /** A session was lost without a handover since the last welcome: Twitch does not replay what was missed. */
  private lostSession = false;
  /** The session-ending revocation was passed on for these credentials: Twitch sends one per subscription. */
  private sessionRevoked = false;

  private readonly book = new SubscriptionBook({
    credentials: () => ({ accessToken: this.accessToken, userId: this.userId }),
    isListened: (broadcasterId) => this.listeners.has(broadcasterId),
    priority: () => this.activeChannel,
    statusChanged: (broadcasterId) => this.publishState(broadcasterId),
    notice: (broadcasterId, text) => this.notifyNotice(broadcasterId, text),
    accepted: () => this.socket.markHealthy(),
  });

  private readonly settings = new ChatSettingsBook(() => this.accessToken);

  private readonly socket = new EventSubSocket({
    sessionStarted: (sessionId) => this.sessionStarted(sessionId),
    sessionMoved: (sessionId) => this.book.moveSession(sessionId),
    sessionLost: () => {
      this.lostSession = true;
      this.book.endSession(this.listeners.keys());
    },
    connectionChanged: (connected) => this.notifyConnectionListeners(connected),
    chatMessage: (message) => this.notifyMessageListeners(message.broadcasterId, message),
    moderation: (moderation) => this.notifyModerationListeners(moderation),
    chatSettings: (broadcasterId, settings) => this.settings.update(broadcasterId, settings),
    raid: (raid) => this.notifyRaidListeners(raid),
    revoked: (revocation) => this.revoked(revocation),
    wanted: () => this.listeners.size > 0,
    reconnect: () => this.connect(),
    reconnectChanged: () => this.publishStates(),
  });

  setCredentials(accessToken: string, userId: string): void {
    if (accessToken === this.accessToken && userId === this.userId) return;
    // A renewed token of the same user only authorises the next requests: the socket's subscriptions stay valid,
    // and reconnecting would lose the messages on their way, the user's own among them.
    if (userId !== this.userId) this.disconnect();
    this.sessionRevoked = false;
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

  /** Hears the channel's raids while its chat is subscribed, until the returned call. */
  onRaid(broadcasterId: string, listener: ChatRaidListener): () => void {
    const channelListeners = this.raidListeners.get(broadcasterId) ?? new Set();
    this.raidListeners.set(broadcasterId, channelListeners.add(listener));
    return () => {
      channelListeners.delete(listener);
      if (channelListeners.size === 0 && this.raidListeners.get(broadcasterId) === channelListeners) {
        this.raidListeners.delete(broadcasterId);
      }
    };
  }

  /** Hears the channel's chat state (at once, and at every change) and its notices, until the returned call. */
  onChannelState(broadcasterId: string, listener: ChannelStateListener): () => void {
    let channelListeners = this.stateListeners.get(broadcasterId);
    if (!channelListeners) {
      channelListeners = new Map();
      this.stateListeners.set(broadcasterId, channelListeners);
    }
    const state = this.channelState(broadcasterId);
    channelListeners.set(listener, JSON.stringify(state));
    listener.state(state);
    return () => {
      channelListeners.delete(listener);
      if (channelListeners.size === 0 && this.stateListeners.get(broadcasterId) === channelListeners) {
        this.stateListeners.delete(broadcasterId);
      }
    };
  }

  /** Hears the channel's chat modes: read from Twitch when its first panel opens, then at every change. */
  onChatSettings(broadcasterId: string, listener: ChatSettingsListener): () => void {
    return this.settings.listen(broadcasterId, listener);
  }

  /** Told when Twitch revoked the user's authorisation: the session must end and the user sign in again. */
  onSessionRevoked(callback: () => void): () => void {
    this.sessionEndListeners.add(callback);
    return () => {
      this.sessionEndListeners.delete(callback);
    };
  }

  /** The channel whose tile has the sound, or null. */
  setActiveChannel(broadcasterId: string | null): void {
    this.activeChannel = broadcasterId;
  }

  /** Reconnects at once when a reconnect is waiting. */
  retryNow(): void {
    this.socket.retryNow();
  }

  /** Posts a chat message, a reply when `replyParentId` is given; fails with an error whose message is the text to show the user. */
  async sendMessage(broadcasterId: string, text: string, replyParentId?: string): Promise<void> {
    const message = text.trim();
    const { accessToken, userId } = this;
    if (!accessToken || !userId || !message) return;
    await sendChatMessage(accessToken, userId, broadcasterId, message, replyParentId);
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

  private notifyRaidListeners(raid: ChatRaid): void {
    for (const listener of this.raidListeners.get(raid.fromBroadcasterId) ?? []) listener(raid);
  }

  private notifyConnectionListeners(connected: boolean): void {
    for (const listener of this.connectionListeners) listener(connected);
    this.publishStates();
  }

  private sessionStarted(sessionId: string): void {
    this.book.startSession(sessionId);
    if (!this.lostSession) return;
    this.lostSession = false;
    this.settings.refetchAll();
    for (const broadcasterId of this.stateListeners.keys()) this.notifyNotice(broadcasterId, RECONNECTED_NOTICE);
  }

  private revoked(revocation: Revocation): void {
    if (revocation.status !== null && SESSION_ENDING_REVOCATIONS.has(revocation.status)) {
      console.error('EventSub subscription revoked:', revocation.subscriptionId, revocation.status);
      if (this.sessionRevoked) return;
      this.sessionRevoked = true;
      for (const listener of this.sessionEndListeners) listener();
      return;
    }
    this.book.revoke(revocation);
  }

  private channelState(broadcasterId: string): ChatChannelState {
    if (!this.socket.isConnected) {
      const retryAt = this.socket.reconnectAt;
      return retryAt === null ? { kind: 'connecting' } : { kind: 'reconnecting', retryAt };
    }
    const status = this.book.status(broadcasterId);
    return status === null || status.kind === 'creating' ? { kind: 'connecting' } : status;
  }

  /** Tells the channel's panels its state when it differs from what they were told last. */
  private publishState(broadcasterId: string): void {
    const channelListeners = this.stateListeners.get(broadcasterId);
    if (!channelListeners) return;
    const state = this.channelState(broadcasterId);
    const told = JSON.stringify(state);
    for (const [listener, last] of channelListeners) {
      if (last === told) continue;
      channelListeners.set(listener, told);
      listener.state(state);
    }
  }

  private publishStates(): void {
    for (const broadcasterId of this.stateListeners.keys()) this.publishState(broadcasterId);
  }

  private notifyNotice(broadcasterId: string, text: string): void {
    for (const listener of this.stateListeners.get(broadcasterId)?.keys() ?? []) listener.notice(text);
  }
}
