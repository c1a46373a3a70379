// A long session in the real host against a floor of the same engine, side by side over the same minutes: nine
// tiles playing the fake service's H.264 clip, chat on every tile, the badge polling, access tokens that expire
// every few minutes and EventSub sockets that Twitch hands over or loses now and then. The floor is a bare web
// view showing the same nine player frames, nothing else. Every sample (30 s by default) reads the memory of both
// process trees per process, their CPU, the page's DOM nodes, chat lines, timers and listeners, the requests the
// fake service saw per minute, the statistics tool's runs, the open sockets and the live subscriptions. At the end
// it prints the first and last figures and the growth per hour (least squares), with the host's memory growth
// against the floor's.
//
// SOAK_MINUTES (default 10), SOAK_SAMPLE_SECONDS (30), SOAK_CHAT_RATE (messages per second per channel, 7; 0: none),
// SOAK_TOKEN_SECONDS (lifetime of each access token, 180), SOAK_SOCKET_EVENT_SECONDS (in turn a socket handover,
// a lost socket and a 15 s network outage, 150; 0: none), SOAK_COMPOSITING=on (forced on in both trees; otherwise forced
// off, which is what the host chooses itself under software GL),
// SOAK_VIDEO=off (player frames without the clip, in both trees: what the page costs apart from the video).
import { watch } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { SOURCE_GROUP } from '../testing/fake-twitch/player-clip.mjs';
import { CHAT_SUBSCRIPTION_TYPES } from '../testing/fake-twitch/moderation-events.mjs';
import { RAID_TYPE } from '../testing/fake-twitch/raids.mjs';

/** What the page subscribes per channel: its chat's types and its raids. */
const PER_CHANNEL = [...CHAT_SUBSCRIPTION_TYPES, RAID_TYPE].length;
import { privateRuntimeDir, withTimeout } from '../testing/harness/host.mjs';
import { NINE_PLAYER_WINDOW, addChannelBySearch, playingChannels, signInThroughBridge, sizeWindow, startHostJourneyWorld } from '../testing/harness/hostJourney.mjs';
import { askRenditions, floorPage, playerFrame, serveFloor, startBareWebView } from './floor.mjs';
import { recordFigure } from './figures.mjs';
import { memoryBy, memoryTotals, mib, ownDescendantRunning, sum, treeCpuSeconds, treeMemory } from './process_tree.mjs';
import { benchNumber } from './settings.mjs';
import { VIEWER, NINE_NAMES, channelsNamed, until } from '../testing/world/index.mjs';

const MINUTES = benchNumber('SOAK_MINUTES', 10, 0.2);
const SAMPLE_SECONDS = benchNumber('SOAK_SAMPLE_SECONDS', 30, 2);
const CHAT_RATE = benchNumber('SOAK_CHAT_RATE', 7, 7);
const TOKEN_SECONDS = benchNumber('SOAK_TOKEN_SECONDS', 180, 180);
const SOCKET_EVENT_SECONDS = benchNumber('SOAK_SOCKET_EVENT_SECONDS', 150, 4);
const OUTAGE_MS = 15_000;
const COMPOSITING = process.env.SOAK_COMPOSITING === 'on';
/** The engine's own variables, which the host's compositing policy leaves to the user. */
const COMPOSITING_ENV = COMPOSITING
  ? { WEBKIT_FORCE_COMPOSITING_MODE: '1', WEBKIT_DISABLE_COMPOSITING_MODE: undefined }
  : { WEBKIT_FORCE_COMPOSITING_MODE: undefined, WEBKIT_DISABLE_COMPOSITING_MODE: '1' };
const VIDEO = process.env.SOAK_VIDEO !== 'off';
const BIN = process.env.TESSELLON_BIN_DIR;
const FLOOR_PORT = 17803;
// A machine busy with nine videos is slow to get them all playing and the chat shown.
const SETTLE_TIMEOUT_MS = 90_000;

const CHANNELS = channelsNamed(NINE_NAMES);
const FLOOR_CHANNELS = NINE_NAMES.map((_, i) => `floor${i + 1}`);

