import { createServer, STATUS_CODES } from 'node:http';
import { BadgeService } from './badges.mjs';
import { ChatFlood } from './chat-flood.mjs';
import { ChatService } from './chat-messages.mjs';
import { ChatNoticeService } from './chat-notices.mjs';
import { ChatSettingsService } from './chat-settings.mjs';
import { ServiceClock } from './clock.mjs';
import { CspReports } from './csp-reports.mjs';
import { HostileAttempts } from './hostile-player.mjs';
import { DEFAULT_CONFIG, mergeConfig } from './config.mjs';
import { EventSubService } from './eventsub.mjs';
import { faultReply, FaultTable } from './faults.mjs';
import { helixDataRoutes } from './helix.mjs';
import { HelixRateLimit } from './helix-rate-limit.mjs';
import {
  applyCors, controlError, decodeBodyForLog, errorReply, HttpError, paramsToObject, parseJsonBody, readBody, writeReply,
} from './http-io.mjs';
import { ChatImages } from './chat-images.mjs';
import { EmoteServices } from './emote-services.mjs';
import { imageRoutes } from './images.mjs';
import { ModerationService } from './moderation-events.mjs';
import { RaidService } from './raids.mjs';
import { OAuthService } from './oauth.mjs';
import { PlayerService } from './player.mjs';
import { RecentMessagesService } from './recent-messages.mjs';
import { RequestLog } from './request-log.mjs';
import { Router } from './router.mjs';
import { TimerSet } from './timers.mjs';
import { TwitchData } from './twitch-data.mjs';

export { DEFAULT_CONFIG } from './config.mjs';
export { DEFAULT_SCOPES } from './oauth.mjs';

/** The client id the page is built with for tests: 30 lower-case letters and digits, like a registered one. */
export const FAKE_CLIENT_ID = 'fake0twitch0client0id0for0e2e0';

const CONTROL_PREFIX = '/_control/';

/**
 * Starts the fake Twitch service on one port: identity, Helix, EventSub WebSocket, player and images.
 * @param {{port?: number, host?: string, clientId?: string} & Partial<typeof DEFAULT_CONFIG>} [options]
 */
