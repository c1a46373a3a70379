// Ending the processes a test started, in a bounded time: a process that ignores SIGTERM, or one
// left behind by the process that started it, must not keep a test file running until the
// runner's own limit (a leftover holding the pipes of our child keeps Node's event loop alive).
import { readdirSync, readFileSync } from 'node:fs';
import { until } from './until.mjs';

// A zombie (ended, not yet reaped by its parent) still takes signals but runs nothing.
function alive(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
  } catch {
    return false;
  }
}

function kill(pids, signal) {
  for (const pid of pids) {
    try {
      process.kill(pid, signal);
    } catch {
      // already gone
    }
  }
}

// Ends processes that are not our children; these give no exit event, so they are looked at until
// they are gone.
export async function endStrangers(pids, graceMs) {
  kill(pids, 'SIGTERM');
  try {
    await until(() => !pids.some(alive), 'processes to end', { timeoutMs: graceMs, everyMs: 100 });
  } catch {
    console.error(`processes ${pids.filter(alive).join(' ')} still ran ${graceMs} ms after SIGTERM; killing them`);
    kill(pids, 'SIGKILL');
  }
}

// Sends SIGTERM to the child, and SIGKILL if it has not exited after `graceMs`; then ends what it
// started and left running (WebKitWebDriver leaves the browsers of open sessions behind).
// Resolves with what `exited` resolves to.
export async function endProcess(child, exited, { graceMs = 10_000 } = {}) {
  const running = child.exitCode === null && child.signalCode === null;
  // Taken first: once the child is gone its children are re-parented and can no longer be told apart.
  const descendants = running ? descendantPids(child.pid, '') : [];
  if (running) {
    child.kill('SIGTERM');
    let timer;
    const ended = await Promise.race([exited.then(() => true), new Promise((r) => (timer = setTimeout(r, graceMs, false)))]);
    clearTimeout(timer);
    if (!ended) {
      console.error(`process ${child.pid} still ran ${graceMs} ms after SIGTERM; killing it`);
      child.kill('SIGKILL');
    }
  }
  const result = await exited;
  const left = descendants.filter(alive);
  if (left.length) await endStrangers(left, graceMs);
  return result;
}

// The process ids of a process's descendants whose command name starts with `comm`.
export function descendantPids(pid, comm) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      parents.set(Number(entry), { ppid: Number(stat.slice(close + 2).split(' ')[1]), comm: stat.slice(stat.indexOf('(') + 1, close) });
    } catch {
      // the process ended while we looked
    }
  }
  const inTree = (p) => {
    for (let at = parents.get(p); at; at = parents.get(at.ppid)) if (at.ppid === pid) return true;
    return false;
  };
  return [...parents].filter(([p, info]) => info.comm.startsWith(comm) && inTree(p)).map(([p]) => p);
}