/** Counts in the page of what piles up when something is set up again and again without being taken down. */
const PAGE_PROBE = `(() => {
  if (window.__soak) return;
  const intervals = new Set();
  const timeouts = new Set();
  const listeners = { window: 0, document: 0 };
  const sockets = new Set();
  const { setTimeout: st, clearTimeout: ct, setInterval: si, clearInterval: ci } = window;
  window.setTimeout = function (fn, ms, ...args) {
    const id = st.call(window, function (...a) { timeouts.delete(id); return typeof fn === 'function' ? fn.apply(this, a) : undefined; }, ms, ...args);
    timeouts.add(id);
    return id;
  };
  window.setInterval = function (...args) { const id = si.apply(window, args); intervals.add(id); return id; };
  const clear = (id) => { timeouts.delete(id); intervals.delete(id); };
  window.clearTimeout = function (id) { clear(id); return ct.call(window, id); };
  window.clearInterval = function (id) { clear(id); return ci.call(window, id); };
  const kind = (target) => (target === window ? 'window' : target === document ? 'document' : null);
  const add = EventTarget.prototype.addEventListener;
  const remove = EventTarget.prototype.removeEventListener;
  EventTarget.prototype.addEventListener = function (...args) { const k = kind(this); if (k) listeners[k]++; return add.apply(this, args); };
  EventTarget.prototype.removeEventListener = function (...args) { const k = kind(this); if (k) listeners[k]--; return remove.apply(this, args); };
  const NativeSocket = window.WebSocket;
  window.WebSocket = new Proxy(NativeSocket, {
    construct(target, args) {
      const socket = Reflect.construct(target, args);
      sockets.add(socket);
      socket.addEventListener('close', () => sockets.delete(socket));
      return socket;
    },
  });
  // A 2 s interval of our own, what the badge's poll should match, and the badge's updates.
  let ticks = 0;
  si.call(window, () => ticks++, 2000);
  let badgeUpdates = 0;
  new MutationObserver((records) => { for (const r of records) if (r.target.closest('.network-indicator')) badgeUpdates++; }).observe(document.body, { attributes: true, attributeFilter: ['title'], subtree: true });
  window.__soak = () => ({
    ticks,
    badgeUpdates,
    nodes: document.getElementsByTagName('*').length,
    iframes: document.getElementsByTagName('iframe').length,
    chatLines: [...document.querySelectorAll('.chat-panel')].map((p) => p.querySelectorAll('.chat-line').length),
    timeouts: timeouts.size,
    intervals: intervals.size,
    windowListeners: listeners.window,
    documentListeners: listeners.document,
    sockets: sockets.size,
  });
})();`;

/**
 * The floor's page: the same nine player frames at the sizes the host's tiles give them, in a plain grid, each
 * playing the rendition `groups` names (the one the host's player in that place played).
 */
function floorOf(fakeUrl, width, height, groups) {
  return floorPage({
    css: `body{margin:0;background:#18181b;display:grid;grid-template-columns:repeat(3,${width}px);gap:8px}`,
    frames: FLOOR_CHANNELS.map((channel) => playerFrame(fakeUrl, channel, `width="${width}" height="${height}" frameborder="0"`)),
    script: askRenditions(groups),
  });
}

/** The rendition each channel's player in the host last reported, the source where it reported none. */
const renditionsPlayed = (fake) => {
  const played = new Map(fake.listPlayback().map((r) => [r.channel, r.quality]));
  return CHANNELS.map((c) => played.get(c.login) ?? SOURCE_GROUP);
};

/** Runs of the statistics tool, told apart by the writes each run makes to its state file in the runtime directory. */
function countToolRuns(runtimeDir) {
  let runs = 0;
  let lastWrite = -Infinity;
  const watcher = watch(runtimeDir, (_, name) => {
    if (!name?.startsWith('tessellon-nettop-')) return;
    const now = performance.now();
    // One run truncates and writes within a few milliseconds; polls come seconds apart.
    if (now - lastWrite > 150) runs++;
    lastWrite = now;
  });
  return { runs: () => runs, close: () => watcher.close() };
}

/** Rendered video frames per second of the frames whose channel is in `channels`, since the previous call. */
function frameRate(fake, channels) {
  let previous = null;
  return () => {
    const now = new Map(fake.listPlayback().filter((r) => channels.has(r.channel)).map((r) => [r.frameId, r]));
    const at = performance.now();
    let rate = null;
    if (previous) {
      let frames = 0;
      for (const [id, r] of now) frames += r.totalFrames - (previous.reports.get(id)?.totalFrames ?? r.totalFrames);
      rate = frames / ((at - previous.at) / 1000);
    }
    previous = { reports: now, at };
    return { rate, frames: now.size };
  };
}

