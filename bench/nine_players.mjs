// Nine players in the real host against the same nine videos in a bare page of the same engine, interleaved
// in one run, for each compositing mode. Every player frame plays the fake Twitch service's H.264 clip
// (720p30) and reports its playback; CPU and memory come from the process tree each run started.
// Run by bench/run under a virtual display; it uses fixed loopback ports (1420, 17800, 17810), so on a shared
// machine run it in a network namespace of its own.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { floorPage, playerFrame, serveFloor, startBareWebView } from './floor.mjs';
import { median, memoryBy, memoryTotals, mib, ownDescendantRunning, treeCpuSeconds, treeMemory } from './process_tree.mjs';
import { ensurePlayerClip, CLIP } from '../testing/fake-twitch/player-clip.mjs';
import { startFakeTwitch } from '../testing/fake-twitch/server.mjs';
import { freshDataHome, systemBrowserStub } from '../testing/harness/host.mjs';
import { startKeyring } from '../testing/harness/keyring.mjs';
import { startDriver } from '../testing/harness/webdriver.mjs';
import {
  NINE_NAMES, NINE_PLAYER_WINDOW, VIEWER, addChannelBySearch, channelsNamed, pointerDrag, signInWithDeviceCode, sizeWindow,
  waitForMainView,
} from '../testing/harness/hostJourney.mjs';
import { until } from '../testing/harness/until.mjs';
import { recordFigure } from './figures.mjs';
import { benchList, benchNumber } from './settings.mjs';

const binDir = process.env.TESSELLON_BIN_DIR;
const PAIRS = benchNumber('BENCH_PAIRS', 3, 1);
const WARM_UP_MS = benchNumber('BENCH_WARM_UP_MS', 5000, 0);
const WINDOW_MS = benchNumber('BENCH_WINDOW_MS', 20000, 2000);
const DROPS = benchNumber('BENCH_DROPS', 5, 1);
const FLOOR_PORT = 17810;
// A machine busy with nine videos answers slowly.
const UI_TIMEOUT_MS = 60000;
const CLIP_DIR = process.env.BENCH_CLIP_DIR ?? join(binDir, '..', 'player-clip');

// Environment of each mode, given to host and floor alike: compositing forced on or off, each also without
// GStreamer's GL video sink, and "shipped", which leaves the choice to the host (BENCH_MODES=on,off picks some).
const MODES = {
  shipped: {},
  on: { WEBKIT_DISABLE_COMPOSITING_MODE: '0', WEBKIT_FORCE_COMPOSITING_MODE: '1' },
  'on-no-gl-sink': {
    WEBKIT_DISABLE_COMPOSITING_MODE: '0',
    WEBKIT_FORCE_COMPOSITING_MODE: '1',
    WEBKIT_GST_DISABLE_GL_SINK: '1',
  },
  off: { WEBKIT_DISABLE_COMPOSITING_MODE: '1' },
  'off-no-gl-sink': { WEBKIT_DISABLE_COMPOSITING_MODE: '1', WEBKIT_GST_DISABLE_GL_SINK: '1' },
};
const chosenModes = benchList('BENCH_MODES', Object.keys(MODES), ['shipped']);

const CHANNELS = channelsNamed(NINE_NAMES);

// Counts the top page's animation frames; read twice to get the rate over a window.
const FRAME_COUNTER = `if (!window.__benchFrames) {
  window.__benchFrames = 0;
  const tick = () => { window.__benchFrames += 1; requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
}`;

/** The floor: the same player frames, absolutely placed where the host showed them, and nothing else. */
function floorOf(fakeUrl, rects) {
  return floorPage({
    css: 'html,body{margin:0;height:100%;background:#18181b}iframe{position:absolute;border:0}',
    frames: rects.map((r, i) =>
      playerFrame(fakeUrl, CHANNELS[i].login, `style="left:${r.x}px;top:${r.y}px;width:${r.width}px;height:${r.height}px" allowfullscreen`),
    ),
    script: `${FRAME_COUNTER}
setInterval(() => fetch('/frames', { method: 'POST', body: String(window.__benchFrames) }), 250);`,
  });
}

