// The host's native widgets (not the page's) as the accessibility bus shows them.
import { execFile } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { until } from './until.mjs';

const run = promisify(execFile);
const HELPER = fileURLToPath(new URL('./accessibility.py', import.meta.url));

// Debian's Python carries the GObject bindings; another python3 first on PATH may not.
const ask = (command, pid, name) =>
  run('/usr/bin/python3', [HELPER, command, String(pid), name], { timeout: 20000 }).then(() => true, (error) => {
    if (error.code === 1) return false;
    throw error;
  });

// Resolves once a widget with this accessible name is showing in the process's windows.
export const waitForShownWidget = (pid, name, timeoutMs = 20000) =>
  until(() => ask('shown', pid, name), `a widget "${name}" showing in process ${pid}`, { timeoutMs, everyMs: 100 });

export const isWidgetShown = (pid, name) => ask('shown', pid, name);

export async function pressButton(pid, name) {
  if (!(await ask('press', pid, name))) throw new Error(`no button "${name}" is showing in process ${pid}`);
}
