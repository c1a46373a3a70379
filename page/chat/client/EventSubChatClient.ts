import { TWITCH_EVENTSUB_URL } from '../../shell/twitch/endpoints';
import { TwitchRequestError, helixJson, helixRequest } from '../../shell/twitch/helix';
import type { ChatMessage, ChatMessageListener, ConnectionListener, ErrorListener } from './chatTypes';
import { type EventSubFrame, parseEventSubFrame } from './eventSubFrames';
import { RecentIds } from './RecentIds';

const RECONNECT_DELAY_MS = 3000;
/** Until a welcome names its own, Twitch's usual keepalive timeout (also bounds a hanging handshake). */
const DEFAULT_KEEPALIVE_TIMEOUT_SECONDS = 10;
/** Slack beyond the keepalive timeout for a frame that is merely late, e.g. behind a busy main thread. */
const SILENCE_MARGIN_MS = 5000;
/** Enough ids to recognise a redelivery for several seconds across nine busy channels. */
const RECENT_MESSAGE_IDS = 10_000;
/** How long the old socket of a handover may still deliver what was already on its way. */
const HANDOVER_DRAIN_MS = 2000;

/** Entry for a channel whose subscription Twitch already had: its id is unknown. */
export const EXISTING_SUBSCRIPTION = 'existing';

const CONNECTION_ERROR = 'Chat connection error';
const SUBSCRIBE_FAILED = 'Failed to subscribe to chat';
const SEND_FAILED = 'Failed to send message';

type Timer = ReturnType<typeof setTimeout>;

interface SubscriptionReply {
  data?: { id?: unknown }[];
}

/** Twitch's `message` of a JSON refusal body; throws when the body is not JSON. */
function refusalMessage(error: TwitchRequestError): { body: unknown; message: string } {
  const body: unknown = JSON.parse(error.body);
  const message =
    body !== null && typeof body === 'object' && typeof (body as { message?: unknown }).message === 'string'
      ? (body as { message: string }).message
      : '';
  return { body, message };
}

/**
 * The page's one EventSub connection for chat: a single WebSocket subscribed to `channel.chat.message` for every
 * channel some panel listens to, plus sending the user's messages through Helix.
 *
 * Every socket's handlers check that the socket is still the current one (or the one being handed over to), so
 * the late events of a socket that was let go never touch a newer connection.
 */
export class EventSubChatClient {
  private static instance: EventSubChatClient | undefined;

  /** The page's client; pages use this, tests may construct their own. */
  static getInstance(): EventSubChatClient {
    EventSubChatClient.instance ??= new EventSubChatClient();
    return EventSubChatClient.instance;
  }

  private ws: WebSocket | null = null;
  private sessionId: string | null = null;
  private accessToken: string | null = null;
  private userId: string | null = null;
  private subscriptions = new Map<string, string>();
  private listeners = new Map<string, Set<ChatMessageListener>>();
  private connectionListeners = new Set<ConnectionListener>();
  private errorListeners = new Set<ErrorListener>();
  private isConnected = false;
  private isConnecting = false;
  private reconnectTimeout: Timer | null = null;
  private pendingSubscriptions = new Set<string>();

  /** The socket opened for a "session_reconnect", until its welcome makes it the current one. */
  private handoverWs: WebSocket | null = null;
  /** The socket a handover replaced, read for messages still on their way until Twitch or a timer closes it. */
  private drainingWs: WebSocket | null = null;
  private drainTimeout: Timer | null = null;
  /** Channels whose creation request is under way on the current session. */
  private creating = new Set<string>();
  /** Per open socket: the silence after which it counts as dead, and the armed timer. */
  private silenceWatch = new Map<WebSocket, { limitMs: number; timer: Timer }>();
  private recentMessageIds = new RecentIds(RECENT_MESSAGE_IDS);

