// Bridge round trips in the real host, driven through WebKitWebDriver. Run by bench/run under a virtual display.
import { freshDataHome } from '../testing/harness/host.mjs';
import { startDriver } from '../testing/harness/webdriver.mjs';
import { median } from './process_tree.mjs';

const percentile = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];
const fmt = (ms) => `${ms.toFixed(2)} ms`;

const home = freshDataHome();
const driver = await startDriver({ env: home.env });
try {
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
  const unknown = await trip('no_such_command', 100, 10);
  const stats = await trip('get_all_network_stats', 50, 1);
  console.log(`bridge round trip (1000 sequential invokes, per call in batches of 10): median ${fmt(median(unknown))}, p95 ${fmt(percentile(unknown, 0.95))}`);
  console.log(`get_all_network_stats round trip (runs nettop, 50 sequential): median ${fmt(median(stats))}, p95 ${fmt(percentile(stats, 0.95))}`);
  await session.close();
} finally {
  await driver.stop();
  home.remove();
}