/** The frames that appeared after `known`, once all nine are playing. */
async function nineNewFrames(fake, known) {
  const fresh = () => fake.listPlayback().filter((p) => !known.has(p.frameId) && p.playingSeconds > 0);
  await until(() => fresh().length >= 9, () => `nine players to start playing (${fresh().length} of 9)`, { timeoutMs: 60_000 });
  return new Set(fresh().map((p) => p.frameId));
}

function playbackOf(fake, ids) {
  return new Map(fake.listPlayback().filter((p) => ids.has(p.frameId)).map((p) => [p.frameId, p]));
}

/** Frames shown against what real-time playback needs, over the window between two readings. */
function playbackFigures(before, after) {
  let shown = 0;
  let dropped = 0;
  let needed = 0;
  let stalls = 0;
  for (const [id, end] of after) {
    const start = before.get(id);
    if (!start) continue;
    shown += end.totalFrames - start.totalFrames;
    dropped += end.droppedFrames - start.droppedFrames;
    // Each frame's own rendition sets the pace (the source is 1080p60).
    needed += (end.playingSeconds - start.playingSeconds) * (end.fps ?? CLIP.fps);
    stalls += end.stalls - start.stalls;
  }
  return { shownRatio: needed > 0 ? shown / needed : 0, engineDropped: dropped, stalls };
}

/** One measured run of an app whose process tree starts at `root`; `frames()` reads its page's frame count. */
async function measure(fake, known, root, frames) {
  const ids = await nineNewFrames(fake, known);
  ids.forEach((id) => known.add(id));
  await sleep(WARM_UP_MS);
  const pid = root();
  const cpuBefore = treeCpuSeconds(pid);
  const playBefore = playbackOf(fake, ids);
  const framesBefore = await frames();
  const t0 = performance.now();
  await sleep(WINDOW_MS);
  const seconds = (performance.now() - t0) / 1000;
  const framesAfter = await frames();
  const cpu = (100 * (treeCpuSeconds(pid) - cpuBefore)) / seconds;
  const memory = treeMemory(pid).processes;
  // Reports come every second: take the window between the two reports nearest its ends.
  const windowEnd = Date.now();
  await until(() => [...playbackOf(fake, ids).values()].every((p) => p.receivedAt > windowEnd), 'a playback report of every frame after the window', {
    timeoutMs: UI_TIMEOUT_MS,
    everyMs: 100,
  });
  const playback = playbackFigures(playBefore, playbackOf(fake, ids));
  const fps = (framesAfter.count - framesBefore.count) / ((framesAfter.at - framesBefore.at) / 1000);
  return { cpu, fps, ...playback, memory };
}

const processKind = (p) =>
  /WebKitWebProcess/.test(p.name) ? 'web' : /WebKitNetwork/.test(p.name) ? 'network' : /WebKitGPU/.test(p.name) ? 'gpu' : 'app';
const memoryByKind = (figures) => ({ ...memoryBy(figures, processKind), total: memoryTotals(figures) });

let signedIn = false;
// The first run signs in with the device code; later ones start signed in from the secret store.
async function signIn(session, fake) {
  if (signedIn) {
    await waitForMainView(session, { what: 'the main view from the stored tokens', timeoutMs: UI_TIMEOUT_MS });
    return;
  }
  await signInWithDeviceCode(session, fake, { timeoutMs: UI_TIMEOUT_MS });
  signedIn = true;
}

// From the release of a drag onto another cell to the second animation frame after the tiles' order changed:
// the frame that shows the swap has been painted once the frame after it begins.
const DROP_PROBE = `window.__dropToPaint = null;
addEventListener('pointerup', (event) => {
  const tiles = [...document.querySelectorAll('.sortable-tile')];
  const orderBefore = tiles.map((t) => t.style.order).join();
  const check = () => {
    if (tiles.map((t) => t.style.order).join() === orderBefore) return requestAnimationFrame(check);
    requestAnimationFrame(() => requestAnimationFrame(() => (window.__dropToPaint = performance.now() - event.timeStamp)));
  };
  requestAnimationFrame(check);
}, { capture: true, once: true });`;