  setCredentials(accessToken: string, userId: string): void {
    if (accessToken === this.accessToken && userId === this.userId) return;
    // A renewed token of the same user only authorises the next requests: the socket's subscriptions stay valid,
    // and reconnecting would lose the messages on their way, the user's own among them.
    if (userId !== this.userId) this.disconnect();
    this.accessToken = accessToken;
    this.userId = userId;
  }

  async subscribe(broadcasterId: string, callback: ChatMessageListener): Promise<void> {
    let channelListeners = this.listeners.get(broadcasterId);
    if (!channelListeners) {
      channelListeners = new Set();
      this.listeners.set(broadcasterId, channelListeners);
    }
    channelListeners.add(callback);

    if (!this.isConnected && !this.isConnecting) this.connect();

    if (this.isConnected && this.sessionId && !this.subscriptions.has(broadcasterId)) {
      await this.createSubscription(broadcasterId);
    } else if (!this.isConnected) {
      this.pendingSubscriptions.add(broadcasterId);
    }
  }

  unsubscribe(broadcasterId: string, callback: ChatMessageListener): void {
    const channelListeners = this.listeners.get(broadcasterId);
    if (channelListeners) {
      channelListeners.delete(callback);
      if (channelListeners.size === 0) {
        this.listeners.delete(broadcasterId);
        // Nobody is left to read it: do not subscribe it at the next welcome either.
        this.pendingSubscriptions.delete(broadcasterId);
        void this.deleteSubscription(broadcasterId);
      }
    }
    if (this.listeners.size === 0) this.disconnect();
  }

  onConnectionChange(callback: ConnectionListener): () => void {
    this.connectionListeners.add(callback);
    callback(this.isConnected);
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

    let response: Response;
    try {
      response = await helixRequest('/helix/chat/messages', accessToken, {
        method: 'POST',
        json: { broadcaster_id: broadcasterId, sender_id: userId, message },
      });
    } catch (error) {
      if (!(error instanceof TwitchRequestError)) throw error;
      throw new Error(refusalMessage(error).message || SEND_FAILED);
    }

    // Twitch answers 200 with `is_sent: false` when it drops a message (AutoMod, slow mode, bans): that is a
    // failure the user must see, not a success.
    const reply: unknown = await response.json().catch(() => null);
    const result = (reply as { data?: { is_sent?: unknown; drop_reason?: { message?: unknown } | null }[] } | null)
      ?.data?.[0];
    if (result && result.is_sent === false) {
      const reason = result.drop_reason?.message;
      throw new Error(typeof reason === 'string' && reason ? reason : SEND_FAILED);
    }
  }

  connect(): void {
    if (this.isConnected || this.isConnecting || !this.accessToken) return;
    this.isConnecting = true;
    this.clearReconnectTimeout();
    try {
      this.ws = this.openSocket(TWITCH_EVENTSUB_URL);
    } catch (error) {
      // Only a malformed endpoint makes the constructor throw; treat it as a failed opening.
      console.error('EventSub WebSocket error', error);
      this.isConnecting = false;
      this.notifyErrorListeners(CONNECTION_ERROR);
      if (this.listeners.size > 0) this.scheduleReconnect();
    }
  }

  disconnect(): void {
    this.clearReconnectTimeout();
    const wasConnected = this.isConnected;
    this.endDrain();
    this.letGo(this.handoverWs);
    this.handoverWs = null;
    this.letGo(this.ws);
    this.ws = null;
    this.sessionId = null;
    this.isConnected = false;
    this.isConnecting = false;
    this.subscriptions.clear();
    this.creating.clear();
    // The let-go socket's own close event is ignored, so the change is reported here, at once.
    if (wasConnected) this.notifyConnectionListeners(false);
  }

  private openSocket(url: string): WebSocket {
    const socket = new WebSocket(url);
    socket.addEventListener('open', () => {
      if (this.isTracked(socket)) console.log('EventSub WebSocket connected');
    });
    socket.addEventListener('message', (event: MessageEvent) => this.handleMessage(socket, event.data));
    socket.addEventListener('error', () => this.handleSocketError(socket));
    socket.addEventListener('close', () => this.handleSocketClose(socket));
    this.watchSilence(socket, DEFAULT_KEEPALIVE_TIMEOUT_SECONDS * 1000);
    return socket;
  }

