import { WebSocketServer } from 'ws';
import { controlError, emptyReply } from './http-io.mjs';
import { CLIP, CLIP_LOOKS, ClipFiles, RENDITIONS, SOURCE_GROUP, renditionOf } from './player-clip.mjs';
import { HOSTILE_DOWNLOAD_NAME, runHostileAttempts } from './hostile-player.mjs';
import { linkPlayerFrame, playClipInFrame, runPlayerFrame } from './player-frame.mjs';
import { checkFrameParent, installFakeTwitchPlayer } from './player-script.mjs';


const QUALITIES = RENDITIONS.map(({ group, name, width, height, fps }) => ({ group, name, width, height, framerate: fps }));

// What the hostile script aims at: the page's origin, and an address outside every allowed one.
const HOSTILE_TARGETS = { pageOrigin: 'http://localhost:1420', outside: 'http://127.0.0.1:17899' };

const escapeHtml = (text) => text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
// JSON inside a <script> element must not be able to close it.
const scriptJson = (value) => JSON.stringify(value).replace(/</g, '\\u003c');

/**
 * The player host: the embed script, the frame it inserts, and the reports the script sends back
 * (kept per player so tests in other processes can see what the page asked of its players).
 */
export class PlayerService {
  /** @type {Map<string, object>} by page and player id */
  #players = new Map();
  /** @type {Map<string, object>} latest playback report of each frame playing the clip */
  #playback = new Map();
  #clip = new ClipFiles();
  #liveServer = new WebSocketServer({ noServer: true, clientTracking: false });
  /** @type {Map<string, Set<import('ws').WebSocket>>} the frames told of each channel's state, by login */
  #liveWatchers = new Map();
  /** @type {Map<string, number>} seconds each channel's picture runs behind its broadcaster, by login (else 0) */
  #latency = new Map();

  /**
   * @param {{config: () => import('./config.mjs').DEFAULT_CONFIG, baseUrl: () => string,
   *   data: import('./twitch-data.mjs').TwitchData}} deps
   */
  constructor({ config, baseUrl, data }) {
    this.config = config;
    this.baseUrl = baseUrl;
    this.data = data;
    data.watchLive((login) => this.#tellWatchers(login));
  }

  /**
   * `/embed/live?channel=<login>`: the frame's line to the stream's state, as Twitch's player learns that a stream
   * ended or started. It hears `{live, latency}` at once and again at every change. A WebSocket, so that nine
   * frames keep no HTTP connection of the browser's few per host.
   */
  handleLiveUpgrade(req, socket, head, url) {
    const login = (url.searchParams.get('channel') ?? '').toLowerCase();
    this.#liveServer.handleUpgrade(req, socket, head, (ws) => {
      const watchers = this.#liveWatchers.get(login) ?? new Set();
      this.#liveWatchers.set(login, watchers.add(ws));
      ws.on('error', () => {});
      ws.on('close', () => watchers.delete(ws));
      ws.send(this.#lineState(login));
    });
  }

