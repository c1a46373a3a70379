// Nine players in the real host at 1920x1080, each playing the rendition its tile needs ("by size", as shipped) and
// all playing the source ("all source": a Twitch whose players ignore setQuality), against the same nine videos in a
// bare page of the same engine, all source ("floor") and at the renditions the host chose ("floor by size"); the
// four are interleaved in one run, for each compositing mode. Every player frame plays the fake Twitch service's H.264 clips and reports its playback; CPU and memory come
// from the process tree each run started. It also prints the players' sizes in every layout at three window sizes.
// Run by bench/run under a virtual display; it uses fixed loopback ports (1420, 17800, 17810), so on a shared
// machine run it in a network namespace of its own.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { askRenditions, floorPage, playerFrame, serveFloor, startBareWebView } from './floor.mjs';
import { median, memoryBy, memoryTotals, mib, ownDescendantRunning, treeCpuSeconds, treeMemory } from './process_tree.mjs';
import { ensurePlayerClip, CLIP } from '../testing/fake-twitch/player-clip.mjs';
import { systemBrowserStub } from '../testing/harness/host.mjs';
import { addChannelBySearch, pointerDrag, signInThroughBridge } from '../testing/harness/hostJourney.mjs';
import { recordFigure } from './figures.mjs';
import { benchList, benchNumber } from './settings.mjs';
import { NINE_NAMES, channelsNamed, seedWith, startWorld, until } from '../testing/world/index.mjs';

const binDir = process.env.TESSELLON_BIN_DIR;
// Rounds of one run of each arm (the variable keeps the name the other paired benches use).
const ROUNDS = benchNumber('BENCH_PAIRS', 3, 1);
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

/**
 * The floor: the same player frames, absolutely placed where the host showed them, and nothing else; with
 * `groups` (the rendition of each frame), each frame is asked for its rendition once loaded.
 */
