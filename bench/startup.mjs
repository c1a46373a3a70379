// Start-up of the host against the bare floor: exec to the first painted frame, as each page reports it through
// the first-paint probe module, in interleaved pairs; then the memory of each process tree on its first screen.
// Run by bench/run under a virtual display and a private session bus.
import { freshDataHome } from '../testing/harness/host.mjs';
import { launchWithFirstPaint } from './first_paint.mjs';
import { median, mib, treeMemory } from './process_tree.mjs';

const PAIRS = Number(process.env.BENCH_PAIRS ?? 12);
const home = freshDataHome();

const programs = { host: 'tessellon', floor: 'bare_webview' };
const times = { host: [], floor: [] };
const ratios = [];
let lastMemory;
try {
  for (let pair = 0; pair < PAIRS; pair++) {
    // Alternate which one goes first, so that neither always meets warmer caches.
    const order = pair % 2 ? ['floor', 'host'] : ['host', 'floor'];
    const pairTimes = {};
    const memoryNow = {};
    for (const name of order) {
      const run = launchWithFirstPaint(programs[name], home.env);
      pairTimes[name] = await run.painted;
      if (pair === PAIRS - 1) {
        // Let the first screen settle before reading memory.
        await new Promise((resolve) => setTimeout(resolve, 3000));
        memoryNow[name] = treeMemory(run.pid);
      }
      await run.stop();
    }
    times.host.push(pairTimes.host);
    times.floor.push(pairTimes.floor);
    ratios.push(pairTimes.host / pairTimes.floor);
    if (pair === PAIRS - 1) lastMemory = memoryNow;
  }
} finally {
  home.remove();
}

const summary = (xs) =>
  `min ${Math.min(...xs).toFixed(0)} / median ${median(xs).toFixed(0)} / max ${Math.max(...xs).toFixed(0)} ms`;
console.log(`start-up, exec to first painted frame (${PAIRS} interleaved pairs)`);
console.log(`  host (first screen):         ${summary(times.host)}`);
console.log(`  floor (bare web view, text): ${summary(times.floor)}`);
console.log(
  `  paired ratio host/floor: median ${median(ratios).toFixed(3)} (min ${Math.min(...ratios).toFixed(3)}, max ${Math.max(...ratios).toFixed(3)})`,
);
for (const [name, figures] of Object.entries(lastMemory)) {
  const parts = figures.processes.map((p) => `${p.name} ${mib(p.rss)} (PSS ${mib(p.pss)})`).join(', ');
  console.log(`memory on the first screen, ${name}: RSS ${mib(figures.rss)}, PSS ${mib(figures.pss)} in all: ${parts}`);
}
console.log(`  memory ratio host/floor: RSS ${(lastMemory.host.rss / lastMemory.floor.rss).toFixed(2)}, PSS ${(lastMemory.host.pss / lastMemory.floor.pss).toFixed(2)}`);
