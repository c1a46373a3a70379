// Nine chat panels under a flood while nine players play the fake service's H.264 clip: the full load a user puts
// on the page. Each target (headless Chromium; the real host with compositing forced off and on, or with its own
// policy as "host-default") runs an idle stretch,
// the flood, and a second idle stretch, so the flood's figures are paired with an idle floor taken the same way
// in the same run. CPU and memory are those of the target's own process tree.
import { readFileSync, readdirSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { fileURLToPath } from 'node:url';
import { ensurePlayerClip } from '../../testing/fake-twitch/player-clip.mjs';
import { createHostBridge } from '../../testing/harness/browser.mjs';
import { NINE_PLAYER_WINDOW, sizeWindow, storeTokensThroughBridge, waitForMainView } from '../../testing/harness/hostJourney.mjs';
import { until as untilAsked } from '../../testing/harness/until.mjs';
import { recordFigure } from '../figures.mjs';
import { mib, ownDescendantRunning, processTree, sum, treeCpuSeconds, treeMemory } from '../process_tree.mjs';
import { benchList, benchNumber } from '../settings.mjs';
import { NINE_NAMES as NAMES, VIEWER, channelsNamed, startWorld } from '../../testing/world/index.mjs';

const FLOOD_SECONDS = benchNumber('CHAT_BENCH_SECONDS', 60, 2);
const FLOOR_SECONDS = benchNumber('CHAT_BENCH_FLOOR_SECONDS', 15, 1);
const RATE = benchNumber('CHAT_BENCH_RATE', 100, 100);
// Playing players settle before the first idle stretch is measured.
const WARM_UP_MS = benchNumber('CHAT_BENCH_WARM_UP_MS', 5000, 0);
// A target may end in ":novideo" to leave the players without the clip, which tells the chat's own cost apart, and
// in ":timed" to have every player 5 s behind its broadcaster, so that each panel holds its chat by that much.
const TARGETS = benchList('CHAT_BENCH_TARGETS', ['chromium', 'host-compositing-off', 'host-compositing-on'], ['chromium', 'host-compositing-off']);
const DIST = process.env.TESSELLON_PAGE_DIST;
const CLIP_DIR = process.env.CHAT_BENCH_CLIP_DIR;
/** The players' delay behind the broadcaster in a ":timed" run. */
const TIMED_LATENCY_S = 5;
const PROBE = readFileSync(fileURLToPath(new URL('./probe.js', import.meta.url)), 'utf8');

const CHANNELS = channelsNamed(NAMES);
const EMOTES = {
  global: ['Kappa', 'PogChamp', 'LUL', 'BibleThump', 'Kreygasm', 'ResidentSleeper'].map((name, i) => ({ id: String(25 + i), name, emote_type: 'globals' })),
  channel: Object.fromEntries(CHANNELS.map((c) => [c.id, ['Hype', 'Love', 'Wave'].map((n, i) => ({ id: `${c.id}0${i}`, name: `${c.login}${n}` }))])),
};

// The emote services' arm: each channel gets a 7TV set of 2 000 emotes, and half the words of the flood are its
// codes, against the same run without them. The channels share the emotes (on 7TV an emote keeps its id in every
// channel that adds it), so their images are fetched once and then come from the engine's cache.
const SERVICE_SET_SIZE = 2000;
const SERVICE_CODES = Array.from({ length: SERVICE_SET_SIZE }, (_, i) => `bench${i.toString(36)}Emote`);
const WITH_SERVICES = process.env.CHAT_BENCH_SERVICES !== '0';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const ratio = (a, b) => (b > 0 ? `${(a / b).toFixed(2)}x` : 'n/a');
// Nine players and panels on a loaded machine take their time to come up.
const until = (check, what) => untilAsked(check, what, { timeoutMs: 60_000, everyMs: 200 });

/** The kernel's short name; Chromium's processes all share theirs, and their --type= argument tells them apart. */
function processLabel(pid) {
  try {
    const comm = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
    const kind = readFileSync(`/proc/${pid}/cmdline`, 'utf8').match(/--type=([\w-]+)/)?.[1];
    return kind ? `${comm} (${kind})` : comm;
  } catch {
    return String(pid);
  }
}

/**
 * Every thread of the tree with its time on a CPU and its time spent runnable but waiting for one (ns, from
 * schedstat): a busy main thread tells our own work from a machine too loaded to give us the CPU.
 */
function threadTimes(root) {
  const threads = new Map();
  for (const pid of processTree(root)) {
    try {
      for (const tid of readdirSync(`/proc/${pid}/task`)) {
        const [onCpu, waiting] = readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ').map(Number);
        const name = readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').trim();
        threads.set(`${pid}/${tid}`, { label: `${processLabel(pid)} / ${name}`, onCpu, waiting });
      }
    } catch { /* gone */ }
  }
  return threads;
}

/** Every thread's use between two readings, in % of the wall time, busiest first. */
function threadUse(before, after, seconds) {
  const out = [];
  for (const [key, t] of after) {
    const b = before.get(key) ?? { onCpu: 0, waiting: 0 };
    out.push({ key, label: t.label, busy: (t.onCpu - b.onCpu) / 1e7 / seconds, waiting: (t.waiting - b.waiting) / 1e7 / seconds });
  }
  return out.sort((x, y) => y.busy - x.busy);
}

async function openChromium(tokens) {
  // The page and its player frames at the origins they are built for.
  const world = await startWorld({ fake: false, browser: true });
  const { browser, site } = world;
  // The probe is an inline script, which the page's own policy would refuse.
  const context = await browser.newContext({ viewport: NINE_PLAYER_WINDOW, bypassCSP: true });
  await createHostBridge({ tokens: { twitch_access_token: tokens.access_token, twitch_refresh_token: tokens.refresh_token } }).install(context);
  const page = await context.newPage();
  await page.goto(site.url);
  await page.getByRole('button', { name: 'Logout' }).waitFor({ timeout: 30_000 });
  await page.addScriptTag({ content: PROBE });
  return {
    rootPid: ownDescendantRunning('chromium'),
    evaluate: (expression) => page.evaluate(expression),
    close: () => world.stop(),
  };
}

/** `compositing`: true or false forces the mode through WebKit's variables; null leaves the host its own policy. */
async function openHost(tokens, compositing) {
  const world = await startWorld({
    fake: false,
    driver: {
      env: (home) => ({
        ...home.env,
        WEBKIT_DISABLE_COMPOSITING_MODE: compositing === false ? '1' : undefined,
        WEBKIT_FORCE_COMPOSITING_MODE: compositing === true ? '1' : undefined,
      }),
    },
  });
  const session = await world.driver.newSession();
  await session.cmd('POST', '/timeouts', { script: 300_000 });
  await sizeWindow(session);
  const evaluate = async (expression) => {
    const reply = await session.executeAsync(`const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => (${expression})).then((value) => done({ value }), (e) => done({ error: String(e && e.stack || e) }));`);
    if (reply?.error) throw new Error(reply.error);
    return reply?.value;
  };
  await session.waitFor("location.origin === 'http://localhost:1420' && document.readyState === 'complete'", { timeoutMs: 60_000 });
  await storeTokensThroughBridge(session, tokens);
  await session.navigate('http://localhost:1420/');
  await waitForMainView(session, { timeoutMs: 30_000 });
  await session.execute(PROBE);
  return {
    rootPid: ownDescendantRunning('tessellon-automation'),
    evaluate,
    async close() {
      await session.close().catch(() => {});
      await world.stop();
    },
  };
}

/**
 * The players' video frames during a stretch against what real-time playback needs. The engines count alike only
 * roughly: Chromium's total includes dropped frames, WebKit's counts rendered ones.
 */
function videoShare(before, after, seconds) {
  const start = new Map(before.map((p) => [p.frameId, p]));
  let frames = 0;
  let dropped = 0;
  let stalls = 0;
  for (const p of after) {
    const b = start.get(p.frameId);
    if (!b) continue;
    frames += p.totalFrames - b.totalFrames;
    dropped += p.droppedFrames - b.droppedFrames;
    stalls += p.stalls - b.stalls;
  }
  return { percent: Math.round((100 * frames) / (NAMES.length * 30 * seconds)), dropped, stalls };
}

/** One measured stretch: the page's frames, the tree's CPU and peak memory, the players' frames. */
async function stretch(fake, target, seconds, onStart = () => {}) {
  await target.evaluate('window.__chatBench.begin()');
  const cpu0 = treeCpuSeconds(target.rootPid);
  const threads0 = threadTimes(target.rootPid);
  const wall0 = Date.now();
  const playback0 = fake.listPlayback();
  onStart();
  let peakRss = 0;
  for (let left = seconds * 1000; left > 0; left -= 2000) {
    await sleep(Math.min(2000, left));
    peakRss = Math.max(peakRss, treeMemory(target.rootPid).rss);
  }
  const frames = await target.evaluate('window.__chatBench.end()');
  const wallSeconds = (Date.now() - wall0) / 1000;
  const cpu = ((treeCpuSeconds(target.rootPid) - cpu0) / wallSeconds) * 100;
  const threads = threadUse(threads0, threadTimes(target.rootPid), wallSeconds);
  // Other work on a shared machine takes CPUs from us; the one-minute load average says how much there was.
  const load = Number(readFileSync('/proc/loadavg', 'utf8').split(' ')[0]);
  return { frames, cpu, threads, load, peakRss, video: videoShare(playback0, fake.listPlayback(), seconds) };
}

/**
 * Prints the figures of one target; `label` says what ran, `target` names it in the summary. Returns the flood's
 * frame time p95 and the worst channel's lateness p95, which the services' arm is held to.
 */
function report(label, target, { flood, floors, status, shown, memoryAtEnd }) {
  const sent = sum(status.channels.map((c) => c.sent));
  const delivered = sum(status.channels.map((c) => c.delivered));
  const duplicated = sum(status.channels.map((c) => c.duplicated));
  const perChannel = status.channels.map((c) => ({ ...c, ...(shown.channels[c.broadcasterId] ?? { shown: 0, lateOver1s: 0, lateP95: 0, lateMax: 0 }) }));
  const shownTotal = sum(perChannel.map((c) => c.shown));
  const late = sum(perChannel.map((c) => c.lateOver1s));
  const kept = status.channels.map((c) => shown.kept[c.broadcasterId]);
  const endsWithLast = kept.every((k, i) => k && k.newest === status.channels[i].sent);
  const floor = (key) => (floors[0].frames[key] + floors[1].frames[key]) / 2;
  const floorCpu = (floors[0].cpu + floors[1].cpu) / 2;
  const f = flood.frames;
  const line = (name, key, unit = ' ms') => `  ${name}: flood ${f[key]}${unit}, idle ${floor(key).toFixed(1)}${unit}, ratio ${ratio(f[key], floor(key))}`;

  recordFigure('chat-lost', target, delivered - shownTotal, `${delivered - shownTotal} of ${delivered}`);
  recordFigure('chat-late', target, late, `${late} of ${shownTotal}`);
  // Headless Chromium draws at a cadence of its own (its idle p95 is already about 33 ms): judged against its idle.
  const paced = target.startsWith('chromium');
  recordFigure(paced ? 'chat-frame-p95-paced' : 'chat-frame-p95', target, paced ? f.p95 / floor('p95') : f.p95,
    `${f.p95} ms (idle ${floor('p95').toFixed(1)} ms, ${ratio(f.p95, floor('p95'))})`);
  recordFigure('chat-long-frames', target, f.gapsOver100, `${f.gapsOver100} (idle ${floor('gapsOver100')})`);
  console.log(`== chat flood, ${label}: ${NAMES.length} panels x ${RATE} msg/s for ${FLOOD_SECONDS} s`);
  console.log(`  messages: sent ${sent}, delivered ${delivered} (+${duplicated} sent twice), shown ${shownTotal}, lost ${delivered - shownTotal}, late over 1 s ${late}`);
  console.log(`  lateness, worst channel: p95 ${Math.max(...perChannel.map((c) => c.lateP95))} ms, max ${Math.max(...perChannel.map((c) => c.lateMax))} ms`);
  // A panel may draw only its newest lines while it follows them, so the document shows a part of what it keeps.
  console.log(`  every panel ends with its channel's last message: ${endsWithLast ? 'yes' : `no ${JSON.stringify(kept)}`}; lines in the document per panel: ${[...new Set(kept.map((k) => k?.lines ?? 0))].join(', ')}`);
  console.log(`  page frames: flood ${f.frames} at ${f.fps} fps, idle ${floor('fps').toFixed(1)} fps`);
  console.log(line('frame time p50', 'p50'));
  console.log(line('frame time p95', 'p95'));
  console.log(line('frame time p99', 'p99'));
  console.log(line('longest frame', 'max'));
  console.log(`  frames over 50 ms: flood ${f.gapsOver50}, idle ${floor('gapsOver50')}; over 100 ms: flood ${f.gapsOver100}, idle ${floor('gapsOver100')}`);
  if (f.longTasks !== null) {
    console.log(`  long tasks over 50 ms: flood ${f.longTasks} (over 100 ms ${f.longTasksOver100}, longest ${f.longestTask} ms), idle ${floor('longTasks')}`);
  } else {
    console.log('  long tasks: this engine has no long-task timing; frames over 50 ms stand for them');
  }
  console.log(`  DOM nodes (elements and text, with their subtrees) per second: flood ${f.nodesAddedPerSecond} put in, ${f.nodesRemovedPerSecond} taken out; idle ${floor('nodesAddedPerSecond')} in`);
  console.log(`  the probe's own time reading them: ${f.probeMsPerSecond} ms per second`);
  console.log(`  CPU, our process tree (% of one core): flood ${flood.cpu.toFixed(0)} %, idle ${floorCpu.toFixed(0)} %, ratio ${ratio(flood.cpu, floorCpu)}`);
  console.log(`  machine load average (1 min) at the end of the flood: ${flood.load} on ${availableParallelism()} CPUs`);
  // The same threads in the idle stretches tell the flood's own share of them.
  const idleBusy = (key) => (sum(floors.map((s) => s.threads.find((t) => t.key === key)?.busy ?? 0)) / floors.length).toFixed(0);
  for (const t of flood.threads.slice(0, 3)) {
    console.log(`    busiest thread during the flood: ${t.label}: on a CPU ${t.busy.toFixed(0)} % (idle ${idleBusy(t.key)} %), runnable but waiting for one ${t.waiting.toFixed(0)} %`);
  }
  console.log(`  memory at the end of the flood: RSS ${mib(memoryAtEnd.rss)}, PSS ${mib(memoryAtEnd.pss)} in ${memoryAtEnd.processes.length} processes; peak RSS ${mib(flood.peakRss)}`);
  for (const m of memoryAtEnd.processes.filter((p) => p.rss > 20 * 1024)) {
    console.log(`    ${processLabel(m.pid)}: RSS ${mib(m.rss)}, PSS ${mib(m.pss)}`);
  }
  const idleVideo = Math.round((floors[0].video.percent + floors[1].video.percent) / 2);
  if (flood.video.percent > 0 || idleVideo > 0) console.log(`  video frames of the nine players, share of real time: flood ${flood.video.percent} % (${flood.video.dropped} dropped, ${flood.video.stalls} stalls), idle ${idleVideo} %`);
  return { frameP95: f.p95, lateP95: Math.max(...perChannel.map((c) => c.lateP95)) };
}

async function runTarget(fake, name, label, open, { video, timed, withServices = false }) {
  fake.reset();
  fake.configure({ playerClipDir: video ? CLIP_DIR : null });
  fake.seed({
    users: [VIEWER, ...CHANNELS],
    channels: CHANNELS.map((c, i) => ({ broadcaster_id: c.id, is_live: true, viewer_count: 1000 * (i + 1) })),
    emotes: EMOTES,
  });
  if (withServices) {
    const set = SERVICE_CODES.map((code, i) => ({ id: `benchE${i}`, code, animated: i % 4 === 0 }));
    fake.seedEmoteServices({ channels: Object.fromEntries(CHANNELS.map((c) => [c.id, { seventv: set }])) });
  }
  const heldMs = timed ? TIMED_LATENCY_S * 1000 : 0;
  for (const c of CHANNELS) fake.setPlayerLatency({ channel: c.login, seconds: timed ? TIMED_LATENCY_S : 0 });
  const target = await open(fake.issueTokens({ userId: VIEWER.id }));
  try {
    await target.evaluate(`window.__chatBench.addChannels(${JSON.stringify(NAMES)})`);
    await until(async () => (await target.evaluate('window.__chatBench.connectedPanels()')) === NAMES.length, 'nine connected panels');
    // Every panel has asked for its channel's set before the flood starts (the reply is read in a moment).
    if (withServices) await until(() => CHANNELS.every((c) => fake.requests({ path: `/7tv/v3/users/twitch/${c.id}` }).length > 0), "nine channels' 7TV sets");
    if (video) await until(() => fake.listPlayback().filter((p) => p.playingSeconds > 0).length >= NAMES.length, 'nine playing players');
    // Every panel holds its chat by its player's delay before the flood starts.
    const chip = `chat \u2212${(heldMs / 1000).toFixed(1)} s`;
    if (timed) await until(async () => (await target.evaluate(`[...document.querySelectorAll('.chat-timing__chip')].filter((c) => c.textContent === ${JSON.stringify(chip)}).length`)) === NAMES.length, 'nine panels holding their chat');
    await sleep(WARM_UP_MS);

    const floors = [await stretch(fake, target, FLOOR_SECONDS)];
    const flood = await stretch(fake, target, FLOOD_SECONDS, () =>
      fake.startChatFlood({
        broadcasterIds: CHANNELS.map((c) => c.id),
        perSecond: RATE,
        durationMs: FLOOD_SECONDS * 1000,
        duplicateEvery: 100,
        tag: true,
        ...(withServices && { codeWords: SERVICE_CODES }),
      }),
    );
    await until(() => !fake.chatFloodStatus().running, 'the end of the flood');
    // What was sent in the last moments still has to arrive and be drawn: every panel's newest line is the last
    // one sent, or the page has fallen behind for good (which the report then shows).
    const lastSent = new Map(fake.chatFloodStatus().channels.map((c) => [c.broadcasterId, c.sent]));
    const caughtUp = (shown) => [...lastSent].every(([id, sent]) => shown.kept[id]?.newest === sent);
    const shown = await untilAsked(async () => {
      const now = await target.evaluate(`window.__chatBench.shown(${heldMs})`);
      return caughtUp(now) && now;
    }, 'every panel to show its last message', { timeoutMs: 10_000 + heldMs, everyMs: 200 }).catch(() => target.evaluate(`window.__chatBench.shown(${heldMs})`));
    const memoryAtEnd = treeMemory(target.rootPid);
    floors.push(await stretch(fake, target, FLOOR_SECONDS));
    return report(label, name, { flood, floors, status: fake.chatFloodStatus(), shown, memoryAtEnd });
  } finally {
    await target.close();
  }
}

if (!DIST || !CLIP_DIR) throw new Error('TESSELLON_PAGE_DIST and CHAT_BENCH_CLIP_DIR must be set (bench/chat-flood/run.sh sets them)');
await ensurePlayerClip(CLIP_DIR);
const world = await startWorld({ keyring: TARGETS.some((t) => t.startsWith('host')) });
const { fake } = world;
try {
  const kinds = {
    chromium: ['headless Chromium (software)', openChromium],
    'host-compositing-off': ['real host, compositing off', (t) => openHost(t, false)],
    'host-compositing-on': ['real host, compositing on', (t) => openHost(t, true)],
    'host-default': ["real host, its own compositing policy", (t) => openHost(t, null)],
  };
  /** Each target's flood frame p95, so that a ":timed" run is set beside the same run untimed. */
  const p95s = new Map();
  for (const target of TARGETS) {
    const [kind, ...variants] = target.split(':');
    if (!kinds[kind] || variants.some((v) => v !== 'novideo' && v !== 'timed')) throw new Error(`unknown target ${target}`);
    const video = !variants.includes('novideo');
    const timed = variants.includes('timed');
    const [label, open] = kinds[kind];
    const title = `${label}, ${video ? 'nine players on the H.264 clip' : 'players without video'}${timed ? `, chat timed to players ${TIMED_LATENCY_S} s behind` : ''}`;
    // A page that hangs under the load is a result too: the other targets still run, and the bench then fails.
    const failed = (what) => (error) => {
      console.log(`== chat flood, ${what}: failed: ${error.message}`);
      process.exitCode = 1;
      return null;
    };
    const plain = await runTarget(fake, target, title, open, { video, timed }).catch(failed(title));
    if (plain) p95s.set(target, plain.frameP95);
    if (!WITH_SERVICES || !plain) continue;
    const withTitle = `${title}, a 7TV set of ${SERVICE_SET_SIZE} per channel and half the words its codes`;
    const emotes = await runTarget(fake, `${target}+emotes`, withTitle, open, { video, timed, withServices: true }).catch(failed(withTitle));
    if (!emotes) continue;
    // Lateness of a few milliseconds is noise: the ratio is taken from 1 ms up.
    const lateRatio = Math.max(emotes.lateP95, 1) / Math.max(plain.lateP95, 1);
    const frameRatio = emotes.frameP95 / plain.frameP95;
    console.log(`== chat flood with the emote services against without, ${title}: frame time p95 ${ratio(emotes.frameP95, plain.frameP95)}, lateness p95 ${lateRatio.toFixed(2)}x`);
    recordFigure('chat-emotes-frame-p95', target, frameRatio, `${emotes.frameP95} / ${plain.frameP95} ms = ${frameRatio.toFixed(2)}x`);
    recordFigure('chat-emotes-late-p95', target, lateRatio, `${emotes.lateP95} / ${plain.lateP95} ms = ${lateRatio.toFixed(2)}x`);
  }
  for (const [target, p95] of p95s) {
    const untimed = target.split(':').filter((v) => v !== 'timed').join(':');
    if (target === untimed || !p95s.has(untimed)) continue;
    const times = p95 / p95s.get(untimed);
    recordFigure('chat-timed-frame-p95-ratio', target, times, `${p95} ms against ${p95s.get(untimed)} ms untimed (${ratio(p95, p95s.get(untimed))})`);
    console.log(`== chat timed against untimed, ${untimed}: frame p95 ${p95} ms against ${p95s.get(untimed)} ms, ${ratio(p95, p95s.get(untimed))} (within 1.1x: ${times <= 1.1 ? 'yes' : 'no'})`);
  }
} finally {
  await world.stop();
}
