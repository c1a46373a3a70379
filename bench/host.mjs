// Bridge round trips in the real host, driven through WebKitWebDriver. Run by bench/run under a virtual display.
import { startWorld } from '../testing/world/index.mjs';
import { recordFigure } from './figures.mjs';
import { median } from './process_tree.mjs';
import { benchNumber } from './settings.mjs';

const BATCHES = benchNumber('BENCH_BRIDGE_BATCHES', 100, 5);
const STATS_CALLS = benchNumber('BENCH_BRIDGE_STATS_CALLS', 50, 3);

const percentile = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];
const fmt = (ms) => `${ms.toFixed(2)} ms`;

// The page asks the token store at start, as it does on every start.
const world = await startWorld({ fake: false, keyring: true, driver: true });
try {
  const { driver } = world;
  const session = await driver.newSession();
  await session.waitFor("location.origin === 'http://localhost:1420' && document.readyState === 'complete'");
  await session.navigate('http://localhost:1420/automation/bridge.html');
  // The page's clock is coarsened to 1 ms, so calls are timed in batches of ten.
  const trip = (command, batches, perBatch) =>
    session.executeAsync(`const done = arguments[arguments.length - 1];
      (async () => {
        const times = [];
        for (let b = 0; b < ${batches}; b++) {
          const t = performance.now();
          for (let i = 0; i < ${perBatch}; i++) await window.hostBridge.invoke('${command}', {}).catch(() => {});
          times.push((performance.now() - t) / ${perBatch});
        }
        done(times);
      })();`);
  const unknown = await trip('no_such_command', BATCHES, 10);
  const stats = await trip('get_all_network_stats', STATS_CALLS, 1);
  console.log(`bridge round trip (${BATCHES * 10} sequential invokes, per call in batches of 10): median ${fmt(median(unknown))}, p95 ${fmt(percentile(unknown, 0.95))}`);
  console.log(`get_all_network_stats round trip (runs nettop, ${STATS_CALLS} sequential): median ${fmt(median(stats))}, p95 ${fmt(percentile(stats, 0.95))}`);
  recordFigure('bridge-round-trip', '', median(unknown), `${fmt(median(unknown))} (p95 ${fmt(percentile(unknown, 0.95))})`);
  await session.close();
} finally {
  await world.stop();
}