function floorOf(fakeUrl, rects, groups = null) {
  const asked = groups ? askRenditions(groups) : '';
  return floorPage({
    css: 'html,body{margin:0;height:100%;background:#18181b}iframe{position:absolute;border:0}',
    frames: rects.map((r, i) =>
      playerFrame(fakeUrl, CHANNELS[i].login, `style="left:${r.x}px;top:${r.y}px;width:${r.width}px;height:${r.height}px" allowfullscreen`),
    ),
    script: `${FRAME_COUNTER}
${asked}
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
    // Each frame's own rendition sets the pace.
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
  return { cpu, fps, ...playback, memory, ids };
}

const processKind = (p) =>
  /WebKitWebProcess/.test(p.name) ? 'web' : /WebKitNetwork/.test(p.name) ? 'network' : /WebKitGPU/.test(p.name) ? 'gpu' : 'app';
const memoryByKind = (figures) => ({ ...memoryBy(figures, processKind), total: memoryTotals(figures) });

/**
 * Signs in with fresh tokens and an emptied Web Storage, so that no grid an earlier run saved comes back; frames that
 * played before this count as known.
 */
async function signIn(session, fake, known) {
  await signInThroughBridge(session, fake, { timeoutMs: UI_TIMEOUT_MS });
  fake.listPlayback().forEach((p) => known.add(p.frameId));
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

const MEASURED_WINDOW = { width: 1920, height: 1080 };
const TABLE_WINDOWS = [{ width: 800, height: 600 }, { width: 1400, height: 900 }, MEASURED_WINDOW];
// The number of streams that fills each layout, as the grid grows one layout at a time.
const TABLE_LAYOUTS = { 1: '1', 2: '1x2', 4: '2x2', 6: '2x3', 9: '3x3' };
const EMBED_SCRIPT = '/js/embed/v1.js';

/**
 * Makes the fake's players keep the source whatever the page asks, for the "all source" runs: its own embed script
 * with setQuality made a no-op, served in its place until the returned function is called.
 */
async function sourceOnlyTwitch(fake) {
  const script = await (await fetch(fake.url + EMBED_SCRIPT)).text();
  const { id } = fake.injectFault({
    method: 'GET',
    path: EMBED_SCRIPT,
    status: 200,
    sticky: true,
    headers: { 'Cache-Control': 'no-store' },
    body: `${script}\nwindow.Twitch.Player.prototype.setQuality = function () {};\n`,
  });
  return () => fake.clearFaults({ id });
}

async function addNine(session, onCount = async () => {}) {
  for (const [i, channel] of CHANNELS.entries()) {
    await addChannelBySearch(session, channel, i + 1, { tiles: '.sortable-tile', timeoutMs: UI_TIMEOUT_MS });
    await onCount(i + 1);
  }
}

/** The players' boxes in every layout at each window size: rows of [count, the smallest box at each size]. */
async function playerSizeTable(driver, fake, known) {
  const session = await driver.newSession();
  try {
    await signIn(session, fake, known);
    const rows = [];
    await addNine(session, async (count) => {
      if (!TABLE_LAYOUTS[count]) return;
      const cells = [];
      for (const size of TABLE_WINDOWS) {
        await session.cmd('POST', '/window/rect', size);
        await session.waitFor(`innerWidth === ${size.width} && document.querySelectorAll('.twitch-player').length === ${count}`, {
          what: `the window at ${size.width}x${size.height}`,
          timeoutMs: UI_TIMEOUT_MS,
        });
        await session.nextFrames();
        cells.push(
          await session.execute(`const boxes = [...document.querySelectorAll('.twitch-player')].map((p) => p.getBoundingClientRect());
            return { width: Math.round(Math.min(...boxes.map((b) => b.width))), height: Math.round(Math.min(...boxes.map((b) => b.height))) };`),
        );
      }
      rows.push({ count, layout: TABLE_LAYOUTS[count], cells });
    });
    return rows;
  } finally {
    await session.close();
  }
}

function printSizeTable(rows) {
  const cell = ({ width, height }) => `${width}x${height}${width < 400 || height < 300 ? ' below 400x300' : ''}`;
  console.log(`player boxes (CSS px, the smallest of each layout), followed panel closed:`);
  console.log(`| streams | ${TABLE_WINDOWS.map((w) => `${w.width}x${w.height}`).join(' | ')} |`);
  for (const row of rows) console.log(`| ${row.count} (${row.layout}) | ${row.cells.map(cell).join(' | ')} |`);
}

/** The rendition each channel's player last reported. */
function renditionByChannel(fake, ids) {
  return new Map([...playbackOf(fake, ids).values()].map((p) => [p.channel, p.quality]));
}

/** How many of the players played each rendition, as their frames last reported (when the fake reports it). */
function renditionsPlayed(fake, ids) {
  const counts = {};
  for (const p of playbackOf(fake, ids).values()) {
    if (p.quality) counts[p.quality] = (counts[p.quality] ?? 0) + 1;
  }
  return counts;
}

async function hostRun(driver, fake, known, { sourceOnly }) {
  const restore = sourceOnly ? await sourceOnlyTwitch(fake) : () => {};
  const session = await driver.newSession();
  try {
    // The window in which Twitch starts all nine players of a 3x3 grid by themselves.
    await session.cmd('POST', '/window/rect', MEASURED_WINDOW);
    await signIn(session, fake, known);
    await addNine(session);
    await session.waitFor("document.querySelectorAll('iframe').length === 9", { what: 'nine player frames', timeoutMs: UI_TIMEOUT_MS });
    const rects = await session.execute(
      "return [...document.querySelectorAll('iframe')].map((f) => { const r = f.getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }; })",
    );
    await session.execute(FRAME_COUNTER);
    const frames = async () => ({ count: await session.execute('return window.__benchFrames'), at: performance.now() });
    // The host is the driver's child running our binary; the driver itself is not part of the app.
    const root = () => ownDescendantRunning('tessellon-automation');
    const figures = await measure(fake, known, root, frames);
    figures.renditions = renditionsPlayed(fake, figures.ids);
    figures.renditionByChannel = renditionByChannel(fake, figures.ids);
    const drops = [];
    for (let i = 0; i < DROPS; i++) drops.push(await timedSwap(session));
    const swapped = drops.filter((ms) => ms !== null);
    return { ...figures, rects, dropToPaint: swapped.length ? median(swapped) : NaN, missedSwaps: DROPS - swapped.length };
  } finally {
    await session.close();
    restore();
  }
}

/** The floor at the host's player `rects`, each frame at its rendition in `groups` when given, else the source. */
async function floorRun(fake, known, env, { rects, groups = null }) {
  floorServer.setPage(floorOf(fake.url, rects, groups));
  const floor = startBareWebView(floorServer.url, env, MEASURED_WINDOW);
  try {
    return await measure(fake, known, () => floor.pid, async () => floorServer.frames());
  } finally {
    await floor.stop();
  }
}

const pct = (x) => `${(100 * x).toFixed(1)} %`;
const ratio = (a, b) => (b > 0 ? (a / b).toFixed(2) : 'n/a');
const spread = (values) => `median ${median(values).toFixed(2)} (${Math.min(...values).toFixed(2)}-${Math.max(...values).toFixed(2)})`;
// The host's arms come first: the floors copy what the host showed.
const ARMS = ['bySize', 'source', 'floor', 'floorBySize'];
const ARM_NAMES = { bySize: 'by size', source: 'all source', floor: 'floor (source)', floorBySize: 'floor (by size)' };

/** Each round holds one run of every arm. */
function report(mode, rounds) {
  const runs = (arm) => rounds.map((r) => r[arm]);
  const m = (arm, key) => median(runs(arm).map((r) => r[key]));
  const paired = (a, b, key) => rounds.map((r) => r[a][key] / r[b][key]);
  const PAIRS = [['bySize', 'source'], ['source', 'floor'], ['bySize', 'floorBySize']];
  const line = (label, key, format) =>
    console.log(
      `${label}: ${ARMS.map((arm) => `${ARM_NAMES[arm]} ${format(m(arm, key))}`).join(', ')}; ` +
        PAIRS.map(([a, b]) => `${ARM_NAMES[a]} / ${ARM_NAMES[b]} ${spread(paired(a, b, key))}`).join(', '),
    );
  console.log(`-- ${mode} (${rounds.length} rounds, ${WINDOW_MS / 1000} s windows, ${MEASURED_WINDOW.width}x${MEASURED_WINDOW.height})`);
  line('CPU, % of one core, whole process tree', 'cpu', (x) => `${x.toFixed(0)} %`);
  line('page frame rate', 'fps', (x) => `${x.toFixed(1)} fps`);
  line('frames shown of those real time needs', 'shownRatio', pct);
  console.log(
    `engine-counted drops ${ARMS.map((arm) => `${ARM_NAMES[arm]} ${m(arm, 'engineDropped')}`).join(', ')}; ` +
      `stalls ${ARMS.map((arm) => `${ARM_NAMES[arm]} ${m(arm, 'stalls')}`).join(', ')}`,
  );
  for (const arm of ['bySize', 'source']) {
    const played = runs(arm).map((r) => JSON.stringify(r.renditions));
    console.log(`renditions played, ${ARM_NAMES[arm]}: ${[...new Set(played)].join(' / ') || 'none reported'}`);
    const missed = runs(arm).reduce((sum, r) => sum + r.missedSwaps, 0);
    console.log(
      `drop to the painted swap (${ARM_NAMES[arm]}, median of ${DROPS} swaps per run): ${m(arm, 'dropToPaint').toFixed(0)} ms` +
        (missed ? ` (${missed} of ${DROPS * rounds.length} drags made no swap)` : ''),
    );
  }
  const mem = Object.fromEntries(ARMS.map((arm) => [arm, runs(arm).map((r) => memoryByKind(r.memory))]));
  for (const kind of ['app', 'web', 'network', 'total']) {
    const pick = (arm, field) => median(mem[arm].map((k) => k[kind]?.[field] ?? 0));
    const title = kind === 'app' ? 'host / bare window' : kind === 'total' ? 'all processes' : `${kind} process`;
    console.log(
      `memory ${title}: ` +
        ARMS.map((arm) => `${ARM_NAMES[arm]} RSS ${mib(pick(arm, 'rss'))} PSS ${mib(pick(arm, 'pss'))}`).join(', ') +
        ` (PSS by size / all source ${ratio(pick('bySize', 'pss'), pick('source', 'pss'))})`,
    );
  }

  // Our overhead, like for like: the host playing the source against the floor playing the source.
  const span = (values) => `${median(values).toFixed(2)}x (${rounds.length} rounds)`;
  const cpu = paired('source', 'floor', 'cpu');
  recordFigure('nine-cpu', mode, median(cpu), `${span(cpu)}: ${m('source', 'cpu').toFixed(0)} / ${m('floor', 'cpu').toFixed(0)} %`);
  const shown = paired('source', 'floor', 'shownRatio');
  recordFigure('nine-frames', mode, median(shown), `${span(shown)}: ${pct(m('source', 'shownRatio'))} / ${pct(m('floor', 'shownRatio'))}`);
  const pss = rounds.map((r) => memoryTotals(r.source.memory).pss / memoryTotals(r.floor.memory).pss);
  recordFigure('nine-memory', mode, median(pss), span(pss));
  // What renditions by size save.
  const saved = paired('bySize', 'source', 'cpu');
  recordFigure('nine-rendition-cpu', mode, median(saved), `${span(saved)}: ${m('bySize', 'cpu').toFixed(0)} / ${m('source', 'cpu').toFixed(0)} %`);
  recordFigure(
    'nine-rendition-frames',
    mode,
    m('bySize', 'shownRatio'),
    `${pct(m('bySize', 'shownRatio'))} (floor at the same renditions ${pct(m('floorBySize', 'shownRatio'))})`,
  );
}

// The floor of "shipped" gets the mode the host picks on this machine.
const choice = execFileSync(join(binDir, 'compositing_choice'), { encoding: 'utf8' }).trim();
const shippedFloorEnv = { on: MODES.on, off: MODES.off, engine: {} }[choice];
console.log(`the host's compositing choice here: ${choice}`);

await ensurePlayerClip(CLIP_DIR);
const world = await startWorld({
  fake: { deviceInterval: 1, playerClipDir: CLIP_DIR, welcomeTimeoutMs: 0 },
  seed: seedWith(CHANNELS),
  keyring: true,
  home: true,
});
const { fake, home } = world;
const browserStub = systemBrowserStub(home);
const known = new Set();
let floorServer;
try {
  floorServer = await serveFloor(FLOOR_PORT);
  world.defer(() => floorServer.close());
  for (const mode of chosenModes) {
    const env = MODES[mode];
    if (!env) throw new Error(`unknown mode ${mode}; known: ${Object.keys(MODES).join(', ')}`);
    const base = { ...home.env, ...browserStub };
    // The driver turns compositing off for tests; "shipped" must leave the host its own choice.
    const driverEnv = { WEBKIT_DISABLE_COMPOSITING_MODE: undefined, ...base, ...env };
    const withDriver = await startWorld({ fake: false, driver: { env: () => driverEnv } });
    const { driver } = withDriver;
    const rounds = [];
    try {
      if (mode === chosenModes[0]) printSizeTable(await playerSizeTable(driver, fake, known));
      const floorEnv = mode === 'shipped' ? shippedFloorEnv : env;
      // The floors show their frames where the host showed them, "floor by size" each at the rendition the
      // host's player of that channel played.
      let shown = null;
      const arms = {
        bySize: () => hostRun(driver, fake, known, { sourceOnly: false }),
        source: () => hostRun(driver, fake, known, { sourceOnly: true }),
        floor: () => floorRun(fake, known, floorEnv, { rects: shown.rects }),
        floorBySize: () => floorRun(fake, known, floorEnv, shown),
      };
      for (let i = 0; i < ROUNDS; i++) {
        // Each round starts with another arm, so drift over the run favours none; the first runs the host first.
        const order = ARMS.map((_, k) => ARMS[(k + i) % ARMS.length]);
        const round = {};
        for (const arm of order) {
          round[arm] = await arms[arm]();
          if (arm === 'bySize') {
            const { rects, renditionByChannel: played } = round[arm];
            shown = { rects, groups: CHANNELS.map((c) => played.get(c.login) ?? 'chunked') };
          }
        }
        rounds.push(round);
      }
    } finally {
      await withDriver.stop();
    }
    report(mode, rounds);
  }
} finally {
  await world.stop();
}
