// Start-up, memory and bridge figures of the real host, driven through WebKitWebDriver.
// Run by bench/run under a virtual display; prints one line per figure.
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { freshDataHome } from '../testing/harness/host.mjs';
import { startDriver } from '../testing/harness/webdriver.mjs';

const RUNS = Number(process.env.BENCH_RUNS ?? 7);
const binDir = process.env.TESSELLON_BIN_DIR;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const percentile = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];
const fmt = (ms) => `${ms.toFixed(2)} ms`;

function bareStartup() {
  return new Promise((resolve, reject) => {
    const t0 = Date.now();
    const child = spawn(join(binDir, 'bare_webview'), [], { stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    child.stdout.on('data', (d) => (out += d));
    child.on('exit', () => (out.trim() ? resolve(Number(out.trim()) - t0) : reject(new Error('bare_webview printed nothing'))));
  });
}

function processTree(root) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch { /* gone */ }
  }
  const tree = [root];
  for (let i = 0; i < tree.length; i++) for (const [pid, ppid] of parents) if (ppid === tree[i]) tree.push(pid);
  return tree;
}

function memory(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kb = (key) => Number(status.match(new RegExp(`^${key}:\\s+(\\d+)`, 'm'))?.[1] ?? 0);
  let pss = 0;
  try { pss = Number(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+)/m)[1]); } catch { /* not readable */ }
  return { name: status.match(/^Name:\s+(.*)$/m)[1], rss: kb('VmRSS'), pss };
}

const home = freshDataHome();
const driver = await startDriver({ env: home.env });
try {
  const hostTimes = [];
  let figures;
  for (let run = 0; run < RUNS; run++) {
    const t0 = Date.now();
    const session = await driver.newSession();
    await session.waitFor("location.origin === 'http://localhost:1420' && document.readyState === 'complete'");
    const dcl = await session.execute("const n = performance.getEntriesByType('navigation')[0]; return performance.timeOrigin + n.domContentLoadedEventStart;");
    hostTimes.push(dcl - t0);
    if (run === RUNS - 1) {
      const hostPid = Number((await new Promise((resolve) => {
        const p = spawn('pgrep', ['-n', '-f', 'bin/tessellon-automation']);
        let out = '';
        p.stdout.on('data', (d) => (out += d));
        p.on('exit', () => resolve(out));
      })).trim());
      figures = processTree(hostPid).map(memory);

      await session.navigate('http://localhost:1420/automation/bridge.html');
      // The page's clock is coarsened to 1 ms, so calls are timed in batches of ten.
      const trip = (command, batches, perBatch) => session.executeAsync(`const done = arguments[arguments.length - 1];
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
    }
    await session.close();
  }
  const bareTimes = [];
  for (let run = 0; run < RUNS; run++) bareTimes.push(await bareStartup());
  console.log(`start-up, exec to DOMContentLoaded on http://localhost:1420 (through WebDriver, median of ${RUNS}): ${fmt(median(hostTimes))}`);
  console.log(`start-up floor, bare WebKitGTK window with an empty page (median of ${RUNS}): ${fmt(median(bareTimes))}`);
  let total = 0;
  for (const f of figures) {
    total += f.rss;
    console.log(`memory ${f.name}: RSS ${(f.rss / 1024).toFixed(0)} MiB, PSS ${(f.pss / 1024).toFixed(0)} MiB`);
  }
  console.log(`memory, host and its web engine processes: RSS ${(total / 1024).toFixed(0)} MiB in all`);
} finally {
  await driver.stop();
  home.remove();
}
