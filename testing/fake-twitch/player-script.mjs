/**
 * Browser code of the fake embed script. It is serialised with Function#toString, so it must
 * stand alone: no imports, no closures over this module.
 * @param {{origin: string, refuseUnmute: boolean}} served settings of the server when the script was fetched
 */
export function installFakeTwitchPlayer(served) {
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
      this._record = {
        id: records.length + 1,
        elementId: element.id || null,
        channel: opts.channel,
        options: JSON.parse(JSON.stringify(opts)),
        muted: Boolean(opts.muted),
        volume: 0.5,
        paused: opts.autoplay === false,
        destroyed: false,
        calls: [],
      };
      records.push(this._record);
      report(this._record, 'create');
      setTimeout(() => {
        this._emit(Player.READY);
        if (!this._record.paused) {
          this._emit(Player.PLAY);
          this._emit(Player.PLAYING);
        }
      }, 0);
    }

    // Every call is kept, also after destroy, so tests can tell late calls apart.
    _call(method, args) {
      this._record.calls.push({ method, args, afterDestroy: this._record.destroyed });
      return !this._record.destroyed;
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
      this._call('getMuted', []);
      return this._record.muted;
    }

    setVolume(volume) {
      if (!this._call('setVolume', [volume])) return;
      this._record.volume = Math.min(1, Math.max(0, Number(volume) || 0));
      report(this._record, 'setVolume');
    }

    getVolume() {
      this._call('getVolume', []);
      return this._record.volume;
    }

    play() {
      if (!this._call('play', [])) return;
      this._record.paused = false;
      report(this._record, 'play');
      this._emit(Player.PLAY);
      this._emit(Player.PLAYING);
    }

    pause() {
      if (!this._call('pause', [])) return;
      this._record.paused = true;
      report(this._record, 'pause');
      this._emit(Player.PAUSE);
    }

    isPaused() {
      this._call('isPaused', []);
      return this._record.paused;
    }

    getChannel() {
      this._call('getChannel', []);
      return this._record.channel;
    }

    setChannel(channel) {
      if (!this._call('setChannel', [channel])) return;
      this._record.channel = String(channel);
      this._frame.src = frameSource(this._record.channel, this._record.options);
      report(this._record, 'setChannel');
    }

    destroy() {
      if (!this._call('destroy', [])) return;
      this._record.destroyed = true;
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

/**
 * Inline code of the player frame when a clip is set: feeds the clip through MediaSource in a loop, as a live
 * stream's segments arrive, and reports what the engine did with it to POST /embed/playback once a second.
 * Playback counters are read every 250 ms and summed across resets, since some engines reset them at seeks.
 * @param {{channel: string, videoType: string, audioType: string, seconds: number}} clip
 */
export function playClipInFrame(clip) {
  const video = document.getElementById('video');
  const frameId = Math.random().toString(36).slice(2);
  const source = new MediaSource();
  video.src = URL.createObjectURL(source);

  const counters = { base: { total: 0, dropped: 0 }, last: { total: 0, dropped: 0 } };
  let playingSince = null;
  let stalls = 0;
  video.addEventListener('playing', () => {
    if (playingSince === null) playingSince = performance.now();
  });
  video.addEventListener('waiting', () => {
    if (playingSince !== null) stalls += 1;
  });

  function sample() {
    const quality = video.getVideoPlaybackQuality && video.getVideoPlaybackQuality();
    if (!quality) return;
    const { last, base } = counters;
    if (quality.totalVideoFrames < last.total || quality.droppedVideoFrames < last.dropped) {
      base.total += last.total;
      base.dropped += last.dropped;
    }
    counters.last = { total: quality.totalVideoFrames, dropped: quality.droppedVideoFrames };
  }

  function report() {
    const { base, last } = counters;
    const body = JSON.stringify({
      frameId,
      channel: clip.channel,
      totalFrames: base.total + last.total,
      droppedFrames: base.dropped + last.dropped,
      mediaSeconds: video.currentTime,
      playingSeconds: playingSince === null ? 0 : (performance.now() - playingSince) / 1000,
      stalls,
      error: video.error ? video.error.code : null,
    });
    fetch('/embed/playback', { method: 'POST', body }).catch(() => {});
  }

  source.addEventListener(
    'sourceopen',
    async () => {
      const tracks = [];
      for (const [name, type] of [['video', clip.videoType], ['audio', clip.audioType]]) {
        const reply = await fetch('/embed/clip/' + name + '.mp4');
        if (!reply.ok) return;
        const data = await reply.arrayBuffer();
        const buffer = source.addSourceBuffer(type);
        // Each append continues where the last ended, so the clip plays on like a stream.
        buffer.mode = 'sequence';
        tracks.push({ buffer, data });
      }
      // Keeps two loops ahead of the playhead and drops what lies far behind, as a live player does.
      const feed = () => {
        const now = video.currentTime;
        for (const { buffer, data } of tracks) {
          if (buffer.updating || source.readyState !== 'open') continue;
          const ranges = buffer.buffered;
          const start = ranges.length ? ranges.start(0) : 0;
          const end = ranges.length ? ranges.end(ranges.length - 1) : 0;
          if (now - start > 3 * clip.seconds) buffer.remove(start, now - clip.seconds);
          else if (end - now < 2 * clip.seconds) buffer.appendBuffer(data);
        }
      };
      tracks.forEach(({ buffer }) => buffer.addEventListener('updateend', feed));
      feed();
      setInterval(feed, 500);
      setInterval(sample, 250);
      setInterval(report, 1000);
      video.play().catch(() => {});
    },
    { once: true },
  );
}