  private isTracked(socket: WebSocket): boolean {
    return socket === this.ws || socket === this.handoverWs || socket === this.drainingWs;
  }

  /** Closes a socket the client no longer wants; its later events find it untracked and do nothing. */
  private letGo(socket: WebSocket | null): void {
    if (!socket) return;
    this.stopSilenceWatch(socket);
    socket.close();
  }

  private handleMessage(socket: WebSocket, data: unknown): void {
    if (!this.isTracked(socket)) return;
    this.feedSilenceWatch(socket);
    const frame = parseEventSubFrame(data);
    if (!frame) return;

    if (socket === this.handoverWs) {
      // Nothing but the welcome comes on the new socket before it takes over.
      if (frame.kind === 'welcome') this.completeHandover(socket, frame);
      return;
    }
    if (socket === this.drainingWs) {
      if (frame.kind === 'chatMessage') this.handleChatMessage(frame.message);
      return;
    }

    switch (frame.kind) {
      case 'welcome':
        this.handleWelcome(socket, frame);
        break;
      case 'chatMessage':
        this.handleChatMessage(frame.message);
        break;
      case 'reconnect':
        console.log('EventSub requesting reconnect');
        this.startHandover(frame.reconnectUrl);
        break;
      case 'revocation':
        // The entry stays, so the channel is not subscribed again on this session.
        console.log('EventSub subscription revoked:', frame.subscriptionId);
        break;
      case 'keepalive':
      case 'ignored':
        break;
    }
  }

  private handleWelcome(socket: WebSocket, frame: Extract<EventSubFrame, { kind: 'welcome' }>): void {
    this.applyKeepaliveTimeout(socket, frame);
    this.sessionId = frame.sessionId;
    const wasConnected = this.isConnected;
    this.isConnected = true;
    this.isConnecting = false;
    if (!wasConnected) this.notifyConnectionListeners(true);
    this.subscribePending();
  }

  private subscribePending(): void {
    const pending = [...this.pendingSubscriptions];
    this.pendingSubscriptions.clear();
    for (const broadcasterId of pending) void this.createSubscription(broadcasterId);
  }

  private handleChatMessage(message: ChatMessage): void {
    // Twitch may deliver a notification more than once, and a handover may overlap two sockets.
    if (!this.recentMessageIds.add(message.id)) return;
    this.notifyMessageListeners(message.broadcasterId, message);
  }

  /**
   * Opens the socket that Twitch asked for while the current one keeps delivering; the switch happens at the new
   * socket's welcome, so no message falls between the two.
   */
  private startHandover(reconnectUrl: string | null): void {
    if (!reconnectUrl || !this.isAllowedReconnectUrl(reconnectUrl)) return;
    this.letGo(this.handoverWs);
    try {
      this.handoverWs = this.openSocket(reconnectUrl);
    } catch (error) {
      // The current socket stays; when Twitch closes it the ordinary reconnect follows.
      console.error('EventSub WebSocket error', error);
      this.handoverWs = null;
    }
  }

  /** A reconnect URL must not leave the endpoint's scheme (no downgrade from wss to ws). */
  private isAllowedReconnectUrl(url: string): boolean {
    try {
      return new URL(url).protocol === new URL(TWITCH_EVENTSUB_URL).protocol;
    } catch {
      return false;
    }
  }

  private completeHandover(socket: WebSocket, frame: Extract<EventSubFrame, { kind: 'welcome' }>): void {
    const previous = this.ws;
    this.handoverWs = null;
    this.ws = socket;
    this.applyKeepaliveTimeout(socket, frame);
    if (frame.sessionId !== this.sessionId) {
      // Subscriptions carry over only within one session; a new session needs them made again.
      this.subscriptions.clear();
      this.creating.clear();
      for (const broadcasterId of this.listeners.keys()) this.pendingSubscriptions.add(broadcasterId);
    }
    this.sessionId = frame.sessionId;
    if (previous) this.drain(previous);
    this.subscribePending();
  }