/** Requests of one sample window, per minute, by what they are for. */
/** Requests of one sample window by what they are for; answered ones only where a 401 and its retry would count twice. */
function requestCounts(entries) {
  const count = (test) => entries.filter(test).length;
  const ok = (e) => e.status >= 200 && e.status < 300;
  const is = (method, path) => (e) => e.method === method && e.path === path;
  return {
    streams: count((e) => is('GET', '/helix/streams')(e) && ok(e)),
    followers: count((e) => is('GET', '/helix/channels/followers')(e) && ok(e)),
    unauthorized: count((e) => e.path.startsWith('/helix/') && e.status === 401),
    refreshes: count((e) => is('POST', '/oauth2/token')(e) && e.body?.grant_type === 'refresh_token'),
    subscribes: count((e) => is('POST', '/helix/eventsub/subscriptions')(e) && ok(e)),
    unsubscribes: count(is('DELETE', '/helix/eventsub/subscriptions')),
    sockets: count((e) => e.path === '/ws' && e.upgrade),
    playerLoads: count(is('GET', '/embed/player')),
    embedScript: count(is('GET', '/js/embed/v1.js')),
    // Everything the page itself asks for, the players' own clip and reports left out.
    page: count((e) => !e.path.startsWith('/embed/')),
  };
}

/** Least-squares slope of y over t (seconds), per hour. */
function slopePerHour(points) {
  const n = points.length;
  if (n < 2) return 0;
  const mt = sum(points.map((p) => p.t)) / n;
  const my = sum(points.map((p) => p.y)) / n;
  const num = sum(points.map((p) => (p.t - mt) * (p.y - my)));
  const den = sum(points.map((p) => (p.t - mt) ** 2));
  return den > 0 ? (num / den) * 3600 : 0;
}

/** Per-process memory keyed by the executable's name (nettop, which comes and goes every 2 s, left out). */
function memoryByProcess(root) {
  const processes = treeMemory(root).processes.filter((p) => p.name !== 'nettop');
  return { ...memoryTotals(processes), byName: memoryBy(processes, (p) => p.name) };
}

