// The demo as the README starts it: `make run` without a client id builds the demo tree (once), starts the demo
// service and the app; within a minute of the window the sign-in has approved itself and the grid plays nine clips
// with chat; a second `make run` only raises the window; closing the window ends everything. Then its faults: the
// port taken, Node missing.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { isWidgetShown, pressButton } from '../harness/accessibility.mjs';
import { closeWindow, visibleWindows, waitForWindow } from '../harness/host.mjs';
import { descendantPids } from '../harness/processes.mjs';
import { LIVELY, until, useWorld } from '../world/index.mjs';
import { DEMO_LABEL, DEMO_PORT, DEMO_SERVICE, allGridPlaying, demoControl, demoEnvironment, gridFrames } from './demo-app.mjs';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const BUILD_DIR = process.env.TESSELLON_DEMO_BUILD_DIR;
const GRID = LIVELY.grid.map((c) => c.login);

const world = useWorld({ fake: false, keyring: true, home: true }, (w) => {
  w.env = demoEnvironment(w.home);
});

/** Runs `make run` as a user would, with the demo tree of this test build; resolves its exit and output. */
function makeRun({ env = {} } = {}) {
  const child = spawn('make', ['--no-print-directory', 'run', `DEMO_BUILD_DIR=${BUILD_DIR}`], {
    cwd: ROOT,
    // A group of its own, as a terminal gives a command: the ending below reaches the run's script too.
    detached: true,
    env: { ...process.env, ...world.env, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  child.stdout.resume();
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve({ code, stderr: () => stderr })));
  world.defer(async () => {
    if (child.exitCode === null) process.kill(-child.pid, 'SIGTERM');
    await exited;
  });
  return { child, exited, stderr: () => stderr };
}

const deliveredToGrid = async () =>
  new Map((await demoControl('chatFloodStatus')).channels.filter((c) => LIVELY.grid.some((g) => g.id === c.broadcasterId)).map((c) => [c.broadcasterId, c.delivered]));

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

const portAnswers = () => fetch(`${DEMO_SERVICE}/_control/listFaults`).then(() => true, () => false);

test('make run without a client id opens the demo playing nine channels with chat, and closing it ends it all', { timeout: 1_500_000 }, async () => {
  const run = makeRun();
  // The first run builds the demo tree; then the app is the build's program under the run's shell.
  const appPid = await until(() => {
    // A make that ended without starting the app has failed: say why at once rather than at the time limit.
    if (run.child.exitCode !== null) throw new Error(`make run ended (${run.child.exitCode}) before the app started: ${run.stderr().slice(-2000)}`);
    return descendantPids(run.child.pid, 'tessellon')[0];
  }, () => `the app to start; make said: ${run.stderr().slice(-2000)}`, {
    timeoutMs: 1_200_000,
    everyMs: 500,
  });
  const window = await waitForWindow(appPid, 60_000);
  const shownAt = Date.now();
  const left = () => 60_000 - (Date.now() - shownAt);

  // The accessibility bus may not answer while the app starts: a failed look counts as not shown yet.
  const shown = (name) => until(() => isWidgetShown(appPid, name).catch(() => false), `"${name}" showing`, { timeoutMs: left() });
  await shown('Login with Twitch');
  await until(() => pressButton(appPid, 'Login with Twitch').then(() => true, () => false), 'the sign-in pressed', { timeoutMs: left() });
  // The device code shows until the demo approves it by itself.
  await shown('Copy code');

  const first = await until(allGridPlaying, 'nine grid channels playing', { timeoutMs: left() });
  // Now in the main view's header.
  await shown(DEMO_LABEL);
  const chatBefore = await deliveredToGrid();
  await until(async () => {
    const [frames, chat] = [await gridFrames(), await deliveredToGrid()];
    return GRID.every((login) => frames.get(login) > first.get(login)) && [...chatBefore].every(([id, n]) => chat.get(id) > n);
  }, 'the nine players to go on and their chats to move', { timeoutMs: left() });

  // A second start only brings the running window to the front.
  const second = makeRun();
  assert.equal((await second.exited).code, 0, second.stderr());
  assert.deepEqual(await visibleWindows(appPid), [window]);
  assert.ok(alive(appPid) && (await portAnswers()), 'the first demo runs on');

  const everything = [run.child.pid, ...descendantPids(run.child.pid, '')];
  await closeWindow(window);
  const { code } = await run.exited;
  assert.equal(code, 0, run.stderr());
  await until(() => !everything.some(alive), () => `the demo's processes to end: ${everything.filter(alive).join(' ')}`, { timeoutMs: 15_000 });
  assert.equal(await portAnswers(), false, 'the demo service is gone');
});

test('an app that is killed takes the demo service with it', { timeout: 120_000 }, async () => {
  const run = makeRun();
  const appPid = await until(() => descendantPids(run.child.pid, 'tessellon')[0], 'the app to start', { timeoutMs: 60_000 });
  await waitForWindow(appPid, 60_000);
  assert.ok(await portAnswers(), 'the demo service runs');
  process.kill(appPid, 'SIGKILL');
  const { code } = await run.exited;
  assert.notEqual(code, 0, 'make run says the app failed');
  await until(async () => !(await portAnswers()), 'the demo service to end', { timeoutMs: 15_000 });
});

test('when the demo service cannot start, make run ends with one line saying why', async () => {
  const holding = async (port) => {
    const server = createServer();
    await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
    return () => new Promise((resolve) => server.close(resolve));
  };
  const cases = [
    ['the port taken', DEMO_PORT, {}, `make run: port ${DEMO_PORT} on 127.0.0.1 is taken by another program`],
    ['the real app open', 1420, {}, "make run: port 1420 on 127.0.0.1, which the app's page needs, is taken"],
    // make itself and the build's tools stay reachable; only the demo's node is one that is not there.
    ['Node missing', null, { TESSELLON_DEMO_NODE: 'node-is-not-here' }, 'make run: the demo service needs Node.js'],
  ];
  for (const [name, port, env, line] of cases) {
    const release = port ? await holding(port) : async () => {};
    const { code, stderr } = await makeRun({ env }).exited.finally(release);
    assert.notEqual(code, 0, name);
    const said = stderr().split('\n').filter((l) => l.startsWith('make run: '));
    assert.equal(said.length, 1, `${name}: ${stderr()}`);
    assert.ok(said[0].startsWith(line), `${name}: ${said[0]}`);
  }
});