  /**
   * Frames already on their way on the old socket would be lost if it were closed at once (a closing socket
   * delivers nothing more); Twitch closes it itself, the timer makes sure. Overlaps are caught by message id.
   */
  private drain(socket: WebSocket): void {
    this.endDrain();
    this.stopSilenceWatch(socket);
    this.drainingWs = socket;
    this.drainTimeout = setTimeout(() => this.endDrain(), HANDOVER_DRAIN_MS);
  }

  private endDrain(): void {
    if (this.drainTimeout !== null) clearTimeout(this.drainTimeout);
    this.drainTimeout = null;
    const socket = this.drainingWs;
    this.drainingWs = null;
    socket?.close();
  }

  private handleSocketError(socket: WebSocket): void {
    if (socket !== this.ws) return;
    console.error('EventSub WebSocket error');
    this.notifyErrorListeners(CONNECTION_ERROR);
  }

  private handleSocketClose(socket: WebSocket): void {
    if (socket === this.drainingWs) {
      this.endDrain();
      return;
    }
    if (socket === this.handoverWs) {
      // The new socket failed before its welcome; the current one is still in use.
      this.stopSilenceWatch(socket);
      this.handoverWs = null;
      return;
    }
    if (socket !== this.ws) return;
    this.loseCurrentSocket();
  }

  /** A socket that stays silent past its keepalive timeout is dead, however open it looks. */
  private handleSilence(socket: WebSocket): void {
    if (socket === this.handoverWs) {
      this.letGo(socket);
      this.handoverWs = null;
      return;
    }
    if (socket !== this.ws) return;
    console.error('EventSub WebSocket silent past its keepalive timeout');
    this.notifyErrorListeners(CONNECTION_ERROR);
    this.loseCurrentSocket();
    socket.close();
  }

  /** The close path of the current socket: forget the session, queue every listened channel, reconnect. */
  private loseCurrentSocket(): void {
    console.log('EventSub WebSocket closed');
    if (this.ws) this.stopSilenceWatch(this.ws);
    this.ws = null;
    this.isConnected = false;
    this.isConnecting = false;
    this.sessionId = null;
    this.subscriptions.clear();
    this.creating.clear();
    for (const broadcasterId of this.listeners.keys()) this.pendingSubscriptions.add(broadcasterId);
    this.notifyConnectionListeners(false);

    if (this.handoverWs) {
      // Twitch closed the old socket before the new one's welcome: carry on with the new one.
      this.ws = this.handoverWs;
      this.handoverWs = null;
      this.isConnecting = true;
      return;
    }
    if (this.listeners.size > 0) this.scheduleReconnect();
  }

  private applyKeepaliveTimeout(socket: WebSocket, frame: Extract<EventSubFrame, { kind: 'welcome' }>): void {
    this.watchSilence(socket, (frame.keepaliveTimeoutSeconds ?? DEFAULT_KEEPALIVE_TIMEOUT_SECONDS) * 1000);
  }

  private watchSilence(socket: WebSocket, limitMs: number): void {
    this.stopSilenceWatch(socket);
    const timer = setTimeout(() => this.handleSilence(socket), limitMs + SILENCE_MARGIN_MS);
    this.silenceWatch.set(socket, { limitMs, timer });
  }

  private feedSilenceWatch(socket: WebSocket): void {
    const watch = this.silenceWatch.get(socket);
    if (watch) this.watchSilence(socket, watch.limitMs);
  }

  private stopSilenceWatch(socket: WebSocket): void {
    const watch = this.silenceWatch.get(socket);
    if (watch) clearTimeout(watch.timer);
    this.silenceWatch.delete(socket);
  }

