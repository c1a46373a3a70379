// The network badge and the followed panel in the real host, with nine tiles playing the fake service's H.264 clip:
//  - how far the badge's total falls short of the bytes the fake service really sent, with nettop's memory of
//    closed sockets (a runtime directory) and without it (the tool then sums only the sockets open at each run);
//  - the CPU of the badge's 2 s poll: the nettop runs the host starts, as % of one core, and the memory's own cost
//    in runs of the tool with and without it, interleaved;
//  - the time from a click on the header's toggle to 250 followed rows on screen, paired with the same six Helix
//    requests made by the page's own fetch.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { privateRuntimeDir } from '../../testing/harness/host.mjs';
import { playingChannels, signInThroughBridge, sizeWindow } from '../../testing/harness/hostJourney.mjs';
import { recordFigure } from '../figures.mjs';
import { cpuSeconds, median, ownDescendantRunning, sum } from '../process_tree.mjs';
import { benchNumber } from '../settings.mjs';
import { VIEWER, startWorld, until } from '../../testing/world/index.mjs';

const SECONDS = benchNumber('BADGE_BENCH_SECONDS', 60, 3);
const PANEL_RUNS = benchNumber('BADGE_BENCH_PANEL_RUNS', 7, 1);
const TOOL_RUNS = benchNumber('BADGE_BENCH_TOOL_RUNS', 20, 2);
const BIN = process.env.TESSELLON_BIN_DIR;

// The nine busiest of 250 follows play in the grid.
const FOLLOWS = Array.from({ length: 250 }, (_, i) => ({ id: String(3001 + i), login: `chan${i + 1}`, display_name: `Chan${i + 1}` }));

const pct = (x) => `${x.toFixed(2)} %`;

const UNITS = { B: 1, KB: 1024, MB: 1024 ** 2, GB: 1024 ** 3 };
async function badgeTotal(session) {
  const title = await session.execute(`return document.querySelector('.network-indicator').title`);
  const [, value, unit] = /^Total: ([\d.]+) (B|KB|MB|GB)$/.exec(title);
  return Number(value) * UNITS[unit];
}

// Both timed in the page, from the start to the frame after the last step.
const PANEL_TIME = `const done = arguments[arguments.length - 1];
  const toggle = document.querySelector('button[title="Live Followed Channels"]');
  if (document.querySelector('.followed-panel')) toggle.click();
  requestAnimationFrame(() => {
    const start = performance.now();
    toggle.click();
    const check = () => document.querySelectorAll('.followed-row').length === 250
      ? done(performance.now() - start) : requestAnimationFrame(check);
    check();
  });`;
const FETCH_TIME = (api, token, clientId) => `const done = arguments[arguments.length - 1];
  (async () => {
    const start = performance.now();
    const get = async (path) => (await fetch('${api}' + path, { headers: { Authorization: 'Bearer ${token}', 'Client-Id': '${clientId}' } })).json();
    let cursor;
    do {
      const page = await get('/helix/streams/followed?user_id=${VIEWER.id}&first=100' + (cursor ? '&after=' + cursor : ''));
      await get('/helix/users?' + page.data.map((s) => 'id=' + s.user_id).join('&'));
      cursor = page.pagination.cursor;
    } while (cursor);
    await new Promise((r) => requestAnimationFrame(r));
    done(performance.now() - start);
  })();`;

/** Interleaved runs of the tool with and without its memory: mean CPU ms per run, from our own waited-for children. */
function toolCost(runtime) {
  const run = (env) => {
    const before = cpuSeconds(process.pid).children;
    execFileSync(join(BIN, 'nettop'), ['-P', '-L', '1', '-x', '-n'], { env: { PATH: process.env.PATH, ...env }, stdio: 'ignore' });
    return cpuSeconds(process.pid).children - before;
  };
  const withMemory = [];
  const without = [];
  for (let i = 0; i < TOOL_RUNS; i++) {
    withMemory.push(run({ XDG_RUNTIME_DIR: runtime }));
    without.push(run({}));
  }
  return { withMemory: (sum(withMemory) / TOOL_RUNS) * 1000, without: (sum(without) / TOOL_RUNS) * 1000 };
}