/** Drags the top-left tile by its handle onto the bottom-right cell and times the drop to the painted swap. */
async function timedSwap(session) {
  const [handle, from, to] = await session.execute(`const tiles = [...document.querySelectorAll('.sortable-tile')]
      .sort((a, b) => Number(a.style.order) - Number(b.style.order));
    const centre = (el) => { const r = el.getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) }; };
    return [centre(tiles[0].querySelector('.stream-tile__handle')), centre(tiles[0]), centre(tiles.at(-1))];`);
  const target = { x: handle.x + to.x - from.x, y: handle.y + to.y - from.y };
  await session.execute(DROP_PROBE);
  await pointerDrag(session, handle, target, { moveMs: 400, pauseMs: 200 });
  await session.cmd('DELETE', '/actions');
  // A drag the engine did not turn into a swap (a missed pointer step under load) is counted, not waited for.
  const ms = await session.waitFor('window.__dropToPaint', { what: 'the swap to be painted', timeoutMs: 5000 }).catch(() => null);
  // The next drag starts from settled cells.
  await session.waitFor(
    "!document.querySelector('.drag-image') && [...document.querySelectorAll('.sortable-tile')].every((t) => !t.style.transform)",
    { what: 'the end of the drop glide' },
  );
  return ms;
}

async function hostRun(driver, fake, known) {
  const session = await driver.newSession();
  try {
    await sizeWindow(session);
    await signIn(session, fake);
    for (const [i, channel] of CHANNELS.entries()) {
      await addChannelBySearch(session, channel, i + 1, { tiles: '.sortable-tile', timeoutMs: UI_TIMEOUT_MS });
    }
    await session.waitFor("document.querySelectorAll('iframe').length === 9", { what: 'nine player frames', timeoutMs: UI_TIMEOUT_MS });
    const rects = await session.execute(
      "return [...document.querySelectorAll('iframe')].map((f) => { const r = f.getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }; })",
    );
    await session.execute(FRAME_COUNTER);
    const frames = async () => ({ count: await session.execute('return window.__benchFrames'), at: performance.now() });
    // The host is the driver's child running our binary; the driver itself is not part of the app.
    const root = () => ownDescendantRunning('tessellon-automation');
    const figures = await measure(fake, known, root, frames);
    const drops = [];
    for (let i = 0; i < DROPS; i++) drops.push(await timedSwap(session));
    const painted = drops.filter((ms) => ms !== null);
    return { ...figures, rects, dropToPaint: painted.length ? median(painted) : NaN, missedSwaps: DROPS - painted.length };
  } finally {
    await session.close();
  }
}

async function floorRun(fake, known, env) {
  const floor = startBareWebView(floorServer.url, env, NINE_PLAYER_WINDOW);
  try {
    return await measure(fake, known, () => floor.pid, async () => floorServer.frames());
  } finally {
    await floor.stop();
  }
}

const pct = (x) => `${(100 * x).toFixed(1)} %`;
const ratio = (a, b) => (b > 0 ? (a / b).toFixed(2) : 'n/a');