if (!BIN) throw new Error('TESSELLON_BIN_DIR must name the build tree bin directory');
let runtime;
const world = await startHostJourneyWorld({
  fakeSettings: { tokenExpiresIn: TOKEN_SECONDS },
  playerClip: VIDEO,
  seed: {
    users: [VIEWER, ...CHANNELS],
    channels: CHANNELS.map((c, i) => ({ broadcaster_id: c.id, is_live: true, viewer_count: 1000 * (i + 1), game_name: 'Celeste' })),
  },
  driverEnv: (home) => {
    runtime = privateRuntimeDir(home);
    return { ...home.env, XDG_RUNTIME_DIR: runtime, ...COMPOSITING_ENV };
  },
});
const { fake, driver } = world;
const floorHome = world.freshHome();
const toolRuns = countToolRuns(runtime);
let floor = null;
let floorServer = null;
try {
  const session = await driver.newSession();
  await sizeWindow(session);
  await signInThroughBridge(session, fake, { timeoutMs: 30_000 });
  await session.execute(PAGE_PROBE);
  for (const [i, channel] of CHANNELS.entries()) await addChannelBySearch(session, channel, i + 1, { tiles: '.sortable-tile' });
  const hostChannels = new Set(CHANNELS.map((c) => c.login));
  const ninePlaying = (channels) => () => playingChannels(fake, channels).size === 9;
  if (VIDEO) await until(ninePlaying(hostChannels), 'nine playing players in the host', { timeoutMs: SETTLE_TIMEOUT_MS });
  await until(async () => (await session.execute('return window.__soak().chatLines.length')) === 9, 'nine chat panels', { timeoutMs: SETTLE_TIMEOUT_MS });

  const [width, height] = await session.execute(`const f = document.querySelector('.sortable-tile iframe'); return [f.clientWidth, f.clientHeight];`);
  floorServer = await serveFloor(FLOOR_PORT);
  floorServer.setPage(floorOf(fake.url, width, height, renditionsPlayed(fake)));
  floor = startBareWebView(floorServer.url, { ...floorHome.env, ...COMPOSITING_ENV }, NINE_PLAYER_WINDOW);
  const floorChannels = new Set(FLOOR_CHANNELS);
  const floorLoaded = () => {
    const loaded = new Set(fake.requests({ method: 'GET', path: '/embed/player' }).map((e) => e.query.channel));
    return FLOOR_CHANNELS.every((c) => loaded.has(c));
  };
  if (VIDEO) await until(ninePlaying(floorChannels), 'nine playing players in the floor', { timeoutMs: SETTLE_TIMEOUT_MS });
  else await until(floorLoaded, 'nine player frames loaded in the floor', { timeoutMs: SETTLE_TIMEOUT_MS });

  if (CHAT_RATE > 0) fake.startChatFlood({ broadcasterIds: CHANNELS.map((c) => c.id), perSecond: CHAT_RATE });
  const host = ownDescendantRunning('tessellon-automation');
  const hostFrames = frameRate(fake, hostChannels);
  const floorFrames = frameRate(fake, floorChannels);
  console.log(`soak: ${MINUTES} min, a sample every ${SAMPLE_SECONDS} s; nine tiles ${width}x${height} playing, chat ${CHAT_RATE} msg/s per channel, ` +
    `tokens live ${TOKEN_SECONDS} s, a socket handover, loss or network outage in turn every ${SOCKET_EVENT_SECONDS || 'never'} s, compositing ${COMPOSITING ? 'on' : 'off'}, ` +
    `${VIDEO ? 'players on the H.264 clip' : 'players without video'}; ` +
    `floor: the same nine frames in a bare web view alongside, at the host's renditions`);
  console.log('  t(s)  host RSS/PSS MiB  floor RSS/PSS  host/floor CPU %  nodes  chat lines  timeouts/intervals  win/doc listeners  ' +
    'streams+followers/min  tool runs/min  subs  sockets  loads  refreshes  video fps host/floor');

  const samples = [];
  // A page that does not answer the driver within a minute is itself a finding; its last figures stand in.
  let unanswered = 0;
  const pageFigures = (previous) =>
    withTimeout(session.execute('return window.__soak()'), 60_000, 'the page figures').catch((error) => {
      if (!previous) throw error;
      unanswered++;
      console.log(`  (the page did not answer the driver within 60 s: ${error.message})`);
      return previous;
    });
  const start = performance.now();
  let cpu = { host: treeCpuSeconds(host), floor: treeCpuSeconds(floor.pid), at: start, toolRuns: toolRuns.runs() };
  fake.clearRequests();
  hostFrames();
  floorFrames();
  let socketEvents = 0;
  let nextSocketEvent = SOCKET_EVENT_SECONDS > 0 ? start + SOCKET_EVENT_SECONDS * 1000 : Infinity;
  for (let t = 0; t <= MINUTES * 60; t += SAMPLE_SECONDS) {
    const due = start + t * 1000;
    while (performance.now() < due) {
      if (performance.now() >= nextSocketEvent) {
        // Twitch moves a session now and then, a network can drop one without a word, and a laptop's network
        // goes away for a while (everything is cut, nothing answers).
        const open = fake.listSockets().filter((s) => s.open);
        if (open.length === 1) {
          const kind = socketEvents % 3;
          if (kind === 0) fake.reconnectSocket({ socketId: open[0].socketId });
          else if (kind === 1) fake.dropSocket({ socketId: open[0].socketId });
          else await fake.setReachable({ reachable: false, forMs: OUTAGE_MS });
          socketEvents++;
        }
        nextSocketEvent += SOCKET_EVENT_SECONDS * 1000;
      }
      await sleep(Math.min(1000, due - performance.now()));
    }
    const now = performance.now();
    const seconds = (now - cpu.at) / 1000;
    // Read and emptied at once, which also keeps the fake's log small over a long run.
    const entries = fake.requests();
    fake.clearRequests();
    const next = { host: treeCpuSeconds(host), floor: treeCpuSeconds(floor.pid), at: now, toolRuns: toolRuns.runs() };
    const sample = {
      t,
      host: memoryByProcess(host),
      floor: memoryByProcess(floor.pid),
      cpu: t === 0 ? null : { host: ((next.host - cpu.host) / seconds) * 100, floor: ((next.floor - cpu.floor) / seconds) * 100 },
      page: await pageFigures(samples.at(-1)?.page),
      seconds,
      requests: t === 0 ? null : requestCounts(entries),
      toolRuns: t === 0 ? null : next.toolRuns - cpu.toolRuns,
      subscriptions: fake.listSubscriptions().length,
      openSockets: fake.listSockets().filter((s) => s.open).length,
      video: { host: hostFrames(), floor: floorFrames() },
    };
    cpu = next;
    samples.push(sample);
    const r = sample.requests && Object.fromEntries(Object.entries(sample.requests).map(([k, n]) => [k, (n * 60) / seconds]));
    const f1 = (x) => (x === null ? '-' : x.toFixed(1));
    console.log(`  ${String(t).padStart(4)}  ${mib(sample.host.rss)}/${mib(sample.host.pss)}  ${mib(sample.floor.rss)}/${mib(sample.floor.pss)}  ` +
      `${f1(sample.cpu?.host ?? null)}/${f1(sample.cpu?.floor ?? null)}  ${sample.page.nodes}  ${sample.page.chatLines.join(',')}  ` +
      `${sample.page.timeouts}/${sample.page.intervals}  ${sample.page.windowListeners}/${sample.page.documentListeners}  ` +
      `${r ? `${f1(r.streams)}+${f1(r.followers)}` : '-'}  ${sample.toolRuns === null ? '-' : f1((sample.toolRuns * 60) / seconds)}  ${sample.subscriptions}  ${sample.openSockets}(${sample.page.sockets})  ` +
      `${r ? f1(r.playerLoads) : '-'}  ${r ? f1(r.refreshes) : '-'}  ${f1(sample.video.host.rate)}/${f1(sample.video.floor.rate)}`);
  }

  const first = samples[0];
  const last = samples.at(-1);
  const later = samples.slice(1);
  const mean = (f) => sum(later.map(f)) / later.length;
  const slope = (f) => slopePerHour(samples.map((s) => ({ t: s.t, y: f(s) })));
  const perHour = (kib) => `${kib >= 0 ? '+' : ''}${(kib / 1024).toFixed(0)} MiB/h`;
  const ratio = (a, b) => (b > 0 ? `${(a / b).toFixed(2)}x` : `n/a (floor ${perHour(b)})`);
  const minutesRun = last.t / 60;
  console.log(`== soak, ${minutesRun.toFixed(1)} min, ${samples.length} samples`);
  for (const key of ['rss', 'pss']) {
    const h = slope((s) => s.host[key]);
    const f = slope((s) => s.floor[key]);
    if (key === 'rss') {
      recordFigure('soak-growth', `${minutesRun.toFixed(1)} min`, f > 0 ? h / f : null,
        `${ratio(h, f)}: host ${perHour(h)}, floor ${perHour(f)}`);
    }
    console.log(`  ${key.toUpperCase()}: host ${mib(first.host[key])} -> ${mib(last.host[key])} (${perHour(h)}), ` +
      `floor ${mib(first.floor[key])} -> ${mib(last.floor[key])} (${perHour(f)}); growth host/floor ${ratio(h, f)}; ` +
      `host above floor ${mib(first.host[key] - first.floor[key])} -> ${mib(last.host[key] - last.floor[key])} (${perHour(h - f)})`);
  }
  // The engine frees garbage in large steps (a collection every few minutes gives back hundreds of MiB), so the
  // slope of every sample mixes growth with where the run stopped on that saw tooth. The lowest sample of each
  // quarter of the run tells memory kept from memory not yet collected.
  const quarters = [0, 1, 2, 3].map((q) => later.slice(Math.floor((q * later.length) / 4), Math.floor(((q + 1) * later.length) / 4)));
  if (quarters.every((q) => q.length > 0)) {
    for (const tree of ['host', 'floor']) {
      const troughs = quarters.map((q) => q.reduce((low, s) => (s[tree].rss < low[tree].rss ? s : low)));
      const kept = slopePerHour(troughs.map((s) => ({ t: s.t, y: s[tree].rss })));
      const peak = later.reduce((high, s) => Math.max(high, s[tree].rss), 0);
      console.log(`  ${tree} RSS, lowest of each quarter: ${troughs.map((s) => `${mib(s[tree].rss)} at ${s.t} s`).join(', ')} (${perHour(kept)}); peak ${mib(peak)}`);
    }
  }
  for (const [tree, label] of [['host', 'host'], ['floor', 'floor']]) {
    const names = Object.keys(last[tree].byName);
    console.log(`  ${label} per process: ` + names.map((name) => {
      const of = (s) => s[tree].byName[name] ?? { rss: 0, pss: 0, count: 0 };
      return `${name}×${of(last).count} RSS ${mib(of(first).rss)} -> ${mib(of(last).rss)} (${perHour(slope((s) => of(s).rss))}), ` +
        `PSS ${mib(of(first).pss)} -> ${mib(of(last).pss)} (${perHour(slope((s) => of(s).pss))})`;
    }).join('; '));
  }
  const pageSlope = (key) => slope((s) => s.page[key]).toFixed(0);
  console.log(`  DOM nodes ${first.page.nodes} -> ${last.page.nodes} (${pageSlope('nodes')}/h); iframes ${first.page.iframes} -> ${last.page.iframes}; ` +
    `chat lines on the page per panel ${Math.min(...last.page.chatLines)}-${Math.max(...last.page.chatLines)} (at the start ${Math.min(...first.page.chatLines)}-${Math.max(...first.page.chatLines)})`);
  console.log(`  page timers: timeouts pending ${first.page.timeouts} -> ${last.page.timeouts} (${pageSlope('timeouts')}/h), ` +
    `intervals ${first.page.intervals} -> ${last.page.intervals}; listeners window ${first.page.windowListeners} -> ${last.page.windowListeners}, ` +
    `document ${first.page.documentListeners} -> ${last.page.documentListeners}; the page's own sockets open ${first.page.sockets} -> ${last.page.sockets}`);
  console.log(`  CPU (% of one core), mean: host ${mean((s) => s.cpu.host).toFixed(0)} %, floor ${mean((s) => s.cpu.floor).toFixed(0)} %; ` +
    `first window host ${later[0].cpu.host.toFixed(0)} %, last ${last.cpu.host.toFixed(0)} % (${slope((s) => s.cpu?.host ?? later[0].cpu.host).toFixed(0)} %/h)`);
  console.log(`  video frames per second, all nine: host ${mean((s) => s.video.host.rate).toFixed(0)}, floor ${mean((s) => s.video.floor.rate).toFixed(0)} (real time 270)`);
  // Over the whole run: a window shorter than the tiles' 60 s period holds one poll or none.
  const total = (key) => sum(later.map((s) => s.requests[key]));
  const runSeconds = sum(later.map((s) => s.seconds));
  const perMinute = (n) => ((n * 60) / runSeconds).toFixed(1);
  const range = (xs) => `${Math.min(...xs).toFixed(1)}-${Math.max(...xs).toFixed(1)}`;
  const windowRates = (f) => range(later.map((s) => (f(s) * 60) / s.seconds));
  const ticks = last.page.ticks - first.page.ticks;
  console.log(`  per minute over the run: tile polls answered per tile ${perMinute((total('streams') + total('followers')) / 9)} (expected 2); ` +
    `statistics tool runs ${perMinute(sum(later.map((s) => s.toolRuns)))} (windows ${windowRates((s) => s.toolRuns)}), badge updates ` +
    `${perMinute(last.page.badgeUpdates - first.page.badgeUpdates)}, a 2 s interval of the engine's ${perMinute(ticks)} (expected 30); ` +
    `401 replies ${perMinute(total('unauthorized'))}, refreshes ${perMinute(total('refreshes'))} (one per token lifetime: ${(60 / TOKEN_SECONDS).toFixed(1)}), ` +
    `subscriptions made ${perMinute(total('subscribes'))}, deleted ${perMinute(total('unsubscribes'))}, sockets opened ${perMinute(total('sockets'))}, ` +
    `player loads ${perMinute(total('playerLoads'))}, embed script ${perMinute(total('embedScript'))}, all of the page's requests ${perMinute(total('page'))} ` +
    `(windows ${windowRates((s) => s.requests.page)})`);
  console.log(`  EventSub: ${socketEvents} events (socket handovers, losses and outages in turn); live subscriptions ${range(samples.map((s) => s.subscriptions))} (expected ${PER_CHANNEL * CHANNELS.length}: ${PER_CHANNEL} per channel), ` +
    `open sockets ${range(samples.map((s) => s.openSockets))} (expected 1)`);
  if (unanswered > 0) console.log(`  the page left the driver unanswered for a minute in ${unanswered} of ${samples.length} samples`);
  const flood = fake.chatFloodStatus();
  console.log(`  chat: sent ${sum(flood.channels.map((c) => c.sent))}, reached a socket ${sum(flood.channels.map((c) => c.delivered))}`);
  await session.close().catch(() => {});
} catch (error) {
  console.error(`soak failed; the end of the driver's log (the host's output):\n${driver.log().slice(-4000)}`);
  throw error;
} finally {
  fake.stopChatFlood();
  await floor?.stop();
  floorServer?.close();
  toolRuns.close();
  await world.stop();
}