export async function startFakeTwitch({ port = 0, host = '127.0.0.1', clientId = FAKE_CLIENT_ID, ...settings } = {}) {
  const startConfig = mergeConfig(DEFAULT_CONFIG, settings);
  let config = startConfig;
  const getConfig = () => config;
  let baseUrl = '';
  let wsUrl = '';

  const timers = new TimerSet();
  const log = new RequestLog(timers);
  const faults = new FaultTable();
  const data = new TwitchData(() => baseUrl);
  const clock = new ServiceClock();
  const eventsub = new EventSubService({ config: getConfig, timers, wsUrl: () => wsUrl, clock });
  const oauth = new OAuthService({ clientId, data, config: getConfig, clock, onAccessTokenRevoked: (token) => eventsub.revokeToken(token) });
  const rateLimit = new HelixRateLimit({ config: getConfig, clock });
  const chatSettings = new ChatSettingsService(data, eventsub, clock);
  const chat = new ChatService(data, eventsub, chatSettings);
  const flood = new ChatFlood(data, eventsub, timers);
  const moderation = new ModerationService(data, eventsub);
  const notices = new ChatNoticeService(data, eventsub);
  const recentMessages = new RecentMessagesService(data, clock);
  const raids = new RaidService(data, eventsub);
  const badges = new BadgeService(() => baseUrl);
  const emoteServices = new EmoteServices(() => baseUrl);
  const chatImages = new ChatImages(() => baseUrl);
  const player = new PlayerService({ config: getConfig, baseUrl: () => baseUrl, data });
  const cspReports = new CspReports();
  const hostile = new HostileAttempts();

  // Helix handlers get (query, auth, ctx); auth is checked before the body is read, as on Twitch. Each
  // authenticated request spends a point of its user's bucket, and every answer, errors too, tells the rest.
  const helix = (route) => ({
    method: route.method,
    path: route.path,
    handler: async (ctx) => {
      const auth = oauth.authenticate(ctx.headers, route.scope);
      const rateHeaders = rateLimit.spend(clientId, auth.userId);
      try {
        const reply = await route.handler(ctx.url.searchParams, auth, ctx);
        return { ...reply, headers: { ...reply.headers, ...rateHeaders } };
      } catch (err) {
        if (err instanceof HttpError) err.headers = { ...err.headers, ...rateHeaders };
        throw err;
      }
    },
  });
  const router = new Router([
    ...oauth.routes(),
    ...[
      ...helixDataRoutes(data, getConfig), ...eventsub.routes(), ...chat.routes(), ...chatSettings.routes(), ...badges.helixRoutes(),
      ...chatImages.helixRoutes(),
    ].map(helix),
    ...player.routes(),
    ...recentMessages.routes(),
    ...cspReports.routes(),
    ...hostile.routes(),
    ...imageRoutes(),
    ...badges.imageRoutes(),
    ...emoteServices.routes(),
    ...chatImages.imageRoutes(),
  ]);

  // Each control call is reachable in-process, as a method of the handle, and as POST /_control/<name>.
  const control = {
    reset() {
      config = startConfig;
      data.reset();
      oauth.reset();
      clock.reset();
      rateLimit.reset();
      eventsub.reset();
      chat.reset();
      chatSettings.reset();
      recentMessages.reset();
      flood.reset();
      badges.reset();
      emoteServices.reset();
      player.reset();
      cspReports.reset();
      hostile.reset();
      faults.clear();
      log.clear();
      // Listening again takes a moment: only then is there something to wait for.
      return reachable ? {} : setReachable({ reachable: true });
    },
    configure: (changes = {}) => (config = mergeConfig(config, changes)),
    seed: (seed) => data.seed(seed),
    approveDevice: (args) => oauth.approveDevice(args),
    denyDevice: (args) => oauth.denyDevice(args),
    expireDevice: (args) => oauth.expireDevice(args),
    setPollReply: (args) => oauth.setPollReply(args),
    clearPollReplies: () => oauth.clearPollReplies(),
    listDeviceGrants: () => oauth.listDeviceGrants(),
    issueTokens: (args) => oauth.issueTokens(args),
    revokeToken: (args) => oauth.revokeToken(args),
    injectFault: (spec) => faults.add(spec),
    listFaults: () => faults.list(),
    clearFaults: (args) => (faults.clear(args), {}),
    releaseFault: (args) => faults.release(args),
    advanceClock: (args) => clock.advance(args),
    injectChatMessage: (input) => chat.injectChatMessage(input),
    sendChatNotification: (input) => notices.sendChatNotification(input),
    setChatSettings: (input) => chatSettings.setChatSettings(input),
    setRecentMessages: (input) => recentMessages.setRecentMessages(input),
    setChatSendReply: (args) => chat.setChatSendReply(args),
    startChatFlood: (args) => flood.start(args),
    stopChatFlood: () => flood.stop(),
    chatFloodStatus: () => flood.status(),
    deleteChatMessage: (args) => moderation.deleteChatMessage(args),
    clearChatUserMessages: (args) => moderation.clearChatUserMessages(args),
    clearChat: (args) => moderation.clearChat(args),
    raidChannel: (args) => raids.raid(args),
    seedBadges: (args) => badges.seedBadges(args),
    seedEmoteServices: (args) => emoteServices.seedEmoteServices(args),
    listSockets: (args) => eventsub.listSockets(args),
    listSubscriptions: () => eventsub.listSubscriptions(),
    waitForSocketClose: (args) => eventsub.waitForSocketClose(args),
    reconnectSocket: (args) => eventsub.reconnect(args),
    revokeSubscription: (args) => eventsub.revokeSubscription(args),
    banViewer: (args) => eventsub.banViewer(args),
    unbanViewer: (args) => eventsub.unbanViewer(args),
    closeSocket: (args) => eventsub.closeSocket(args),
    dropSocket: (args) => eventsub.dropSocket(args),
    silenceSocket: (args) => eventsub.silenceSocket(args),
    sendKeepalive: (args) => eventsub.sendKeepalive(args),
    sendFrame: (args) => eventsub.sendFrame(args),
    /** @param {import('./request-match.mjs').MatchSpec | Function} [match] @param {{after?: number}} [options] */
    requests: (match, options) => log.list(match, options),
    clearRequests: () => (log.clear(), {}),
    /** @param {import('./request-match.mjs').MatchSpec | Function} match @param {{timeoutMs?: number, after?: number}} [options] */
    waitForRequest: (match, options) => log.waitFor(match, options),
    listPlayers: () => player.listPlayers(),
    setPlayerLatency: (args) => player.setPlayerLatency(args),
    listPlayback: () => player.listPlayback(),
    listCspReports: () => cspReports.list(),
    listHostileAttempts: () => hostile.list(),
    setReachable: (args) => setReachable(args),
    bytesSent: () => ({ bytes: bytesSent(), connections: accepted }),
  };

  // Over HTTP every call takes one JSON object; the request-log calls unpack theirs.
  const controlOverHttp = {
    requests: ({ match, after } = {}) => control.requests(match, { after }),
    waitForRequest: ({ match, timeoutMs, after } = {}) => control.waitForRequest(match, { timeoutMs, after }),
  };

  async function handleControl(ctx) {
    const name = ctx.path.slice(CONTROL_PREFIX.length);
    if (!Object.hasOwn(control, name)) throw controlError(`unknown control call ${name}`, 404);
    if (ctx.method !== 'POST' && ctx.method !== 'GET') throw controlError('control calls take POST (or GET without arguments)', 405);
    const args = ctx.rawBody.length === 0 ? {} : parseJsonBody(ctx.headers, ctx.rawBody, (_, message) => controlError(message));
    const result = await (controlOverHttp[name] ?? control[name])(args);
    return { json: result ?? {} };
  }

  async function handleRequest(req, res) {
    const url = new URL(req.url ?? '/', 'http://fake-twitch.invalid');
    const rawBody = await readBody(req);
    const isControl = url.pathname.startsWith(CONTROL_PREFIX);
    const ctx = {
      method: req.method,
      path: url.pathname,
      url,
      headers: req.headers,
      rawBody,
      json: () => parseJsonBody(req.headers, rawBody),
    };
    let entry = null;
    if (!isControl) {
      entry = log.record({
        method: req.method,
        path: url.pathname,
        url: req.url,
        query: paramsToObject(url.searchParams),
        headers: { ...req.headers },
        body: decodeBodyForLog(req.headers, rawBody),
        upgrade: false,
      });
      res.on('finish', () => (entry.status = res.statusCode));
    }
    if (applyCors(req, res)) return;
    if (isControl) {
      // A control connection carries one call: the one that makes the service unreachable must still get its reply.
      req.socket.servesControl = true;
      res.setHeader('Connection', 'close');
      return writeReply(res, await handleControl(ctx));
    }
    const fault = faults.take(entry);
    if (fault) {
      if (fault.hold) await faults.released(fault.id);
      if (fault.delayMs > 0) await timers.delay(fault.delayMs);
      if (fault.drop) return req.socket.destroy();
      if (fault.status !== undefined) return writeReply(res, faultReply(fault, url.pathname));
    }
    writeReply(res, await router.dispatch(ctx));
  }

  const server = createServer((req, res) => {
    handleRequest(req, res).catch((err) => {
      if (!(err instanceof HttpError)) {
        console.error('fake-twitch: request failed:', err);
        err = new HttpError(500, { error: 'Internal Server Error', status: 500, message: String(err?.message ?? err) });
      }
      if (res.headersSent) res.destroy();
      else writeReply(res, errorReply(err));
    });
  });

  server.on('upgrade', (req, socket, head) => {
    socket.on('error', () => {});
    handleUpgrade(req, socket, head).catch((err) => {
      console.error('fake-twitch: upgrade failed:', err);
      socket.destroy();
    });
  });

  async function handleUpgrade(req, socket, head) {
    const url = new URL(req.url ?? '/', 'http://fake-twitch.invalid');
    const refuse = (status) =>
      socket.end(`HTTP/1.1 ${status} ${STATUS_CODES[status] ?? ''}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
    if (url.pathname === '/embed/live') return player.handleLiveUpgrade(req, socket, head, url);
    if (url.pathname !== '/ws') return refuse(404);
    const entry = log.record({
      method: req.method,
      path: url.pathname,
      url: req.url,
      query: paramsToObject(url.searchParams),
      headers: { ...req.headers },
      body: null,
      upgrade: true,
    });
    const fault = faults.take(entry);
    if (fault) {
      if (fault.hold) await faults.released(fault.id);
      if (fault.delayMs > 0) await timers.delay(fault.delayMs);
      if (fault.drop) return socket.destroy();
      if (fault.status !== undefined) return refuse(fault.status);
    }
    eventsub.handleUpgrade(req, socket, head, url);
  }

  const openSockets = new Set();
  // Bytes written to clients' connections, closed ones included; control connections are not counted.
  let closedBytes = 0;
  let accepted = 0;
  const bytesSent = () =>
    [...openSockets].reduce((sum, socket) => sum + (socket.servesControl ? 0 : socket.bytesWritten), closedBytes);
  server.on('connection', (socket) => {
    accepted += 1;
    openSockets.add(socket);
    socket.on('close', () => {
      openSockets.delete(socket);
      if (!socket.servesControl) closedBytes += socket.bytesWritten;
    });
  });

  server.on('clientError', (_err, socket) => {
    if (socket.writable) socket.end('HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
    else socket.destroy();
  });

  const listen = (onPort) =>
    new Promise((resolve, reject) => {
      server.once('error', reject);
      server.listen(onPort, host, () => {
        server.off('error', reject);
        resolve();
      });
    });
  await listen(port);
  const actualPort = server.address().port;

  // Unreachable: nothing listens on the port (connections are refused) and every open connection is cut, as when
  // the network goes away. The control API goes with it over HTTP; `forMs` brings the service back by itself.
  let reachable = true;
  let comeBack = null;
  async function setReachable({ reachable: wanted, forMs } = {}) {
    if (typeof wanted !== 'boolean') throw controlError('setReachable needs reachable: true or false');
    if (forMs !== undefined && (wanted || !(Number.isInteger(forMs) && forMs > 0))) {
      throw controlError('forMs must be a positive integer, and only with reachable: false');
    }
    timers.clear(comeBack);
    comeBack = null;
    if (wanted !== reachable) {
      if (wanted) {
        await listen(actualPort);
        reachable = true;
      } else {
        reachable = false;
        server.close();
        eventsub.dropAll();
        for (const socket of openSockets) if (!socket.servesControl) socket.destroy();
      }
    }
    if (forMs !== undefined) {
      comeBack = timers.setTimeout(() => {
        setReachable({ reachable: true }).catch((err) => console.error('fake-twitch: could not listen again:', err));
      }, forMs);
    }
    return { reachable };
  }
  const hostInUrl = host.includes(':') ? `[${host}]` : host;
  baseUrl = `http://${hostInUrl}:${actualPort}`;
  wsUrl = `ws://${hostInUrl}:${actualPort}/ws`;

  let closing = null;
  return {
    url: baseUrl,
    wsUrl,
    port: actualPort,
    clientId,
    ...control,
    /** Stops listening, ends every socket and cancels every timer; pending waits reject. */
    close() {
      closing ??= new Promise((resolve) => {
        timers.clearAll();
        log.close();
        eventsub.close();
        player.close();
        server.close(() => resolve());
        server.closeAllConnections();
      });
      return closing;
    },
  };
}
