// Launching a program of the build with the first-paint probe module, which prints "first-paint <epoch ms>" on
// standard output once the first document of its web view has painted.
import { spawn } from 'node:child_process';
import { hostBinary } from '../testing/harness/host.mjs';
import { endProcess } from '../testing/harness/processes.mjs';

/** Longer than any start seen here, however loaded the machine; a start that takes longer has hung. */
const PAINT_TIMEOUT_MS = 60_000;

/**
 * Starts the build's `name` with `env` over ours and leaves it running for the caller to measure and end:
 * `painted` resolves with the milliseconds from exec to the first painted frame, or fails if it ends before or
 * has not painted within a minute; `stderr` yields the end of what it wrote there so far.
 */
export function launchWithFirstPaint(name, env) {
  const binary = hostBinary(name);
  const fullEnv = { ...process.env, GDK_BACKEND: 'x11', GTK_MODULES: hostBinary('first_paint_probe.so'), ...env };
  const execAt = Date.now();
  const child = spawn(binary, [], { env: fullEnv, stdio: ['ignore', 'pipe', 'pipe'] });
  // Kept for a start that never paints: the host says there why (a load started again, a notice shown).
  let errors = '';
  child.stderr.on('data', (chunk) => {
    errors = (errors + chunk).slice(-4000);
  });
  const said = () => (errors.trim() ? `; its standard error ended with:\n${errors.trim()}` : '');
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const painted = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${binary} did not paint within ${PAINT_TIMEOUT_MS / 1000} s${said()}`)), PAINT_TIMEOUT_MS);
    const settle = (outcome, value) => {
      clearTimeout(timer);
      outcome(value);
    };
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const match = out.match(/^first-paint (\d+(?:\.\d+)?)$/m);
      if (match) settle(resolve, Number(match[1]) - execAt);
    });
    child.on('exit', () => settle(reject, new Error(`${binary} ended before it painted${said()}`)));
  });
  return { painted, pid: child.pid, stderr: () => errors, stop: () => endProcess(child, exited) };
}
