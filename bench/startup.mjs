// Start-up of the host against the bare floor: exec to the first painted frame, as each page reports it through
// the first-paint probe module, in interleaved pairs; then the memory of each process tree on its first screen.
// Run by bench/run under a virtual display and a private session bus.
import { startWorld, until } from '../testing/world/index.mjs';
import { recordFigure } from './figures.mjs';
import { launchWithFirstPaint } from './first_paint.mjs';
import { median, mib, treeCpuPercent, treeMemory } from './process_tree.mjs';
import { benchNumber } from './settings.mjs';

const PAIRS = benchNumber('BENCH_PAIRS', 12, 1);
// A first screen has settled when its whole tree idles: under a tenth of a core over a quarter of a second.
const IDLE_PERCENT = 10;
// The host asks the token store at start, as a signed-out user's first start does.
const world = await startWorld({ fake: false, keyring: true, home: true });
const { home } = world;

const programs = { host: 'tessellon', floor: 'bare_webview' };
const times = { host: [], floor: [] };
const ratios = [];
// Starts that never painted, or only after the host started a stalled load again: left out of the figures,
// reported, and they fail the bench.
const hung = [];
let lastMemory;
try {
  for (let pair = 0; pair < PAIRS; pair++) {
    // Alternate which one goes first, so that neither always meets warmer caches.
    const order = pair % 2 ? ['floor', 'host'] : ['host', 'floor'];
    const pairTimes = {};
    const memoryNow = {};
    for (const name of order) {
      const run = launchWithFirstPaint(programs[name], home.env);
      try {
        const painted = await run.painted;
        // A first load that stalled and was started again painted late: not a start-up time to count.
        const stalled = run.stderr().match(/^The page did not load within .*$/m);
        if (stalled) throw new Error(`${name} painted only after its first load was started again (${stalled[0]})`);
        pairTimes[name] = painted;
        if (pair === PAIRS - 1) {
          await until(async () => (await treeCpuPercent(run.pid, 250)) < IDLE_PERCENT, `${name} to idle on its first screen`, { everyMs: 0, timeoutMs: 30_000 });
          memoryNow[name] = treeMemory(run.pid);
        }
      } catch (error) {
        hung.push(`pair ${pair + 1}: ${error.message}`);
      } finally {
        await run.stop();
      }
    }
    if (pairTimes.host === undefined || pairTimes.floor === undefined) continue;
    times.host.push(pairTimes.host);
    times.floor.push(pairTimes.floor);
    ratios.push(pairTimes.host / pairTimes.floor);
    if (memoryNow.host && memoryNow.floor) lastMemory = memoryNow;
  }
} finally {
  await world.stop();
}
if (hung.length) {
  console.log(`starts left out: ${hung.join('; ')}`);
  process.exitCode = 1;
}
if (!ratios.length) throw new Error('no pair of starts painted');

const summary = (xs) =>
  `min ${Math.min(...xs).toFixed(0)} / median ${median(xs).toFixed(0)} / max ${Math.max(...xs).toFixed(0)} ms`;
console.log(`start-up, exec to first painted frame (${ratios.length} interleaved pairs)`);
console.log(`  host (first screen):         ${summary(times.host)}`);
console.log(`  floor (bare web view, text): ${summary(times.floor)}`);
console.log(
  `  paired ratio host/floor: median ${median(ratios).toFixed(3)} (min ${Math.min(...ratios).toFixed(3)}, max ${Math.max(...ratios).toFixed(3)})`,
);
recordFigure('startup-ratio', '', median(ratios), `${median(ratios).toFixed(3)}x (${median(times.host).toFixed(0)} / ${median(times.floor).toFixed(0)} ms, ${ratios.length} pairs)`);
if (lastMemory) {
  for (const [name, figures] of Object.entries(lastMemory)) {
    const parts = figures.processes.map((p) => `${p.name} ${mib(p.rss)} (PSS ${mib(p.pss)})`).join(', ');
    console.log(`memory on the first screen, ${name}: RSS ${mib(figures.rss)}, PSS ${mib(figures.pss)} in all: ${parts}`);
  }
  console.log(`  memory ratio host/floor: RSS ${(lastMemory.host.rss / lastMemory.floor.rss).toFixed(2)}, PSS ${(lastMemory.host.pss / lastMemory.floor.pss).toFixed(2)}`);
}
