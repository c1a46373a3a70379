import { WebSocket, WebSocketServer } from 'ws';
import { controlError, helixError } from './http-io.mjs';
import { keepaliveMessage, notificationMessage, reconnectMessage, revocationMessage, welcomeMessage } from './eventsub-messages.mjs';
import { CHAT_SUBSCRIPTION_TYPES } from './moderation-events.mjs';
import { RAID_TYPE, hearsRaid, raidCondition } from './raids.mjs';
import { paginate } from './pagination.mjs';
import { nowIso, randomId, randomSessionId, randomToken } from './random-ids.mjs';

/** EventSub's close codes and their reasons. */
export const CLOSE_REASONS = {
  1000: 'Normal closure',
  4000: 'Internal server error',
  4001: 'Client sent inbound traffic',
  4002: 'Client failed ping-pong',
  4003: 'Connection unused',
  4004: 'Reconnect grace time expired',
  4005: 'Network timeout',
  4006: 'Network error',
  4007: 'Invalid reconnect',
};

/** Get EventSub Subscriptions takes one of these filters at a time. */
const LIST_FILTERS = ['status', 'type', 'user_id', 'subscription_id'];
const LIST_PAGE_SIZE = 100;

/**
 * Twitch's limits on WebSocket subscriptions made with a user token: the cost budget of a client and user (chat
 * subscriptions cost 0, so it is only reported), the
 * enabled subscriptions of one connection, the connections with enabled subscriptions per user, the copies of
 * one type and condition, and the chat joins (creates of `channel.chat.message`) per user in a sliding window.
 */
export const EVENTSUB_LIMITS = Object.freeze({
  maxTotalCost: 10,
  perConnection: 300,
  connectionsPerUser: 3,
  sameTypeAndCondition: 3,
  chatJoins: 20,
  chatJoinWindowMs: 10_000,
});

const REVOCATION_STATUSES = ['authorization_revoked', 'user_removed', 'moderator_removed', 'version_removed', 'chat_user_banned'];

const publicSubscription = (sub) => ({
  id: sub.id,
  status: sub.status,
  type: sub.type,
  version: sub.version,
  condition: sub.condition,
  transport: { method: 'websocket', session_id: sub.sessionId },
  created_at: sub.created_at,
  cost: sub.cost,
});

/**
 * The EventSub WebSocket service: sessions with welcome, keepalives, notifications, reconnect
 * and revocation, plus the subscription endpoints of Helix that bind subscriptions to sessions.
 * A session lives as long as its socket, or moves to a new socket through its reconnect URL.
 */
export class EventSubService {
  #wss = new WebSocketServer({ noServer: true, clientTracking: false });
  /** @type {Map<number, {id: number, ws: WebSocket, sessionId: string | null, openedAt: string, closed: object | null, keepaliveTimer: NodeJS.Timeout | null}>} */
  #sockets = new Map();
  /** @type {Map<string, {id: string, socketId: number, connectedAt: string, status: string, keepaliveTimeoutSeconds: number, reconnectToken: string | null, graceTimer: NodeJS.Timeout | null, welcomeTimer: NodeJS.Timeout | null}>} */
  #sessions = new Map();
  /** @type {Map<string, object>} */
  #subscriptions = new Map();
  #nextSocketId = 1;
  /** @type {Map<string, number>} bans and timeouts by `broadcaster:user`, each with when it ends (Infinity: a ban) */
  #bans = new Map();
  /** @type {Map<string, number[]>} when each user's recent chat joins were granted, oldest first */
  #joins = new Map();

  /**
   * @param {{config: () => object, timers: import('./timers.mjs').TimerSet, wsUrl: () => string,
   *   clock: import('./clock.mjs').ServiceClock}} deps
   */
  constructor({ config, timers, wsUrl, clock }) {
    this.config = config;
    this.timers = timers;
    this.wsUrl = wsUrl;
    this.clock = clock;
  }