const world = await startWorld({ playerClip: true, keyring: true });
const { fake } = world;
try {
  for (const memory of [true, false]) {
    await world.reseed({
      users: [VIEWER, ...FOLLOWS],
      channels: FOLLOWS.map((c, i) => ({ broadcaster_id: c.id, is_live: true, viewer_count: 100_000 - i, game_name: 'Celeste' })),
      follows: FOLLOWS.map((c) => ({ user_id: VIEWER.id, broadcaster_id: c.id })),
    });
    let runtime;
    const withDriver = await startWorld({
      fake: false,
      driver: { env: (home) => ({ ...home.env, XDG_RUNTIME_DIR: memory ? (runtime = privateRuntimeDir(home)) : '' }) },
    });
    const { driver } = withDriver;
    try {
      const session = await driver.newSession();
      await sizeWindow(session);
      const token = await signInThroughBridge(session, fake);

      if (memory) {
        const panel = [];
        const floor = [];
        for (let i = 0; i < PANEL_RUNS; i++) {
          floor.push(await session.executeAsync(FETCH_TIME(fake.url, token, fake.clientId)));
          panel.push(await session.executeAsync(PANEL_TIME));
        }
        console.log(`followed panel, click to 250 rows shown: median ${median(panel).toFixed(0)} ms; ` +
          `the same 6 requests by fetch: ${median(floor).toFixed(0)} ms; paired ratio ` +
          `${median(panel.map((p, i) => p / floor[i])).toFixed(2)}x (${PANEL_RUNS} pairs)`);
      } else {
        await session.executeAsync(PANEL_TIME);
      }

      const totalBefore = await badgeTotal(session);
      const { bytes: sentBefore, connections: connectionsBefore } = fake.bytesSent();
      for (let i = 0; i < 9; i++) {
        await session.execute(`document.querySelectorAll('.followed-row')[${i}].click()`);
        await session.waitFor(`document.querySelectorAll('.sortable-tile').length === ${i + 1}`);
      }
      await until(() => playingChannels(fake).size === 9, 'all nine players to render frames', { timeoutMs: 60_000 });

      const host = ownDescendantRunning('tessellon-automation');
      const start = cpuSeconds(host);
      const t0 = performance.now();
      await sleep(SECONDS * 1000);
      const end = cpuSeconds(host);
      const seconds = (performance.now() - t0) / 1000;
      const counted = (await badgeTotal(session)) - totalBefore;
      const sent = fake.bytesSent().bytes - sentBefore;
      const connections = fake.bytesSent().connections - connectionsBefore;
      const label = memory ? 'with nettop memory' : 'without memory (open sockets only)';
      console.log(`badge total, nine tiles added and playing ${SECONDS} s, ${label}: ${(counted / 2 ** 20).toFixed(1)} MiB ` +
        `counted of ${(sent / 2 ** 20).toFixed(1)} MiB the fake sent over ${connections} connections: short by ${((1 - counted / sent) * 100).toFixed(1)} %`);
      if (memory) {
        const poll = ((end.children - start.children) / seconds) * 100;
        recordFigure('badge-poll', '', poll, `${pct(poll)} over ${seconds.toFixed(0)} s`);
        console.log(`badge poll, nine tiles playing: nettop runs ${pct(poll)} of one core ` +
          `over ${seconds.toFixed(0)} s; the host process itself ${pct(((end.own - start.own) / seconds) * 100)} (window, web view, bridge)`);
        const tool = toolCost(runtime);
        console.log(`nettop run, all processes, nine tiles playing: ${tool.withMemory.toFixed(1)} ms CPU with its memory, ` +
          `${tool.without.toFixed(1)} ms without; ratio ${(tool.withMemory / tool.without).toFixed(2)}x (${TOOL_RUNS} interleaved pairs)`);
      }
      await session.close();
    } finally {
      await withDriver.stop();
    }
  }
} finally {
  await world.stop();
}
