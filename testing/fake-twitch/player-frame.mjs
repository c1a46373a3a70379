/**
 * Browser code of the fake player's frame (`/embed/player`), serialised with Function#toString: each function
 * stands alone, with no imports and no closures over this module.
 *
 * As Twitch's player frame does, the frame measures itself (its own window, so it works however deeply it is
 * nested) and starts by itself only when it is displayed and at least the minimum size; otherwise it reports that
 * playback is blocked, and waits for the page's `play()`. It talks with the embed script in its parent window.
 * Like Twitch's, it shows an offline channel instead of video: a stream that ends is told as ENDED then OFFLINE, a
 * channel offline from the start as OFFLINE after READY, and one that comes back as ONLINE, after which it starts
 * by itself again as at load.
 */

/**
 * @param {{autoplay: boolean, minWidth: number, minHeight: number, livePath: string | null}} settings
 * @param {{start(): void, pause(): void, setRendition(group: string): void} | null} clip the clip player, if any
 */
export function runPlayerFrame(settings, clip) {
  const embedder = window.parent !== window ? window.parent : null;
  const tell = (message) => {
    if (embedder) embedder.postMessage(Object.assign({ fakeTwitchFrame: true }, message), '*');
  };
  let ready = false;
  let playing = false;
  // Only a frame asked to autoplay waits to start by itself; a pause by the page ends the wait.
  let waiting = settings.autoplay;
  // Unknown until the first intersection report: nothing is decided before it.
  let intersecting = null;
  let lastBlocked = '';
  let live = true;
  // The stream's state comes first, as Twitch's player knows it before it starts: nothing is decided before it.
  let heard = !settings.livePath;

  const measure = () => {
    const width = window.innerWidth;
    const height = window.innerHeight;
    const visible = document.visibilityState === 'visible' && width > 0 && height > 0 && intersecting !== false;
    return { width, height, visible };
  };
  const meets = (m) => m.visible && m.width >= settings.minWidth && m.height >= settings.minHeight;

  function start(by) {
    if (playing || !live) return;
    playing = true;
    waiting = false;
    document.body.dataset.playing = by;
    delete document.body.dataset.blocked;
    if (clip) clip.start();
    tell(Object.assign({ type: 'playing', by }, measure()));
  }

  function check() {
    if (!heard || intersecting === null) return;
    const m = measure();
    if (!ready) {
      ready = true;
      tell(Object.assign({ type: 'ready' }, m));
      if (!live) tell(Object.assign({ type: 'offline' }, m));
    } else {
      tell(Object.assign({ type: 'size' }, m));
    }
    if (!waiting || playing || !live) return;
    if (meets(m)) {
      start('autoplay');
      return;
    }
    // Told once per size and visibility: a resize burst does not flood the page.
    const key = `${m.width}x${m.height}:${m.visible}`;
    if (key === lastBlocked) return;
    lastBlocked = key;
    document.body.dataset.blocked = key;
    tell(Object.assign({ type: 'blocked' }, m));
  }

  window.addEventListener('message', (event) => {
    const data = event.data;
    if (event.source !== embedder || !data || data.fakeTwitchPage !== true) return;
    if (data.type === 'play') start('play');
    else if (data.type === 'pause') {
      playing = false;
      waiting = false;
      delete document.body.dataset.playing;
      if (clip) clip.pause();
    } else if (data.type === 'quality' && typeof data.group === 'string') {
      if (clip) clip.setRendition(data.group);
      document.body.dataset.quality = data.group;
    }
  });

  function streamChanged(nowLive) {
    if (!heard) {
      heard = true;
      live = nowLive;
      document.body.dataset.live = String(live);
      check();
      return;
    }
    if (nowLive === live) return;
    live = nowLive;
    document.body.dataset.live = String(live);
    if (!ready) return;
    if (!live) {
      const wasPlaying = playing;
      playing = false;
      waiting = false;
      delete document.body.dataset.playing;
      if (clip) clip.pause();
      if (wasPlaying) tell(Object.assign({ type: 'ended' }, measure()));
      tell(Object.assign({ type: 'offline' }, measure()));
      return;
    }
    tell(Object.assign({ type: 'online' }, measure()));
    waiting = settings.autoplay;
    lastBlocked = '';
    check();
  }

  if (settings.livePath) {
    const line = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + settings.livePath);
    line.addEventListener('message', (event) => {
      try {
        const state = JSON.parse(event.data);
        // JSON cannot carry NaN: a test's NaN arrives as null and is told on as it came.
        if ('latency' in state) tell({ type: 'stats', latency: state.latency });
        streamChanged(state.live !== false);
      } catch {
        // Not ours to judge: a frame that cannot read the line stays as it is.
      }
    });
    // Without the line the stream counts as live, so the frame still starts.
    line.addEventListener('close', () => heard || streamChanged(true));
  }

  const follow = () => {
    window.addEventListener('resize', () => ready && check());
    document.addEventListener('visibilitychange', () => ready && check());
  };
  if (typeof IntersectionObserver === 'function') {
    new IntersectionObserver((entries) => {
      intersecting = entries[entries.length - 1].isIntersecting;
      check();
    }).observe(document.documentElement);
  } else {
    intersecting = true;
    check();
  }
  follow();
}

