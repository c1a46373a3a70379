// A small W3C WebDriver client for WebKitWebDriver driving the host's automation flavour.
import { spawn } from 'node:child_process';
import { hostBinary } from './host.mjs';
import { descendantPids, endProcess, endStrangers } from './processes.mjs';
import { until } from './until.mjs';

const DRIVER_PORT = 17901;
// The driver's own limits for a script and a navigation (the standard's page-load default is 300 s, as
// long as the test runner's limit for a whole file): past them the driver answers with an error.
const SESSION_TIMEOUTS = { script: 30_000, pageLoad: 60_000 };
// How much longer than its own limit a command may take before the driver counts as stuck.
const REPLY_MARGIN_MS = 30_000;

async function request(base, method, path, body, timeoutMs = REPLY_MARGIN_MS) {
  const res = await fetch(base + path, {
    method,
    headers: body ? { 'Content-Type': 'application/json' } : {},
    body: body ? JSON.stringify(body) : undefined,
    signal: AbortSignal.timeout(timeoutMs),
  }).catch((error) => {
    if (error.name !== 'TimeoutError') throw error;
    throw new Error(`WebDriver ${method} ${path}: no reply within ${timeoutMs / 1000} s`);
  });
  const json = await res.json();
  if (!res.ok) throw new Error(`WebDriver ${method} ${path}: ${res.status} ${JSON.stringify(json.value)}`);
  return json.value;
}

// Starts WebKitWebDriver; the host it launches inherits `env`, and the process limits of
// `wrapper` (a command that runs the driver, such as prlimit with its options) when given.
export async function startDriver({ env = {}, port = DRIVER_PORT, wrapper = [] } = {}) {
  const base = `http://127.0.0.1:${port}`;
  // A driver left over from an interrupted run would answer in place of ours.
  if (await fetch(`${base}/status`).then(() => true, () => false)) {
    throw new Error(`something already listens on 127.0.0.1:${port}; a stale WebKitWebDriver?`);
  }
  const command = [...wrapper, 'WebKitWebDriver', `--port=${port}`, '--host=127.0.0.1'];
  const child = spawn(command[0], command.slice(1), {
    env: { ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: '1', GDK_BACKEND: 'x11', ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let log = '';
  child.stdout.on('data', (d) => (log += d));
  child.stderr.on('data', (d) => (log += d));
  const exited = new Promise((resolve) => child.on('exit', resolve));
  // The driver gives no readiness signal other than answering its status endpoint.
  let refused;
  const ready = () => {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited ${child.exitCode}\n${log}`);
    return request(base, 'GET', '/status').then((status) => status.ready, (error) => void (refused = error));
  };
  await until(ready, () => `WebKitWebDriver to start (${refused?.message})\n${log}`, { timeoutMs: 20_000, everyMs: 100 });
  return {
    base,
    // The hosts that the driver launches are its children: benches measure them as the driver's process tree.
    pid: child.pid,
    log: () => log,
    async newSession({ binary = hostBinary('tessellon-automation'), args = [] } = {}) {
      for (let attempt = 1; ; attempt++) {
        const hostsBefore = new Set(descendantPids(child.pid, ''));
        const value = await request(base, 'POST', '/session', {
          capabilities: {
            alwaysMatch: { browserName: 'tessellon', 'webkitgtk:browserOptions': { binary, args }, timeouts: SESSION_TIMEOUTS },
          },
        }, SESSION_TIMEOUTS.pageLoad + REPLY_MARGIN_MS);
        const session = new Session(base, value.sessionId);
        // On a busy machine the driver now and then drops its connection to the browser it has just
        // started and still reports the session made; every command of that session then fails or never
        // answers, and the browser is left running. Its first command tells: such a session is replaced.
        const lost = await session.url().then(() => null, (error) => error);
        if (!lost) return session;
        const leftBehind = descendantPids(child.pid, '').filter((pid) => !hostsBefore.has(pid));
        console.error(`WebKitWebDriver lost the browser of a new session (${lost.message}); attempt ${attempt} of 3`);
        await session.close().catch(() => {});
        await endStrangers(leftBehind, 10_000);
        if (attempt === 3) throw lost;
      }
    },
    async stop() {
      await endProcess(child, exited);
    },
  };
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
    this.timeouts = { ...SESSION_TIMEOUTS };
  }
  cmd(method, path, body) {
    if (method === 'POST' && path === '/timeouts') Object.assign(this.timeouts, body);
    // A script, or a navigation (a click may start one), may take as long as the driver allows it; any other
    // command answers at once.
    const navigates = method === 'POST' && (path === '/url' || path.endsWith('/click'));
    const allowed = path.startsWith('/execute/') ? this.timeouts.script : navigates ? this.timeouts.pageLoad : 0;
    return request(this.base, method, `/session/${this.id}${path}`, body, allowed + REPLY_MARGIN_MS);
  }
  url() {
    return this.cmd('GET', '/url');
  }
  navigate(url) {
    return this.cmd('POST', '/url', { url });
  }
  execute(script, args = []) {
    return this.cmd('POST', '/execute/sync', { script, args });
  }
  executeAsync(script, args = []) {
    return this.cmd('POST', '/execute/async', { script, args });
  }
  // Polls a page expression until it is truthy (the page gives no other signal to a driver).
  waitFor(expression, { timeoutMs = 20000, what = expression } = {}) {
    return until(() => this.execute(`return (${expression});`).catch(() => null), what, { timeoutMs, everyMs: 50 });
  }
  // Resolves once the page has drawn `count` more frames, so that what it just changed is on screen.
  nextFrames(count = 2) {
    return this.executeAsync(
      `const done = arguments[arguments.length - 1];
      const frame = (left) => (left ? requestAnimationFrame(() => frame(left - 1)) : done(true));
      frame(${Number(count)});`,
    );
  }
  // Clicks the first element matching the selector as a user does: the driver's pointer, so the
  // page sees a trusted event.
  async click(selector) {
    const found = await this.cmd('POST', '/element', { using: 'css selector', value: selector });
    return this.cmd('POST', `/element/${Object.values(found)[0]}/click`, {});
  }
  async screenshot() {
    return Buffer.from(await this.cmd('GET', '/screenshot'), 'base64');
  }
  close() {
    return this.cmd('DELETE', '');
  }
}
