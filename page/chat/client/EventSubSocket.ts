import { TWITCH_EVENTSUB_URL } from '../../shell/twitch/endpoints';
import type { ChatMessage, ChatModeration, ChatRaid } from './chatTypes';
import type { ChatSettings } from './chatSettings';
import type { EventSubFrame, Revocation } from './eventSubFrames';
import { RecentIds } from './RecentIds';
import { reconnectDelayMs } from './retryDelays';
import { TrackedSocket } from './trackedSocket';

/** Twitch closed the connection because of something the client did wrong: sending (4001) or ignoring pings (4002). */
const OUR_FAULT_CODES = new Set([4001, 4002]);
/**
 * Twitch closed a connection that is of no more use but nothing is broken: unused (4003), a handover's grace time
 * expired (4004), a bad reconnect URL (4007). A fresh connection to the endpoint goes at the schedule's first step.
 */
const CONNECT_FRESH_CODES = new Set([4003, 4004, 4007]);
/** Enough ids to recognise a redelivery for several seconds across nine busy channels. */
const RECENT_MESSAGE_IDS = 10_000;
/** How long the old socket of a handover may still deliver what was already on its way. */
const HANDOVER_DRAIN_MS = 2000;

type Welcome = Extract<EventSubFrame, { kind: 'welcome' }>;

/** What the socket tells its owner. */
export interface EventSubSocketEvents {
  /** A new connection's welcome: its session has no subscriptions yet. */
  sessionStarted(sessionId: string): void;
  /** The welcome of the connection Twitch moved the session to: every subscription came along. */
  sessionMoved(sessionId: string): void;
  /** The connection is gone with no handover to carry it: its subscriptions are gone too. */
  sessionLost(): void;
  connectionChanged(connected: boolean): void;
  chatMessage(message: ChatMessage): void;
  /** A moderation event; applying one twice changes nothing, so redeliveries need no check. */
  moderation(moderation: ChatModeration): void;
  /** A channel's chat modes changed. */
  chatSettings(broadcasterId: string, settings: ChatSettings): void;
  /** A channel raided another. */
  raid(raid: ChatRaid): void;
  /** Twitch revoked a subscription. */
  revoked(revocation: Revocation): void;
  /** Whether a lost connection is still wanted: checked when it is lost and again when the delay has passed. */
  wanted(): boolean;
  /** The reconnect delay has passed and the connection is still wanted. */
  reconnect(): void;
  /** A reconnect was armed for the given clock time, or none is armed any more. */
  reconnectChanged(at: number | null): void;
}

/** The one connection, whatever sockets it is made of at the moment. */
interface Connection {
  /** The socket in use, or being opened. */
  current: TrackedSocket;
  /** The session of the welcome on `current`; null until it has come. */
  sessionId: string | null;
  /** True when the welcome on `current` continues a session moved by a handover whose old socket closed first. */
  resumes: boolean;
  /** The socket opened for a "session_reconnect", until its welcome makes it the current one. */
  handover: TrackedSocket | null;
  /** The socket a handover replaced, read for messages still on their way until Twitch or the timer closes it. */
  draining: { socket: TrackedSocket; timer: ReturnType<typeof setTimeout> } | null;
}

/** A reconnect URL must not leave the endpoint's scheme (no downgrade from wss to ws). */
function isAllowedReconnectUrl(url: string): boolean {
  try {
    return new URL(url).protocol === new URL(TWITCH_EVENTSUB_URL).protocol;
  } catch {
    return false;
  }
}

/**
 * The EventSub WebSocket's lifecycle: connect, welcome, keepalive watchdog, the handover that Twitch asks for with
 * "session_reconnect", and the reconnect after a loss. It knows nothing of channels or subscriptions.
 */
export class EventSubSocket {
  private connection: Connection | null = null;
  private reconnectTimer: { handle: ReturnType<typeof setTimeout>; at: number } | null = null;
  /** Connections lost in a row since Twitch last took a subscription: the step of the reconnect schedule. */
  private failures = 0;
  private readonly onOnline = () => this.retryNow();
  private readonly recentMessageIds = new RecentIds(RECENT_MESSAGE_IDS);

  constructor(private readonly events: EventSubSocketEvents) {}

  get isConnected(): boolean {
    return this.connection?.sessionId != null;
  }