function report(mode, pairs) {
  const host = pairs.map((p) => p.host);
  const floor = pairs.map((p) => p.floor);
  const m = (runs, key) => median(runs.map((r) => r[key]));
  const ratios = (key) => pairs.map((p) => p.host[key] / p.floor[key]);
  const line = (label, key, format) => {
    const rs = ratios(key);
    console.log(
      `${label}: host ${format(m(host, key))}, floor ${format(m(floor, key))}, paired ratio median ${median(rs).toFixed(2)} (${Math.min(...rs).toFixed(2)}-${Math.max(...rs).toFixed(2)})`,
    );
  };
  console.log(`-- ${mode} (${pairs.length} pairs, ${WINDOW_MS / 1000} s windows)`);
  line('CPU, % of one core, whole process tree', 'cpu', (x) => `${x.toFixed(0)} %`);
  line('page frame rate', 'fps', (x) => `${x.toFixed(1)} fps`);
  line('frames shown of those real time needs', 'shownRatio', pct);
  console.log(
    `dropped-frame ratio (1 - shown/needed): host ${pct(1 - m(host, 'shownRatio'))}, floor ${pct(1 - m(floor, 'shownRatio'))}; ` +
      `engine-counted drops host ${m(host, 'engineDropped')}, floor ${m(floor, 'engineDropped')}; stalls host ${m(host, 'stalls')}, floor ${m(floor, 'stalls')}`,
  );
  const missed = host.reduce((sum, r) => sum + r.missedSwaps, 0);
  console.log(
    `drop to the painted swap (host, median of ${DROPS} swaps per run): ${m(host, 'dropToPaint').toFixed(0)} ms` +
      (missed ? ` (${missed} of ${DROPS * host.length} drags made no swap)` : ''),
  );
  const paired = (key) => median(ratios(key));
  const span = (key) => `${paired(key).toFixed(2)}x (${pairs.length} pairs)`;
  recordFigure('nine-cpu', mode, paired('cpu'), `${span('cpu')}: ${m(host, 'cpu').toFixed(0)} / ${m(floor, 'cpu').toFixed(0)} %`);
  recordFigure('nine-frames', mode, paired('shownRatio'), `${span('shownRatio')}: ${pct(m(host, 'shownRatio'))} / ${pct(m(floor, 'shownRatio'))}`);
  const pss = pairs.map((p) => memoryTotals(p.host.memory).pss / memoryTotals(p.floor.memory).pss);
  recordFigure('nine-memory', mode, median(pss), `${median(pss).toFixed(2)}x (${pairs.length} pairs)`);
  const hostMem = host.map((r) => memoryByKind(r.memory));
  const floorMem = floor.map((r) => memoryByKind(r.memory));
  for (const kind of ['app', 'web', 'network', 'total']) {
    const pick = (mems, field) => median(mems.map((k) => k[kind]?.[field] ?? 0));
    console.log(
      `memory ${kind === 'app' ? 'host / bare window' : kind === 'total' ? 'all processes' : `${kind} process`}: ` +
        `RSS ${mib(pick(hostMem, 'rss'))} vs ${mib(pick(floorMem, 'rss'))} (${ratio(pick(hostMem, 'rss'), pick(floorMem, 'rss'))}), ` +
        `PSS ${mib(pick(hostMem, 'pss'))} vs ${mib(pick(floorMem, 'pss'))} (${ratio(pick(hostMem, 'pss'), pick(floorMem, 'pss'))})`,
    );
  }
}

// The floor of "shipped" gets the mode the host picks on this machine.
const choice = execFileSync(join(binDir, 'compositing_choice'), { encoding: 'utf8' }).trim();
const shippedFloorEnv = { on: MODES.on, off: MODES.off, engine: {} }[choice];
console.log(`the host's compositing choice here: ${choice}`);

await ensurePlayerClip(CLIP_DIR);
const fake = await startFakeTwitch({ port: 17800, deviceInterval: 1, playerClipDir: CLIP_DIR, welcomeTimeoutMs: 0 });
fake.seed({
  users: [VIEWER, ...CHANNELS],
  channels: CHANNELS.map((c, i) => ({ broadcaster_id: c.id, is_live: true, viewer_count: 100 * (i + 1) })),
});
const floorServer = await serveFloor(FLOOR_PORT);
const keyring = await startKeyring();
const home = freshDataHome();
const browserStub = systemBrowserStub(home);
const known = new Set();
try {
  for (const mode of chosenModes) {
    const env = MODES[mode];
    if (!env) throw new Error(`unknown mode ${mode}; known: ${Object.keys(MODES).join(', ')}`);
    const base = { ...home.env, ...browserStub };
    // The driver turns compositing off for tests; "shipped" must leave the host its own choice.
    const driverEnv = { WEBKIT_DISABLE_COMPOSITING_MODE: undefined, ...base, ...env };
    const driver = await startDriver({ env: driverEnv });
    const pairs = [];
    try {
      for (let i = 0; i < PAIRS; i++) {
        // Alternate which goes first, so drift over the run does not favour one side.
        const runHost = async () => {
          const result = await hostRun(driver, fake, known);
          floorServer.setPage(floorOf(fake.url, result.rects));
          return result;
        };
        const floorEnv = mode === 'shipped' ? shippedFloorEnv : env;
        if (i % 2 === 0) {
          const host = await runHost();
          pairs.push({ host, floor: await floorRun(fake, known, floorEnv) });
        } else {
          const floor = await floorRun(fake, known, floorEnv);
          pairs.push({ host: await runHost(), floor });
        }
      }
    } finally {
      await driver.stop();
    }
    report(mode, pairs);
  }
} finally {
  floorServer.close();
  await keyring.stop();
  await fake.close();
  home.remove();
}
