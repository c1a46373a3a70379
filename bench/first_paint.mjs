// Launching a program of the build with the first-paint probe module, which prints "first-paint <epoch ms>" on
// standard output once the first document of its web view has painted.
import { spawn } from 'node:child_process';
import { hostBinary } from '../testing/harness/host.mjs';
import { endProcess } from '../testing/harness/processes.mjs';

/**
 * Starts the build's `name` with `env` over ours and leaves it running for the caller to measure and end:
 * `painted` resolves with the milliseconds from exec to the first painted frame, or fails if it ends before.
 */
export function launchWithFirstPaint(name, env) {
  const binary = hostBinary(name);
  const fullEnv = { ...process.env, GDK_BACKEND: 'x11', GTK_MODULES: hostBinary('first_paint_probe.so'), ...env };
  const execAt = Date.now();
  const child = spawn(binary, [], { env: fullEnv, stdio: ['ignore', 'pipe', 'ignore'] });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const painted = new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const match = out.match(/^first-paint (\d+(?:\.\d+)?)$/m);
      if (match) resolve(Number(match[1]) - execAt);
    });
    child.on('exit', () => reject(new Error(`${binary} ended before it painted`)));
  });
  return { painted, pid: child.pid, stop: () => endProcess(child, exited) };
}