  private scheduleReconnect(): void {
    this.clearReconnectTimeout();
    this.reconnectTimeout = setTimeout(() => {
      this.reconnectTimeout = null;
      if (this.listeners.size > 0) this.connect();
    }, RECONNECT_DELAY_MS);
  }

  private clearReconnectTimeout(): void {
    if (this.reconnectTimeout === null) return;
    clearTimeout(this.reconnectTimeout);
    this.reconnectTimeout = null;
  }

  private async createSubscription(broadcasterId: string): Promise<void> {
    const { accessToken, userId, sessionId } = this;
    if (!accessToken || !userId || !sessionId || this.subscriptions.has(broadcasterId)) return;
    // One request per channel and session: a second one would only be refused as "already exists".
    if (this.creating.has(broadcasterId)) return;
    this.creating.add(broadcasterId);
    // A reply that comes after the session ended belongs to a subscription that ended with it.
    const isCurrent = () => this.sessionId === sessionId;

    try {
      const reply = await helixJson<SubscriptionReply>('/helix/eventsub/subscriptions', accessToken, {
        method: 'POST',
        json: {
          type: 'channel.chat.message',
          version: '1',
          condition: { broadcaster_user_id: broadcasterId, user_id: userId },
          transport: { method: 'websocket', session_id: sessionId },
        },
      });
      const id = reply?.data?.[0]?.id;
      if (typeof id !== 'string' || id === '') throw new Error('Subscription reply lacks data[0].id');
      if (!isCurrent()) return;
      this.storeSubscription(broadcasterId, id);
    } catch (error) {
      if (!isCurrent()) return;
      this.reportSubscriptionFailure(broadcasterId, error);
    } finally {
      if (isCurrent()) this.creating.delete(broadcasterId);
    }
  }

  private storeSubscription(broadcasterId: string, entry: string): void {
    this.subscriptions.set(broadcasterId, entry);
    this.notifyErrorListeners(null);
    // Its last listener left while the request was under way.
    if (!this.listeners.has(broadcasterId)) void this.deleteSubscription(broadcasterId);
  }

  private reportSubscriptionFailure(broadcasterId: string, error: unknown): void {
    if (error instanceof TwitchRequestError) {
      let refusal: { body: unknown; message: string };
      try {
        refusal = refusalMessage(error);
      } catch (parseError) {
        console.error('Failed to create subscription:', parseError);
        this.notifyErrorListeners(SUBSCRIBE_FAILED);
        return;
      }
      if (refusal.message.includes('already exists')) {
        console.log('Subscription already exists for', broadcasterId);
        this.storeSubscription(broadcasterId, EXISTING_SUBSCRIPTION);
        return;
      }
      console.error('Failed to create subscription:', refusal.body);
      this.notifyErrorListeners(refusal.message || SUBSCRIBE_FAILED);
      return;
    }
    console.error('Failed to create subscription:', error);
    this.notifyErrorListeners(SUBSCRIBE_FAILED);
  }

  private async deleteSubscription(broadcasterId: string): Promise<void> {
    const entry = this.subscriptions.get(broadcasterId);
    const { accessToken } = this;
    if (entry === undefined || !accessToken) return;
    this.subscriptions.delete(broadcasterId);
    // The marker is not an id Twitch would know; that subscription ends with the session.
    if (entry === EXISTING_SUBSCRIPTION) return;
    try {
      await helixRequest('/helix/eventsub/subscriptions', accessToken, { method: 'DELETE', query: { id: entry } });
    } catch (error) {
      console.error('Failed to delete subscription:', error);
    }
  }

  private notifyMessageListeners(broadcasterId: string, message: ChatMessage): void {
    const channelListeners = this.listeners.get(broadcasterId);
    if (!channelListeners) return;
    for (const listener of channelListeners) listener(message);
  }

  private notifyConnectionListeners(connected: boolean): void {
    for (const listener of this.connectionListeners) listener(connected);
  }

  private notifyErrorListeners(error: string | null): void {
    for (const listener of this.errorListeners) listener(error);
  }
}