/**
 * The clip player of a frame: feeds one rendition's clip through MediaSource in a loop, as a live stream's
 * segments arrive; a change of rendition swaps the source in place, never reloading the frame. Once a second
 * it reports what the engine did with it to PUT /embed/playback. Playback counters are read every 250 ms and
 * summed across resets, since engines reset them at seeks and at a new source.
 * @param {{channel: string, audioType: string, seconds: number, group: string,
 *   renditions: {group: string, videoType: string, fps: number}[]}} clip
 */
export function playClipInFrame(clip) {
  const video = document.getElementById('video');
  const frameId = Math.random().toString(36).slice(2);
  const rendition = (group) => clip.renditions.find((r) => r.group === group) || clip.renditions[0];
  let current = rendition(clip.group);
  let wanted = false;
  let tracks = [];
  let source = null;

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
    if (playingSince === null) return;
    // Counted now, so the frames and the playing time of a report are read at the same moment.
    sample();
    const { base, last } = counters;
    const body = JSON.stringify({
      frameId,
      channel: clip.channel,
      quality: current.group,
      fps: current.fps,
      totalFrames: base.total + last.total,
      droppedFrames: base.dropped + last.dropped,
      mediaSeconds: video.currentTime,
      playingSeconds: (performance.now() - playingSince) / 1000,
      stalls,
      error: video.error ? video.error.code : null,
    });
    // PUT, as each report replaces the frame's last: WebKit's HTTP stack opens a new connection for every request
    // of a method that is not idempotent (POST), which would cost a connection a second and push the segments'
    // kept-alive connections out of its pool.
    fetch('/embed/playback', { method: 'PUT', body }).catch(() => {});
  }

  // Keeps two loops ahead of the playhead and drops what lies far behind, as a live player does.
  function feed() {
    const now = video.currentTime;
    for (const { buffer, data } of tracks) {
      if (buffer.updating || !source || source.readyState !== 'open') continue;
      const ranges = buffer.buffered;
      const start = ranges.length ? ranges.start(0) : 0;
      const end = ranges.length ? ranges.end(ranges.length - 1) : 0;
      if (now - start > 3 * clip.seconds) buffer.remove(start, now - clip.seconds);
      else if (end - now < 2 * clip.seconds) buffer.appendBuffer(data);
    }
  }

  function open() {
    const opened = new MediaSource();
    source = opened;
    tracks = [];
    video.src = URL.createObjectURL(opened);
    opened.addEventListener(
      'sourceopen',
      async () => {
        const files = [['/embed/clip/' + current.group + '/video.mp4' + (clip.look ? '?look=' + clip.look : ''), current.videoType], ['/embed/clip/audio.mp4', clip.audioType]];
        const loaded = [];
        for (const [path, type] of files) {
          const reply = await fetch(path);
          if (!reply.ok || source !== opened) return;
          const data = await reply.arrayBuffer();
          const buffer = opened.addSourceBuffer(type);
          // Each append continues where the last ended, so the clip plays on like a stream.
          buffer.mode = 'sequence';
          buffer.addEventListener('updateend', feed);
          loaded.push({ buffer, data });
        }
        tracks = loaded;
        feed();
        if (wanted) video.play().catch(() => {});
      },
      { once: true },
    );
  }

  open();
  setInterval(feed, 500);
  setInterval(sample, 250);
  setInterval(report, 1000);

  return {
    start() {
      wanted = true;
      video.play().catch(() => {});
    },
    pause() {
      wanted = false;
      video.pause();
    },
    setRendition(group) {
      const next = rendition(group);
      if (next === current) return;
      current = next;
      open();
    },
  };
}

/**
 * Embed-script side of the link with one frame: hands the frame's messages to `onMessage` (only those from
 * that frame's window) and sends the page's requests to it.
 * @param {HTMLIFrameElement} frame
 * @param {(message: object) => void} onMessage
 */
export function linkPlayerFrame(frame, onMessage) {
  const listener = (event) => {
    const data = event.data;
    if (event.source !== frame.contentWindow || !data || data.fakeTwitchFrame !== true) return;
    onMessage(data);
  };
  window.addEventListener('message', listener);
  return {
    send(message) {
      if (frame.contentWindow) frame.contentWindow.postMessage(Object.assign({ fakeTwitchPage: true }, message), '*');
    },
    close() {
      window.removeEventListener('message', listener);
    },
  };
}