  get isConnecting(): boolean {
    return this.connection !== null && this.connection.sessionId === null;
  }

  /** When the armed reconnect goes, or null when none is armed. */
  get reconnectAt(): number | null {
    return this.reconnectTimer?.at ?? null;
  }

  /** The connection works (Twitch took a subscription on it): the next loss starts the schedule from its first step. */
  markHealthy(): void {
    this.failures = 0;
  }

  /** Reconnects at once instead of at the armed time (the user asked, or the browser is online again). */
  retryNow(): void {
    if (this.reconnectTimer === null) return;
    this.clearReconnect();
    if (this.events.wanted()) this.events.reconnect();
  }

  connect(): void {
    if (this.connection) return;
    this.clearReconnect();
    try {
      this.connection = {
        current: this.open(TWITCH_EVENTSUB_URL),
        sessionId: null,
        resumes: false,
        handover: null,
        draining: null,
      };
    } catch (error) {
      // Only a malformed endpoint makes the constructor throw; treat it as a failed opening.
      console.error('EventSub WebSocket error', error);
      if (this.events.wanted()) this.scheduleReconnect(null);
    }
  }

  /** Lets every socket go; the change is reported at once, as the released sockets' close events are not. */
  disconnect(): void {
    this.clearReconnect();
    const wasConnected = this.isConnected;
    this.releaseAll();
    if (wasConnected) this.events.connectionChanged(false);
  }

  private open(url: string): TrackedSocket {
    return new TrackedSocket(url, {
      frame: (socket, frame) => this.handleFrame(socket, frame),
      error: (socket) => this.handleError(socket),
      close: (socket, code) => this.handleClose(socket, code),
      silent: (socket) => this.handleSilence(socket),
    });
  }

  private handleFrame(socket: TrackedSocket, frame: EventSubFrame): void {
    const connection = this.connection;
    if (!connection) return;
    if (socket === connection.handover) {
      // Nothing but the welcome comes on the new socket before it takes over.
      if (frame.kind === 'welcome') this.completeHandover(connection, socket, frame);
      return;
    }
    if (socket === connection.draining?.socket) {
      if (frame.kind === 'chatMessage') this.deliver(frame.message);
      else if (frame.kind === 'moderation') this.events.moderation(frame.moderation);
      else if (frame.kind === 'chatSettings') this.events.chatSettings(frame.broadcasterId, frame.settings);
      else if (frame.kind === 'raid') this.events.raid(frame.raid);
      return;
    }
    if (socket !== connection.current) return;

    switch (frame.kind) {
      case 'welcome':
        this.handleWelcome(connection, frame);
        break;
      case 'chatMessage':
        this.deliver(frame.message);
        break;
      case 'moderation':
        this.events.moderation(frame.moderation);
        break;
      case 'chatSettings':
        this.events.chatSettings(frame.broadcasterId, frame.settings);
        break;
      case 'raid':
        this.events.raid(frame.raid);
        break;
      case 'reconnect':
        this.startHandover(connection, frame.reconnectUrl);
        break;
      case 'revocation':
        this.events.revoked(frame.revocation);
        break;
      case 'keepalive':
      case 'ignored':
        break;
    }
  }

  private handleWelcome(connection: Connection, frame: Welcome): void {
    connection.current.setKeepaliveTimeout(frame.keepaliveTimeoutSeconds);
    const wasConnected = connection.sessionId !== null;
    const resumes = connection.resumes;
    connection.sessionId = frame.sessionId;
    connection.resumes = false;
    if (!wasConnected) this.events.connectionChanged(true);
    // Only the first welcome of a new connection starts a session; a handover's, or a repeated one, continues it.
    if (resumes || wasConnected) this.events.sessionMoved(frame.sessionId);
    else this.events.sessionStarted(frame.sessionId);
  }

  private deliver(message: ChatMessage): void {
    // Twitch may deliver a notification more than once, and a handover may overlap two sockets.
    if (this.recentMessageIds.add(message.id)) this.events.chatMessage(message);
  }

  /**
   * Opens the socket that Twitch asked for while the current one keeps delivering; the switch happens at the new
   * socket's welcome, so no message falls between the two.
   */
  private startHandover(connection: Connection, reconnectUrl: string | null): void {
    if (!reconnectUrl || !isAllowedReconnectUrl(reconnectUrl)) return;
    connection.handover?.release();
    connection.handover = null;
    try {
      connection.handover = this.open(reconnectUrl);
    } catch (error) {
      // The current socket stays; when Twitch closes it the ordinary reconnect follows.
      console.error('EventSub WebSocket error', error);
    }
  }

