// Figures of one process tree (a pid we started and its descendants), read from /proc. Benches measure only
// the processes they started, never others found by name on a shared machine.
import { readFileSync, readdirSync, readlinkSync } from 'node:fs';

const CLOCK_TICKS_PER_SECOND = 100;

function statFields(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  // Fields after the command name, which may hold spaces and parentheses.
  return stat.slice(stat.lastIndexOf(')') + 2).split(' ');
}

/** The pid and every live descendant, parents first. */
export function processTree(root) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const ppid = Number(statFields(entry)[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // The process ended while we looked.
    }
  }
  const tree = [root];
  for (let i = 0; i < tree.length; i++) tree.push(...(children.get(tree[i]) ?? []));
  return tree;
}

/** The first of our own descendants that runs the executable named `name`, e.g. the host a WebDriver started. */
export function ownDescendantRunning(name) {
  for (const pid of processTree(process.pid).slice(1)) {
    try {
      if (readlinkSync(`/proc/${pid}/exe`).endsWith(`/${name}`)) return pid;
    } catch {
      // Ended, or not ours to read.
    }
  }
  throw new Error(`no ${name} among our descendants`);
}

/** Name (from the executable, as the kernel cuts `comm`), RSS and PSS in KiB. */
export function memory(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const rss = Number(status.match(/^VmRSS:\s+(\d+)/m)?.[1] ?? 0);
  let pss = 0;
  try {
    pss = Number(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+)/m)?.[1] ?? 0);
  } catch {
    // Not readable: counted as 0.
  }
  let name = status.match(/^Name:\s+(.*)$/m)?.[1] ?? String(pid);
  try {
    name = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0].split('/').pop() || name;
  } catch {
    // Keep the short name.
  }
  return { pid, name, rss, pss };
}

export const sum = (xs) => xs.reduce((a, b) => a + b, 0);

/** RSS and PSS summed over `processes` (figures from `memory`). */
export const memoryTotals = (processes) => ({ rss: sum(processes.map((p) => p.rss)), pss: sum(processes.map((p) => p.pss)) });

/** RSS, PSS and the number of processes for each key that `keyOf(process)` gives. */
export function memoryBy(processes, keyOf) {
  const groups = {};
  for (const p of processes) {
    const group = (groups[keyOf(p)] ??= { rss: 0, pss: 0, count: 0 });
    group.rss += p.rss;
    group.pss += p.pss;
    group.count++;
  }
  return groups;
}

/** Memory of every process in the tree, and the sums. */
export function treeMemory(root) {
  const processes = [];
  for (const pid of processTree(root)) {
    try {
      processes.push(memory(pid));
    } catch {
      // Ended meanwhile.
    }
  }
  return { processes, ...memoryTotals(processes) };
}

/** CPU seconds (user + system) of the process itself and of the children it has waited for. */
export function cpuSeconds(pid) {
  const f = statFields(pid).map(Number);
  return { own: (f[11] + f[12]) / CLOCK_TICKS_PER_SECOND, children: (f[13] + f[14]) / CLOCK_TICKS_PER_SECOND };
}

/** CPU seconds (user + system) used so far by the live processes of the tree. */
export function treeCpuSeconds(root) {
  let seconds = 0;
  for (const pid of processTree(root)) {
    try {
      seconds += cpuSeconds(pid).own;
    } catch {
      // Ended meanwhile.
    }
  }
  return seconds;
}

/**
 * Average CPU of the tree over `ms` milliseconds, in % of one core. A process that ends during the window drops out
 * of the sum, so measure a steady state.
 */
export async function treeCpuPercent(root, ms) {
  const before = treeCpuSeconds(root);
  const start = performance.now();
  await new Promise((resolve) => setTimeout(resolve, ms));
  const after = treeCpuSeconds(root);
  return ((after - before) / ((performance.now() - start) / 1000)) * 100;
}

export const median = (xs) => {
  const sorted = [...xs].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

export const mib = (kib) => `${(kib / 1024).toFixed(0)} MiB`;