  /** Finishes a handshake for /ws; `keepalive_timeout_seconds` is clamped to 10..600 like Twitch does. */
  handleUpgrade(req, socket, head, url) {
    const asked = url.searchParams.get('keepalive_timeout_seconds');
    if (asked !== null && !/^\d+$/.test(asked)) {
      socket.end('HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\nkeepalive_timeout_seconds must be a whole number');
      return;
    }
    const keepaliveSeconds = asked === null ? this.config().keepaliveTimeoutSeconds : Math.min(600, Math.max(10, Number(asked)));
    this.#wss.handleUpgrade(req, socket, head, (ws) => this.#accept(ws, url.searchParams.get('reconnect'), keepaliveSeconds));
  }

  #accept(ws, reconnectToken, keepaliveSeconds) {
    const rec = { id: this.#nextSocketId++, ws, sessionId: null, openedAt: nowIso(), closed: null, silenced: false, keepaliveTimer: null, closeWaiters: [] };
    this.#sockets.set(rec.id, rec);
    // Twitch accepts no frames from clients (pongs aside, which ws answers below this level).
    ws.on('message', () => this.#closeSocket(rec, 4001));
    ws.on('error', () => {});
    ws.on('close', (code, reason) => {
      rec.closed ??= { code, reason: reason.toString(), by: 'client' };
      this.#detach(rec);
    });
    if (reconnectToken !== null) this.#resume(rec, reconnectToken);
    else this.#open(rec, keepaliveSeconds);
  }

  #open(rec, keepaliveSeconds) {
    const session = this.#newSession(rec, keepaliveSeconds);
    this.#sendWelcome(rec, session);
    const { welcomeTimeoutMs } = this.config();
    if (welcomeTimeoutMs > 0) {
      session.welcomeTimer = this.timers.setTimeout(() => {
        session.welcomeTimer = null;
        if (this.#subscriptionsOf(session.id).length === 0) this.#closeSocket(rec, 4003);
      }, welcomeTimeoutMs);
    }
  }

  #newSession(rec, keepaliveSeconds) {
    const session = {
      id: randomSessionId(),
      socketId: rec.id,
      connectedAt: rec.openedAt,
      status: 'connected',
      keepaliveTimeoutSeconds: keepaliveSeconds,
      reconnectToken: null,
      graceTimer: null,
      welcomeTimer: null,
    };
    this.#sessions.set(session.id, session);
    rec.sessionId = session.id;
    return session;
  }

