/**
 * Browser code of the fake embed script. It is serialised with Function#toString, so it must
 * stand alone: no imports, no closures over this module.
 * Like Twitch's player, a player takes calls only once its frame is READY: earlier ones are ignored, or queued
 * with `queueEarlyCalls`; `destroy`, which Twitch does not document, exists only with `hasDestroy`.
 * @param {{origin: string, refuseUnmute: boolean, queueEarlyCalls: boolean, hasDestroy: boolean,
 *   qualities: {group: string, name: string, width: number, height: number, framerate: number}[],
 *   defaultQuality: string}} served settings of the server when the script was fetched
 * @param {typeof import('./player-frame.mjs').linkPlayerFrame} linkPlayerFrame
 */
export function installFakeTwitchPlayer(served, linkPlayerFrame) {
  const script = document.currentScript;
  const origin = script && script.src ? new URL(script.src).origin : served.origin;
  const records = (window.__fakeTwitchPlayers = window.__fakeTwitchPlayers || []);
  // Player ids restart with each page, so reports carry the page's own id too.
  const pageId = Math.random().toString(36).slice(2);
  // Tests may change behaviour after the script loaded through window.__fakeTwitchPlayerConfig.
  const setting = (name) => {
    const live = window.__fakeTwitchPlayerConfig;
    return live && name in live ? live[name] : served[name];
  };

  // Reports go one after another so the server sees them in the order they were made.
  let reporting = Promise.resolve();
  function report(record, event) {
    const body = JSON.stringify({
      event,
      pageId,
      playerId: record.id,
      channel: record.channel,
      elementId: record.elementId,
      options: record.options,
      muted: record.muted,
      volume: record.volume,
      paused: record.paused,
      destroyed: record.destroyed,
      quality: record.quality,
      latency: record.latency,
      autoplay: record.autoplay,
      size: record.size,
    });
    // A simple request (no preflight), so reports never disturb the page's own traffic.
    reporting = reporting
      .then(() => fetch(origin + '/embed/report', { method: 'POST', mode: 'no-cors', keepalive: true, body }))
      .catch(() => {});
  }

  function frameSource(channel, options) {
    const params = new URLSearchParams({ channel });
    [].concat(options.parent || []).forEach((p) => params.append('parent', String(p)));
    params.set('muted', String(Boolean(options.muted)));
    params.set('autoplay', String(options.autoplay !== false));
    return origin + '/embed/player?' + params;
  }

  class Player {
    constructor(target, options) {
      const element = typeof target === 'string' ? document.getElementById(target) : target;
      if (!element || typeof element.appendChild !== 'function') throw new Error('Twitch.Player: no element ' + String(target));
      const opts = Object.assign({}, options);
      if (!opts.channel) throw new Error('Twitch.Player: a channel is required');
      const frame = document.createElement('iframe');
      frame.src = frameSource(opts.channel, opts);
      frame.setAttribute('width', String(opts.width || 940));
      frame.setAttribute('height', String(opts.height || 480));
      frame.setAttribute('frameborder', '0');
      frame.setAttribute('allowfullscreen', 'true');
      frame.setAttribute('scrolling', 'no');
      frame.setAttribute('allow', 'autoplay; fullscreen');
      element.appendChild(frame);
      this._frame = frame;
      this._listeners = {};
      this._ready = false;
      this._early = [];
      this._link = linkPlayerFrame(frame, (message) => this._fromFrame(message));
      if (setting('hasDestroy')) this.destroy = this._destroy;
      this._record = {
        id: records.length + 1,
        elementId: element.id || null,
        channel: opts.channel,
        options: JSON.parse(JSON.stringify(opts)),
        muted: Boolean(opts.muted),
        volume: 0.5,
        paused: true,
        destroyed: false,
        quality: served.defaultQuality,
        // Seconds behind the broadcaster, as the frame's line to the stream tells it.
        latency: 0,
        // 'played' when it started by itself, 'blocked' when its frame was too small or hidden to; null until READY.
        autoplay: null,
        size: null,
        calls: [],
      };
      records.push(this._record);
      report(this._record, 'create');
    }

    // Every call is kept, also after destroy or before READY, so tests can tell those apart. Calls before READY
    // are dropped, or with `queueEarlyCalls` run at READY; questions are never queued.
    _call(method, args, question = false) {
      const early = !this._ready && !this._record.destroyed;
      const queued = early && !question && Boolean(setting('queueEarlyCalls'));
      this._record.calls.push({ method, args, afterDestroy: this._record.destroyed, beforeReady: early, queued });
      if (queued) this._early.push(() => this[method](...args));
      return !this._record.destroyed && !early;
    }

    _fromFrame(message) {
      if (this._record.destroyed) return;
      if (message.type === 'stats') {
        this._record.latency = message.latency;
        return;
      }
      const size = { width: message.width, height: message.height, visible: message.visible };
      this._record.size = size;
      if (message.type === 'ready') {
        this._ready = true;
        report(this._record, 'ready');
        this._emit(Player.READY);
        this._early.splice(0).forEach((run) => run());
      } else if (message.type === 'playing') {
        this._record.paused = false;
        if (message.by === 'autoplay') this._record.autoplay = 'played';
        report(this._record, message.by === 'autoplay' ? 'autoplay' : 'playing');
        this._emit(Player.PLAY);
        this._emit(Player.PLAYING);
      } else if (message.type === 'blocked') {
        this._record.autoplay = 'blocked';
        report(this._record, 'blocked');
        this._emit(Player.PLAYBACK_BLOCKED);
      } else if (message.type === 'ended') {
        this._record.paused = true;
        report(this._record, 'ended');
        this._emit(Player.ENDED);
      } else if (message.type === 'offline' || message.type === 'online') {
        report(this._record, message.type);
        this._emit(message.type === 'offline' ? Player.OFFLINE : Player.ONLINE);
      }
    }

    _emit(name) {
      if (this._record.destroyed) return;
      (this._listeners[name] || []).slice().forEach((fn) => fn());
    }

    addEventListener(name, fn) {
      (this._listeners[name] = this._listeners[name] || []).push(fn);
    }

    removeEventListener(name, fn) {
      this._listeners[name] = (this._listeners[name] || []).filter((f) => f !== fn);
    }

    setMuted(muted) {
      if (!this._call('setMuted', [muted])) return;
      // Emulates a browser that keeps the sound off until the user interacts with the frame.
      this._record.muted = Boolean(muted) || Boolean(setting('refuseUnmute'));
      report(this._record, 'setMuted');
    }

    getMuted() {
      if (!this._call('getMuted', [], true) && !this._record.destroyed) return undefined;
      return this._record.muted;
    }

    setVolume(volume) {
      if (!this._call('setVolume', [volume])) return;
      this._record.volume = Math.min(1, Math.max(0, Number(volume) || 0));
      report(this._record, 'setVolume');
    }

    getVolume() {
      if (!this._call('getVolume', [], true) && !this._record.destroyed) return undefined;
      return this._record.volume;
    }

    // The frame starts and answers with PLAY and PLAYING, whatever its size.
    play() {
      if (!this._call('play', [])) return;
      report(this._record, 'play');
      this._link.send({ type: 'play' });
    }

    pause() {
      if (!this._call('pause', [])) return;
      this._record.paused = true;
      report(this._record, 'pause');
      this._link.send({ type: 'pause' });
      this._emit(Player.PAUSE);
    }

    isPaused() {
      if (!this._call('isPaused', [], true) && !this._record.destroyed) return undefined;
      return this._record.paused;
    }

    // Twitch's statistics; only the latency follows the fake's stream, the rest is a plausible constant.
    getPlaybackStats() {
      if (!this._call('getPlaybackStats', [], true) && !this._record.destroyed) return undefined;
      const size = this._record.size;
      return {
        backendVersion: 'fake',
        bufferSize: 2,
        codecs: 'avc1.64002A,mp4a.40.2',
        displayResolution: size ? size.width + 'x' + size.height : '0x0',
        fps: 30,
        hlsLatencyBroadcaster: this._record.latency,
        playbackRate: 6000,
        skippedFrames: 0,
        videoResolution: '1920x1080',
      };
    }

    getChannel() {
      if (!this._call('getChannel', [], true) && !this._record.destroyed) return undefined;
      return this._record.channel;
    }

    getQualities() {
      if (!this._call('getQualities', [], true)) return [];
      return served.qualities.map((q) => Object.assign({}, q, { isDefault: q.group === served.defaultQuality }));
    }

    getQuality() {
      if (!this._call('getQuality', [], true)) return undefined;
      return this._record.quality;
    }

    // Twitch takes a group of getQualities, or "auto"; anything else changes nothing.
    setQuality(group) {
      if (!this._call('setQuality', [group])) return;
      if (group !== 'auto' && !served.qualities.some((q) => q.group === group)) return;
      this._record.quality = group;
      report(this._record, 'setQuality');
      this._link.send({ type: 'quality', group });
    }

    setChannel(channel) {
      if (!this._call('setChannel', [channel])) return;
      this._record.channel = String(channel);
      this._frame.src = frameSource(this._record.channel, this._record.options);
      report(this._record, 'setChannel');
    }

    // Not a call to the frame: it works before READY too.
    _destroy() {
      this._record.calls.push({ method: 'destroy', args: [], afterDestroy: this._record.destroyed, beforeReady: !this._ready, queued: false });
      if (this._record.destroyed) return;
      this._record.destroyed = true;
      this._link.close();
      this._frame.remove();
      report(this._record, 'destroy');
    }
  }

  Object.assign(Player, {
    READY: 'ready',
    PLAY: 'play',
    PLAYING: 'playing',
    PAUSE: 'pause',
    ENDED: 'ended',
    ONLINE: 'online',
    OFFLINE: 'offline',
    PLAYBACK_BLOCKED: 'playbackBlocked',
    CAPTIONS: 'captions',
    SEEK: 'seek',
  });

  window.Twitch = Object.assign(window.Twitch || {}, { Player });
}

/** Inline code of the player frame: shows an error, as Twitch does, when the embedding page is not a listed parent. */
export function checkFrameParent(parents) {
  const ancestor = location.ancestorOrigins && location.ancestorOrigins[0];
  const source = ancestor || document.referrer;
  if (!source) return;
  const host = new URL(source).hostname;
  if (parents.includes(host)) return;
  document.getElementById('channel').textContent = 'Embed misconfigured: ' + host + ' is not a listed parent';
  document.body.dataset.parentMismatch = host;
  fetch('/embed/report', { method: 'POST', body: JSON.stringify({ event: 'parent-mismatch', host, parents }) }).catch(() => {});
}
