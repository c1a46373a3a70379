// Launching the real host under the test's X display and session bus, and looking at its window.
import { spawn, execFile } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { endProcess } from './processes.mjs';
import { until } from './until.mjs';

const run = promisify(execFile);

// The identifier that names each build's data directories and keyring items: the automation
// flavour keeps its own, apart from the product's.
export const PRODUCT_ID = 'com.larkmere.tessellon';
export const AUTOMATION_ID = 'com.larkmere.tessellon.automation';
export const BUS_NAME = 'org.com_larkmere_tessellon.SingleInstance';
export const BUS_PATH = '/org/com_larkmere_tessellon/SingleInstance';

export function hostBinary(name = 'tessellon') {
  const dir = process.env.TESSELLON_BIN_DIR;
  if (!dir) throw new Error('TESSELLON_BIN_DIR must name the build tree bin directory');
  return join(dir, name);
}

// A fresh home for the web view's data, so tests never share storage.
export function freshDataHome() {
  const dir = mkdtempSync(join(tmpdir(), 'tessellon-test-'));
  return { dir, env: { XDG_DATA_HOME: join(dir, 'data'), XDG_CACHE_HOME: join(dir, 'cache'), XDG_STATE_HOME: join(dir, 'state') }, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

// A runtime directory inside a data home, private as a session's own is (mode 700), for an XDG_RUNTIME_DIR.
export function privateRuntimeDir(home) {
  const dir = join(home.dir, 'runtime');
  mkdirSync(dir);
  chmodSync(dir, 0o700);
  return dir;
}

// A stand-in for the system browser (xdg-open) in a data home, whose shell `script` by default only starts: the
// environment that puts it first on the PATH of what is launched with it.
export function systemBrowserStub(home, script = 'exit 0') {
  const dir = join(home.dir, 'bin');
  mkdirSync(dir);
  writeFileSync(join(dir, 'xdg-open'), `#!/bin/sh\n${script}\n`, { mode: 0o755 });
  return { PATH: `${dir}:${process.env.PATH}` };
}

export function launchHost({ binary = hostBinary(), args = [], env = {}, cwd } = {}) {
  const child = spawn(binary, args, {
    cwd,
    env: { ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: '1', GDK_BACKEND: 'x11', ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  const stderrWaiters = [];
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
    for (const w of stderrWaiters.splice(0)) w();
  });
  child.stdout.resume();
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return {
    child,
    pid: child.pid,
    exited,
    stderr: () => stderr,
    // Resolves once standard error holds the text.
    async waitForStderr(text, timeoutMs = 20000) {
      const deadline = Date.now() + timeoutMs;
      while (!stderr.includes(text)) {
        if (Date.now() > deadline) throw new Error(`stderr never showed "${text}"; it holds: ${stderr}`);
        await Promise.race([new Promise((r) => stderrWaiters.push(r)), exited, new Promise((r) => setTimeout(r, deadline - Date.now()))]);
      }
    },
    stop() {
      return endProcess(child, exited);
    },
  };
}

async function xdotool(args, timeoutMs = 20000) {
  const { stdout } = await run('xdotool', args, { timeout: timeoutMs });
  return stdout.trim();
}

// A window search. xdotool walks every window on the display and dies of BadWindow when one it listed is
// destroyed before it looks at it, as windows of a starting (or another) program come and go: it looks again.
async function searchWindows(args, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      return await xdotool(['search', ...args], Math.max(deadline - Date.now(), 1));
    } catch (error) {
      if (!/BadWindow/.test(error.stderr ?? '') || Date.now() > deadline) throw error;
    }
  }
}

// Waits until the process maps a window, and returns its id.
export async function waitForWindow(pid, timeoutMs = 30000) {
  const out = await searchWindows(['--all', '--sync', '--onlyvisible', '--pid', String(pid), '--name', 'Tessellon'], timeoutMs);
  return out.split('\n')[0];
}

export async function visibleWindows(pid) {
  try {
    const out = await searchWindows(['--all', '--onlyvisible', '--pid', String(pid), '--name', '.*'], 5000);
    return out ? out.split('\n') : [];
  } catch (error) {
    if (error.code === 1 && !error.stderr) return []; // xdotool exits 1 when nothing matches
    throw error;
  }
}

export const windowName = (wid) => xdotool(['getwindowname', wid]);

export async function windowSize(wid) {
  const out = await xdotool(['getwindowgeometry', '--shell', wid]);
  const value = (key) => Number(out.match(new RegExp(`^${key}=(\\d+)`, 'm'))[1]);
  return { width: value('WIDTH'), height: value('HEIGHT') };
}

export async function minimumSizeHint(wid) {
  const { stdout } = await run('xprop', ['-id', wid, 'WM_NORMAL_HINTS']);
  const m = stdout.match(/program specified minimum size: (\d+) by (\d+)/);
  return m ? { width: Number(m[1]), height: Number(m[2]) } : null;
}

// Gives the keyboard focus to the root window, away from every application window.
export async function focusRootWindow() {
  const { stdout } = await run('xwininfo', ['-root']);
  await xdotool(['windowfocus', '--sync', stdout.match(/Window id: (0x[0-9a-f]+)/)[1]]);
}

// Resolves once the window holds the keyboard focus (X reports no event to a bystander).
export const waitForFocus = (wid, timeoutMs = 10000) =>
  until(async () => (await xdotool(['getwindowfocus', '-f'])) === wid, `window ${wid} to get the focus`, { timeoutMs, everyMs: 50 });

// Asks the window to close as the user's close button does (WM_DELETE_WINDOW).
export const closeWindow = (wid) => run(hostBinary('x11_close_window'), [wid]);

export async function busNameHasOwner(name = BUS_NAME) {
  const { stdout } = await run('gdbus', ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.NameHasOwner', name]);
  return stdout.includes('true');
}

export const waitForBusName = (name = BUS_NAME, timeoutSeconds = 20) =>
  run('gdbus', ['wait', '--session', '--timeout', String(timeoutSeconds), name]);

export function gdbus(args) {
  return run('gdbus', args);
}

// Established TCP connections to a local port, from `ss`.
export async function connectionsToPort(port) {
  const { stdout } = await run('ss', ['-Htn', 'state', 'established', `( dport = :${port} )`]);
  return stdout.split('\n').filter(Boolean).length;
}

/** Resolves once something holds an established connection to the local `port`. */
export const waitForConnectionTo = (port) =>
  until(async () => (await connectionsToPort(port)) > 0, `a connection to port ${port}`, { everyMs: 100 });

export function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise.finally(() => clearTimeout(timer)),
    new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`timed out: ${what}`)), ms); }),
  ]);
}

// Process ids holding a listening TCP socket on a local port, from `ss`.
export async function listenerPids(port) {
  const { stdout } = await run('ss', ['-Htlnp', `( sport = :${port} )`]);
  return [...new Set([...stdout.matchAll(/pid=(\d+)/g)].map((m) => Number(m[1])))];
}

// The process id of the bus name's owner, or null when it has none.
export async function busNameOwnerPid(name = BUS_NAME) {
  try {
    const { stdout } = await gdbus(['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.GetConnectionUnixProcessID', name]);
    return Number(stdout.match(/uint32 (\d+)/)[1]);
  } catch {
    return null; // the name has no owner
  }
}