  /**
   * The connection to a reconnect URL gets a session of its own, with a new id, and the old session's
   * subscriptions move to it. The old socket delivers until the new welcome is on its way, then it is closed.
   */
  #resume(rec, token) {
    const old = [...this.#sessions.values()].find((s) => s.status === 'reconnecting' && s.reconnectToken === token);
    if (!old) {
      this.#closeSocket(rec, 4007);
      return;
    }
    this.timers.clear(old.graceTimer);
    this.timers.clear(old.welcomeTimer);
    this.#sessions.delete(old.id);
    const session = this.#newSession(rec, old.keepaliveTimeoutSeconds);
    for (const sub of this.#subscriptionsOf(old.id)) sub.sessionId = session.id;
    const oldSocket = this.#sockets.get(old.socketId);
    this.#sendWelcome(rec, session, () => {
      if (oldSocket) this.#closeSocket(oldSocket, 1000);
    });
  }

  /** `onWritten` runs once the frame has been handed to the connection (or at once when it could not be sent). */
  #sendWelcome(rec, session, onWritten = () => {}) {
    const sent = this.#send(rec, welcomeMessage({
      id: session.id,
      connectedAt: rec.openedAt,
      keepaliveTimeoutSeconds: session.keepaliveTimeoutSeconds,
    }), onWritten);
    if (!sent) onWritten();
  }

  #send(rec, message, onWritten) {
    if (rec.closed || rec.silenced || rec.ws.readyState !== WebSocket.OPEN) return false;
    rec.ws.send(typeof message === 'string' ? message : JSON.stringify(message), onWritten && (() => onWritten()));
    this.#armKeepalive(rec);
    return true;
  }

  // A keepalive goes out after each quiet interval, as Twitch sends them only when nothing else was sent.
  #armKeepalive(rec) {
    this.timers.clear(rec.keepaliveTimer);
    rec.keepaliveTimer = null;
    const { keepaliveIntervalMs } = this.config();
    if (keepaliveIntervalMs > 0 && !rec.closed) {
      rec.keepaliveTimer = this.timers.setTimeout(() => this.#send(rec, keepaliveMessage()), keepaliveIntervalMs);
    }
  }

  #closeSocket(rec, code, reason = CLOSE_REASONS[code]) {
    if (rec.closed) return;
    rec.closed = { code, reason, by: 'server' };
    this.#detach(rec);
    rec.ws.close(code, reason);
  }

  /** Ends the socket's session unless the session has moved on to another socket. */
  #detach(rec) {
    this.timers.clear(rec.keepaliveTimer);
    rec.keepaliveTimer = null;
    for (const resolve of rec.closeWaiters.splice(0)) resolve(rec.closed);
    const session = this.#sessions.get(rec.sessionId);
    if (!session || session.socketId !== rec.id) return;
    this.timers.clear(session.graceTimer);
    this.timers.clear(session.welcomeTimer);
    for (const sub of this.#subscriptionsOf(session.id)) this.#subscriptions.delete(sub.id);
    this.#sessions.delete(session.id);
  }

  #subscriptionsOf(sessionId) {
    return [...this.#subscriptions.values()].filter((s) => s.sessionId === sessionId);
  }

  // Helix: POST and DELETE /helix/eventsub/subscriptions.

  routes() {
    return [
      { method: 'POST', path: '/helix/eventsub/subscriptions', json: true, handler: (query, auth, ctx) => this.#create(auth, ctx.json()) },
      { method: 'GET', path: '/helix/eventsub/subscriptions', handler: (query, auth) => this.#list(query, auth) },
      { method: 'DELETE', path: '/helix/eventsub/subscriptions', handler: (query, auth) => this.#delete(query, auth) },
    ];
  }

  #create(auth, body) {
    const { type, version, transport } = body;
    const raid = type === RAID_TYPE;
    if ((!CHAT_SUBSCRIPTION_TYPES.includes(type) && !raid) || version !== '1') {
      throw helixError(400, `unsupported subscription type and version: ${JSON.stringify(type)} ${JSON.stringify(version)}`);
    }
    const condition = raid ? raidCondition(body.condition, (message) => helixError(400, message)) : body.condition;
    if (!raid) {
      for (const field of ['broadcaster_user_id', 'user_id']) {
        if (typeof condition?.[field] !== 'string' || condition[field] === '') throw helixError(400, `missing or invalid condition field: ${field}`);
      }
    }
    if (transport?.method !== 'websocket') throw helixError(400, 'transport method must be websocket');
    if (typeof transport.session_id !== 'string') throw helixError(400, 'missing transport session_id');
    // Raids need no authorisation; chat needs the reading user's own token and scope.
    if (!raid && (condition.user_id !== auth.userId || !auth.scopes.includes('user:read:chat') || this.#banned(condition))) {
      throw helixError(403, 'subscription missing proper authorization');
    }
    const session = this.#sessions.get(transport.session_id);
    if (!session) throw helixError(400, 'websocket transport session does not exist or has already disconnected');
    const kept = raid ? condition : { broadcaster_user_id: condition.broadcaster_user_id, user_id: condition.user_id };
    const sameKind = (s) => s.type === type && s.version === version && JSON.stringify(s.condition) === JSON.stringify(kept);
    const onSession = this.#subscriptionsOf(session.id);
    if (onSession.some(sameKind)) throw helixError(409, 'subscription already exists');
    this.#checkLimits(auth, session, onSession, sameKind, type);
    const sub = {
      id: randomId(),
      status: 'enabled',
      type,
      version,
      condition: kept,
      created_at: nowIso(),
      // The token's user is the chat condition's user_id, so the user has authorized it: Twitch charges nothing.
      // A raid needs no authorisation, and such a subscription costs 1.
      cost: raid ? 1 : 0,
      sessionId: session.id,
      userId: auth.userId,
      token: auth.token,
    };
    this.#subscriptions.set(sub.id, sub);
    this.timers.clear(session.welcomeTimer);
    session.welcomeTimer = null;
    const reply = publicSubscription(sub);
    reply.transport.connected_at = session.connectedAt;
    return { status: 202, json: { data: [reply], ...this.#totals(auth.userId) } };
  }

  /** Twitch's 429s, each with its own message; a chat join is counted only once it is granted. */
  #checkLimits(auth, session, onSession, sameKind, type) {
    const own = this.#own(auth.userId);
    if (own.filter(sameKind).length >= EVENTSUB_LIMITS.sameTypeAndCondition) {
      throw helixError(429, 'number of subscriptions with the same type and condition exceeded');
    }
    if (onSession.length >= EVENTSUB_LIMITS.perConnection) throw helixError(429, 'websocket transport subscription limit exceeded');
    const connections = new Set(own.map((s) => s.sessionId));
    if (!connections.has(session.id) && connections.size >= EVENTSUB_LIMITS.connectionsPerUser) {
      throw helixError(429, 'number of websocket transports limit exceeded');
    }
    if (type !== 'channel.chat.message') return;
    const now = this.clock.now();
    const recent = (this.#joins.get(auth.userId) ?? []).filter((at) => at > now - EVENTSUB_LIMITS.chatJoinWindowMs);
    if (recent.length >= EVENTSUB_LIMITS.chatJoins) throw helixError(429, 'chat join rate limit exceeded');
    this.#joins.set(auth.userId, [...recent, now]);
  }

  #own(userId) {
    return [...this.#subscriptions.values()].filter((s) => s.userId === userId);
  }

  #totals(userId) {
    const own = this.#own(userId);
    return { total: own.length, total_cost: own.reduce((sum, s) => sum + s.cost, 0), max_total_cost: EVENTSUB_LIMITS.maxTotalCost };
  }

  #banned({ broadcaster_user_id: broadcasterId, user_id: userId }) {
    const key = `${broadcasterId}:${userId}`;
    const until = this.#bans.get(key);
    if (until === undefined) return false;
    if (this.clock.now() < until) return true;
    this.#bans.delete(key);
    return false;
  }

  /** The user's subscriptions, oldest first, narrowed by at most one filter as on Twitch. */
  #list(query, auth) {
    const given = LIST_FILTERS.filter((name) => query.get(name) !== null);
    if (given.length > 1) throw helixError(400, `Only one filter may be given; got ${given.join(', ')}`);
    const own = this.#own(auth.userId);
    const [filter] = given;
    const value = filter && query.get(filter);
    const matches = {
      status: (s) => s.status === value,
      type: (s) => s.type === value,
      user_id: (s) => Object.values(s.condition).includes(value),
      subscription_id: (s) => s.id === value,
    };
    const found = filter ? own.filter(matches[filter]) : own;
    const params = new URLSearchParams(query);
    params.set('first', String(LIST_PAGE_SIZE));
    const page = paginate(found.map(publicSubscription), params, { fallback: LIST_PAGE_SIZE, max: LIST_PAGE_SIZE });
    return { json: { ...this.#totals(auth.userId), data: page.data, pagination: page.pagination } };
  }

  /** Only the token user's own subscriptions: another user's is as unknown as one that never was. */
  #delete(query, auth) {
    const id = query.get('id');
    if (!id) throw helixError(400, 'Missing required parameter "id"');
    if (this.#subscriptions.get(id)?.userId !== auth.userId) throw helixError(404, 'subscription not found');
    this.#subscriptions.delete(id);
    return { status: 204 };
  }

  /**
   * Sends a chat event to every socket subscribed to its channel, `copies` times the same frame (Twitch may
   * deliver a notification again); returns how many sockets got it.
   */
  deliverChatEvent(event, options) {
    return this.deliverEvent('channel.chat.message', event, options);
  }

  /** Sends a raid to every socket subscribed to raids from its raiding channel or to its raided one. */
  deliverRaid(event) {
    return this.#deliverTo((sub) => sub.type === RAID_TYPE && hearsRaid(sub.condition, event), event, 1);
  }

  /** Sends an event of `type` to every socket subscribed to that type for the event's channel. */
  deliverEvent(type, event, { copies = 1 } = {}) {
    return this.#deliverTo((sub) => sub.type === type && sub.condition.broadcaster_user_id === event.broadcaster_user_id, event, copies);
  }

  #deliverTo(hears, event, copies) {
    let delivered = 0;
    for (const sub of this.#subscriptions.values()) {
      if (!hears(sub)) continue;
      const rec = this.#sockets.get(this.#sessions.get(sub.sessionId)?.socketId);
      if (!rec) continue;
      const frame = JSON.stringify(notificationMessage(publicSubscription(sub), event));
      let sent = false;
      for (let copy = 0; copy < copies; copy += 1) sent = this.#send(rec, frame) || sent;
      if (sent) delivered += 1;
    }
    return delivered;
  }

  // Control calls.

  listSockets({ includeClosed = false } = {}) {
    return [...this.#sockets.values()]
      .filter((rec) => includeClosed || !rec.closed)
      .map((rec) => {
        const session = this.#sessions.get(rec.sessionId);
        const current = session?.socketId === rec.id;
        return {
          socketId: rec.id,
          sessionId: rec.sessionId,
          openedAt: rec.openedAt,
          open: !rec.closed,
          closed: rec.closed,
          silenced: rec.silenced,
          sessionStatus: current ? session.status : null,
          subscriptions: current ? this.#subscriptionsOf(session.id).map(publicSubscription) : [],
        };
      });
  }

  listSubscriptions() {
    return [...this.#subscriptions.values()].map(publicSubscription);
  }

  /** By socketId, by sessionId (its current socket), or the only open socket. */
  #socketFor({ socketId, sessionId } = {}) {
    let rec;
    if (socketId !== undefined) rec = this.#sockets.get(socketId);
    else if (sessionId !== undefined) rec = this.#sockets.get(this.#sessions.get(sessionId)?.socketId);
    else {
      const open = [...this.#sockets.values()].filter((r) => !r.closed);
      if (open.length > 1) throw controlError(`${open.length} sockets are open: name a sessionId or socketId`);
      rec = open[0];
    }
    if (!rec || rec.closed) throw controlError('no such open socket', 404);
    return rec;
  }

  /**
   * Resolves with {code, reason, by} once the server has let go of the socket (by socketId, or the
   * newest socket of sessionId), at once when it already has.
   */
  waitForSocketClose({ socketId, sessionId, timeoutMs = 5000 } = {}) {
    const recs = [...this.#sockets.values()];
    const rec = socketId !== undefined ? this.#sockets.get(socketId) : recs.reverse().find((r) => r.sessionId === sessionId);
    if (!rec) return Promise.reject(controlError('no such socket', 404));
    if (rec.closed) return Promise.resolve(rec.closed);
    return new Promise((resolve, reject) => {
      const timer = this.timers.setTimeout(() => {
        rec.closeWaiters = rec.closeWaiters.filter((w) => w !== done);
        reject(new Error(`socket ${rec.id} still open after ${timeoutMs} ms`));
      }, timeoutMs);
      const done = (closed) => {
        this.timers.clear(timer);
        resolve(closed);
      };
      rec.closeWaiters.push(done);
    });
  }

  /** Sends session_reconnect; the session continues on whichever socket connects to the returned URL. */
  reconnect(which) {
    const rec = this.#socketFor(which);
    const session = this.#sessions.get(rec.sessionId);
    if (!session || session.socketId !== rec.id || session.status !== 'connected') throw controlError('that socket has no connected session');
    session.status = 'reconnecting';
    session.reconnectToken = randomToken();
    const reconnectUrl = `${this.wsUrl()}?reconnect=${session.reconnectToken}`;
    this.#send(rec, reconnectMessage({ id: session.id, connectedAt: session.connectedAt, reconnectUrl }));
    session.graceTimer = this.timers.setTimeout(() => this.#closeSocket(rec, 4004), this.config().reconnectGraceMs);
    return { reconnect_url: reconnectUrl };
  }

  revokeSubscription({ id, status = 'authorization_revoked' } = {}) {
    const sub = this.#subscriptions.get(id);
    if (!sub) throw controlError('no such subscription', 404);
    if (!REVOCATION_STATUSES.includes(status)) throw controlError(`status must be one of ${REVOCATION_STATUSES.join(', ')}`);
    this.#revoke(sub, status);
    return {};
  }

  #revoke(sub, status) {
    this.#subscriptions.delete(sub.id);
    const rec = this.#sockets.get(this.#sessions.get(sub.sessionId)?.socketId);
    const revoked = { ...sub, status };
    if (rec) this.#send(rec, revocationMessage(publicSubscription(revoked)));
  }

  /** What Twitch does when the user takes back the token the subscriptions were made with. */
  revokeToken(token) {
    for (const sub of [...this.#subscriptions.values()]) if (sub.token === token) this.#revoke(sub, 'authorization_revoked');
  }

  /**
   * Bans the user from the broadcaster's chat, or times them out for `seconds` (on the service clock): the chat
   * subscriptions of that channel and user are revoked with `chat_user_banned`, and creates of them are refused
   * with 403 until it ends. Twitch tells the client no length.
   * @param {{broadcasterId: string, userId: string, seconds?: number}} args
   */
  banViewer({ broadcasterId, userId, seconds } = {}) {
    if (typeof broadcasterId !== 'string' || typeof userId !== 'string') throw controlError('banViewer needs broadcasterId and userId');
    if (seconds !== undefined && !(Number.isFinite(seconds) && seconds > 0)) throw controlError('seconds must be a positive number');
    const until = seconds === undefined ? Infinity : this.clock.now() + seconds * 1000;
    this.#bans.set(`${broadcasterId}:${userId}`, until);
    const hit = [...this.#subscriptions.values()].filter(
      (s) => CHAT_SUBSCRIPTION_TYPES.includes(s.type) && s.condition.broadcaster_user_id === broadcasterId && s.condition.user_id === userId,
    );
    for (const sub of hit) this.#revoke(sub, 'chat_user_banned');
    return { revoked: hit.length, until: until === Infinity ? null : new Date(until).toISOString() };
  }

  /** Ends a ban or a timeout early. */
  unbanViewer({ broadcasterId, userId } = {}) {
    if (!this.#bans.delete(`${broadcasterId}:${userId}`)) throw controlError('that user is not banned there', 404);
    return {};
  }

  closeSocket({ code = 1000, reason, ...which } = {}) {
    if (!(code in CLOSE_REASONS)) throw controlError(`code must be one of ${Object.keys(CLOSE_REASONS).join(', ')}`);
    this.#closeSocket(this.#socketFor(which), code, reason ?? CLOSE_REASONS[code]);
    return {};
  }

  /** Cuts the TCP connection with no close frame: the client sees code 1006. */
  dropSocket(which) {
    this.#drop(this.#socketFor(which));
    return {};
  }

  /** Cuts every open connection, as a network that goes away does. */
  dropAll() {
    for (const rec of this.#sockets.values()) if (!rec.closed) this.#drop(rec);
  }

  #drop(rec) {
    rec.closed = { code: 1006, reason: '', by: 'server' };
    this.#detach(rec);
    rec.ws.terminate();
  }

  /** The socket stays open but nothing more is sent on it, keepalives included: a connection that died quietly. */
  silenceSocket(which) {
    const rec = this.#socketFor(which);
    rec.silenced = true;
    this.timers.clear(rec.keepaliveTimer);
    rec.keepaliveTimer = null;
    return {};
  }

  sendKeepalive(which) {
    this.#send(this.#socketFor(which), keepaliveMessage());
    return {};
  }

  /** Sends any frame, malformed ones included: a string goes as is, anything else as JSON. */
  sendFrame({ frame, ...which } = {}) {
    if (frame === undefined) throw controlError('sendFrame needs a frame');
    this.#send(this.#socketFor(which), typeof frame === 'string' ? frame : JSON.stringify(frame));
    return {};
  }

  reset() {
    for (const rec of this.#sockets.values()) this.#closeSocket(rec, 1000, 'reset');
    this.#sockets.clear();
    this.#sessions.clear();
    this.#subscriptions.clear();
    this.#bans.clear();
    this.#joins.clear();
  }

  close() {
    for (const rec of this.#sockets.values()) {
      rec.closed ??= { code: 1001, reason: 'Going away', by: 'server' };
      this.#detach(rec);
      rec.ws.terminate();
    }
    this.#sockets.clear();
    this.#sessions.clear();
    this.#subscriptions.clear();
    this.#wss.close();
  }
}