  /** Twitch moved the session with its subscriptions, whatever id the new welcome gives it. */
  private completeHandover(connection: Connection, socket: TrackedSocket, frame: Welcome): void {
    const previous = connection.current;
    connection.handover = null;
    connection.current = socket;
    connection.sessionId = frame.sessionId;
    socket.setKeepaliveTimeout(frame.keepaliveTimeoutSeconds);
    this.drain(connection, previous);
    this.events.sessionMoved(frame.sessionId);
  }

  /**
   * Frames already on their way on the old socket would be lost if it were closed at once (a closing socket
   * delivers nothing more); Twitch closes it itself, the timer makes sure. Overlaps are caught by message id.
   */
  private drain(connection: Connection, socket: TrackedSocket): void {
    this.endDrain(connection);
    socket.stopWatching();
    connection.draining = { socket, timer: setTimeout(() => this.endDrain(connection), HANDOVER_DRAIN_MS) };
  }

  private endDrain(connection: Connection): void {
    if (!connection.draining) return;
    clearTimeout(connection.draining.timer);
    connection.draining.socket.release();
    connection.draining = null;
  }

  private handleError(socket: TrackedSocket): void {
    if (socket !== this.connection?.current) return;
    console.error('EventSub WebSocket error');
  }

  private handleClose(socket: TrackedSocket, code: number): void {
    const connection = this.connection;
    if (!connection) return;
    if (socket === connection.draining?.socket) {
      this.endDrain(connection);
    } else if (socket === connection.handover) {
      // The new socket failed before its welcome; the current one is still in use.
      socket.release();
      connection.handover = null;
    } else if (socket === connection.current) {
      this.loseCurrent(connection, code);
    }
  }

  private handleSilence(socket: TrackedSocket): void {
    const connection = this.connection;
    if (!connection) return;
    if (socket === connection.handover) {
      socket.release();
      connection.handover = null;
    } else if (socket === connection.current) {
      console.error('EventSub WebSocket silent past its keepalive timeout');
      this.loseCurrent(connection, null);
    }
  }

  /** The current socket is gone: a handover under way carries the session on, else the session is lost. */
  private loseCurrent(connection: Connection, code: number | null): void {
    connection.current.release();
    if (connection.handover) {
      // Twitch closed the old socket before the new one's welcome: carry on with the new one.
      connection.current = connection.handover;
      connection.handover = null;
      connection.sessionId = null;
      connection.resumes = true;
      this.events.connectionChanged(false);
      return;
    }
    console.warn('EventSub WebSocket closed', code);
    this.releaseAll();
    this.events.sessionLost();
    this.events.connectionChanged(false);
    if (this.events.wanted()) this.scheduleReconnect(code);
  }

  private releaseAll(): void {
    const connection = this.connection;
    if (!connection) return;
    this.connection = null;
    this.endDrain(connection);
    connection.handover?.release();
    connection.current.release();
  }

  /**
   * Arms the next connection by the close code (null for no close frame of Twitch's): a fresh connection at the
   * schedule's first step, else the next step (1 s doubling to 30 s). A code Twitch does not document counts as a
   * lost network.
   */
  private scheduleReconnect(code: number | null): void {
    this.clearReconnect();
    if (code !== null && OUR_FAULT_CODES.has(code)) {
      console.error('EventSub closed the connection for a fault of this client, close code', code);
    }
    const step = code !== null && CONNECT_FRESH_CODES.has(code) ? 0 : this.failures++;
    const delay = reconnectDelayMs(step);
    const at = Date.now() + delay;
    this.reconnectTimer = {
      at,
      handle: setTimeout(() => {
        this.clearReconnect();
        if (this.events.wanted()) this.events.reconnect();
      }, delay),
    };
    window.addEventListener('online', this.onOnline);
    this.events.reconnectChanged(at);
  }

  private clearReconnect(): void {
    if (this.reconnectTimer === null) return;
    clearTimeout(this.reconnectTimer.handle);
    this.reconnectTimer = null;
    window.removeEventListener('online', this.onOnline);
    this.events.reconnectChanged(null);
  }
}
