// Ending the processes a test started, in a bounded time: a process that ignores SIGTERM, or one
// left behind by the process that started it, must not keep a test file running until the
// runner's own limit (a leftover holding the pipes of our child keeps Node's event loop alive).
import { descendantPids } from './host.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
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
  const deadline = Date.now() + graceMs;
  while (pids.some(alive)) {
    if (Date.now() > deadline) {
      console.error(`processes ${pids.filter(alive).join(' ')} still ran ${graceMs} ms after SIGTERM; killing them`);
      kill(pids, 'SIGKILL');
      return;
    }
    await sleep(100);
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