  #lineState(login) {
    return JSON.stringify({ live: this.data.isLiveByLogin(login), latency: this.#latency.get(login) ?? 0 });
  }

  #tellWatchers(login) {
    for (const ws of this.#liveWatchers.get(login) ?? []) ws.send(this.#lineState(login));
  }

  /**
   * Sets how far a channel's picture runs behind its broadcaster: the `hlsLatencyBroadcaster` of its players'
   * `getPlaybackStats`, told to the frames playing it at once. Any number passes (a test may play a faulty player).
   * @param {{channel: string, seconds: number}} args
   */
  setPlayerLatency({ channel, seconds } = {}) {
    if (typeof channel !== 'string' || channel === '') throw controlError('setPlayerLatency needs a channel login');
    if (typeof seconds !== 'number') throw controlError('setPlayerLatency needs seconds: a number');
    const login = channel.toLowerCase();
    this.#latency.set(login, seconds);
    this.#tellWatchers(login);
    return { channel: login, seconds };
  }

  close() {
    for (const watchers of this.#liveWatchers.values()) for (const ws of watchers) ws.terminate();
    this.#liveWatchers.clear();
    this.#liveServer.close();
  }

  reset() {
    this.#players.clear();
    this.#playback.clear();
    this.#latency.clear();
  }

  routes() {
    return [
      { method: 'GET', path: '/js/embed/v1.js', handler: () => this.#script() },
      { method: 'GET', path: '/embed/player', handler: (ctx) => this.#frame(ctx.url.searchParams) },
      { method: 'POST', path: '/embed/report', handler: (ctx) => this.#report(ctx.rawBody) },
      { method: 'GET', path: /^\/embed\/clip\/([^/]+)\/video\.mp4$/, handler: (ctx) => this.#clipVideo(ctx.params[0], ctx.url.searchParams.get('look')) },
      { method: 'GET', path: '/embed/clip/audio.mp4', handler: () => this.#clipFile(CLIP.audioFile) },
      { method: 'PUT', path: '/embed/playback', handler: (ctx) => this.#playbackReport(ctx.rawBody) },
    ];
  }

  #script() {
    const config = this.config();
    const served = {
      origin: this.baseUrl(),
      refuseUnmute: config.playerRefusesUnmute,
      queueEarlyCalls: config.playerQueuesEarlyCalls,
      hasDestroy: config.playerHasDestroy,
      qualities: QUALITIES,
      defaultQuality: SOURCE_GROUP,
    };
    const hostile = config.playerScript === 'hostile'
      ? `(${runHostileAttempts})(${scriptJson({ origin: served.origin, ...HOSTILE_TARGETS, downloadName: HOSTILE_DOWNLOAD_NAME })});\n`
      : '';
    return {
      text: `(${installFakeTwitchPlayer})(${scriptJson(served)}, ${linkPlayerFrame});\n${hostile}`,
      contentType: 'application/javascript; charset=utf-8',
      headers: { 'Cache-Control': 'no-store' },
    };
  }

  #frame(query) {
    const channel = query.get('channel') ?? '';
    const parents = query.getAll('parent');
    const message = !channel ? 'No channel given' : parents.length === 0 ? 'Embed misconfigured: no parent given' : channel;
    const clip = this.config().playerClipDir !== null && channel && parents.length > 0;
    const clipSettings = {
      channel,
      look: Object.hasOwn(this.config().playerClipLooks, channel.toLowerCase()) ? this.config().playerClipLooks[channel.toLowerCase()] : 0,
      audioType: CLIP.audioType,
      seconds: CLIP.seconds,
      group: SOURCE_GROUP,
      renditions: RENDITIONS.map(({ group, videoType, fps }) => ({ group, videoType, fps })),
    };
    const frameSettings = {
      autoplay: query.get('autoplay') !== 'false',
      minWidth: this.config().playerMinSize.width,
      minHeight: this.config().playerMinSize.height,
      livePath: channel ? `/embed/live?channel=${encodeURIComponent(channel)}` : null,
    };
    const video = clip ? `<video id="video" muted playsinline></video>` : '';
    const clipPlayer = clip ? `(${playClipInFrame})(${scriptJson(clipSettings)})` : 'null';
    const frameScript = `<script>(${runPlayerFrame})(${scriptJson(frameSettings)}, ${clipPlayer});</script>`;
    const html = `<!doctype html>
<html><head><meta charset="utf-8"><title>${escapeHtml(channel)} - Twitch</title>
<style>html,body{margin:0;height:100%;background:#0e0e10;color:#efeff1;font:16px sans-serif;overflow:hidden}
body{display:flex;align-items:center;justify-content:center}
video{position:absolute;inset:0;width:100%;height:100%;object-fit:contain;background:#000}
.clip #channel{position:absolute;top:8px;left:8px;z-index:1}
#controls{position:absolute;right:8px;bottom:8px;z-index:1;display:flex;gap:8px;font-size:12px}
#controls a,#controls button{color:#efeff1;background:#9146ff;border:0;padding:2px 6px;font:inherit;text-decoration:none}</style></head>
<body data-channel="${escapeHtml(channel)}"${clip ? ' class="clip"' : ''}><div id="channel">${escapeHtml(message)}</div>
<div id="controls"><a id="logo" href="https://www.twitch.tv/${encodeURIComponent(channel)}" target="_blank" rel="noopener">Twitch</a>
<button id="fullscreen" type="button" onclick="document.fullscreenElement ? document.exitFullscreen() : document.documentElement.requestFullscreen()">Fullscreen</button></div>
${video}<script>(${checkFrameParent})(${scriptJson(parents)});</script>${frameScript}</body></html>
`;
    return { text: html, contentType: 'text/html; charset=utf-8' };
  }

  #report(raw) {
    let report;
    try {
      report = JSON.parse(raw.toString('utf8'));
    } catch {
      return { status: 400, json: { error: 'a player report must be JSON' } };
    }
    if (typeof report?.pageId === 'string' && Number.isInteger(report.playerId)) {
      const key = `${report.pageId}:${report.playerId}`;
      const previous = this.#players.get(key);
      this.#players.set(key, { ...report, events: [...(previous?.events ?? []), report.event] });
    }
    return emptyReply();
  }

  #clipVideo(group, lookText) {
    if (!renditionOf(group)) return { status: 404, json: { error: `no rendition ${group}` } };
    const look = lookText === null ? 0 : Number(lookText);
    if (!(Number.isInteger(look) && look >= 0 && look < CLIP_LOOKS)) return { status: 404, json: { error: `no look ${lookText}` } };
    return this.#clipFile(CLIP.videoFile(group, look));
  }

  async #clipFile(file) {
    const dir = this.config().playerClipDir;
    if (dir === null) return { status: 404, json: { error: 'no player clip is set' } };
    try {
      return { bytes: await this.#clip.read(dir, file), contentType: 'video/mp4', headers: { 'Cache-Control': 'no-store' } };
    } catch (err) {
      return { status: 500, json: { error: `cannot read the player clip: ${err.message}` } };
    }
  }

  #playbackReport(raw) {
    let report;
    try {
      report = JSON.parse(raw.toString('utf8'));
    } catch {
      return { status: 400, json: { error: 'a playback report must be JSON' } };
    }
    if (typeof report?.frameId !== 'string') return { status: 400, json: { error: 'a playback report needs a frameId' } };
    this.#playback.set(report.frameId, { ...report, receivedAt: Date.now() });
    return emptyReply();
  }

  /** The latest playback report of each frame that played the clip. */
  listPlayback() {
    return [...this.#playback.values()];
  }

  /** The latest state each player reported, with the names of all its reports in order. */
  listPlayers() {
    return [...this.#players.values()];
  }
}
