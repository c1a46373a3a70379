// The product binary as users run it: one window, one instance per user, the loopback page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFileSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { promisify } from 'node:util';
import {
  BUS_NAME, BUS_PATH, busNameHasOwner, closeWindow, focusRootWindow, gdbus,
  minimumSizeHint, visibleWindows, waitForBusName, waitForFocus, waitForWindow, windowName, windowSize, withTimeout, waitForConnectionTo,
} from '../harness/host.mjs';
import { until, useWorld } from '../world/index.mjs';

const world = useWorld({ fake: false });
const home = () => world.freshHome();
const waitForConnectionTo1420 = () => waitForConnectionTo(1420);

test('opens one 1400x900 window titled Tessellon on the loopback page and exits 0 when closed', async () => {
  const host = world.launchApp({ env: home().env });
  try {
    const wid = await waitForWindow(host.pid);
    assert.equal(await windowName(wid), 'Tessellon');
    assert.deepEqual(await windowSize(wid), { width: 1400, height: 900 });
    assert.deepEqual(await minimumSizeHint(wid), { width: 800, height: 600 });

    const res = await fetch('http://localhost:1420/');
    assert.equal(res.status, 200);
    assert.equal(res.headers.get('content-type'), 'text/html');
    assert.equal(res.headers.get('cache-control'), 'no-cache');
    assert.match(await res.text(), /<div id="root"><div class="login-screen">/);
    await waitForConnectionTo1420();

    await waitForBusName();
    await closeWindow(wid);
    const { code } = await withTimeout(host.exited, 20000, 'exit after close');
    assert.equal(code, 0);
    assert.equal(await busNameHasOwner(), false, 'the bus name is released at exit');
  } finally {
    await host.stop();
  }
});

test('a second launch hands over to the first and exits 0 without a window', async () => {
  const h = home();
  const first = world.launchApp({ env: h.env });
  try {
    const wid = await waitForWindow(first.pid);
    await waitForBusName();
    await focusRootWindow();
    const second = world.launchApp({ env: h.env, args: ['--some-arg', 'twitch.tv/x'], cwd: '/tmp' });
    const { code } = await withTimeout(second.exited, 20000, 'second launch exit');
    assert.equal(code, 0);
    await waitForFocus(wid); // the first instance raised and focused its window
    assert.deepEqual(await visibleWindows(second.pid), []);
    assert.equal(await windowName(wid), 'Tessellon');
    assert.equal(first.child.exitCode, null, 'the first instance keeps running');
    assert.equal(await busNameHasOwner(), true);
  } finally {
    await first.stop();
  }
});

test('the guard object answers ExecuteCallback(as, s) on its path', async () => {
  const first = world.launchApp({ env: home().env });
  try {
    await waitForWindow(first.pid);
    await waitForBusName();
    const { stdout: xml } = await gdbus(['introspect', '--session', '--dest', BUS_NAME, '--object-path', BUS_PATH, '--xml']);
    assert.match(xml, /<interface name="org\.SingleInstance\.DBus">/);
    assert.match(xml, /<method name="ExecuteCallback">\s*<arg type="as" name="argv" direction="in">\s*<\/arg>\s*<arg type="s" name="cwd" direction="in">\s*<\/arg>\s*<\/method>/);
    const { stdout } = await gdbus(['call', '--session', '--dest', BUS_NAME, '--object-path', BUS_PATH, '--method', 'org.SingleInstance.DBus.ExecuteCallback', "['/usr/bin/tessellon', 'x']", '/']);
    assert.equal(stdout.trim(), '()');
    assert.equal(first.child.exitCode, null);
  } finally {
    await first.stop();
  }
});

test('with port 1420 taken the host still starts, reports it and keeps its first document', async () => {
  const requests = [];
  const squatters = await Promise.all(['127.0.0.1', '::1'].map((address) => new Promise((resolve, reject) => {
    const server = createServer((req, res) => { requests.push(req.url); res.end('not ours'); });
    server.once('error', reject);
    server.listen(1420, address, () => resolve(server));
  })));
  const host = world.launchApp({ env: home().env });
  try {
    await host.waitForStderr('Unable to spawn server');
    const line = host.stderr().split('\n').find((l) => l.includes('Unable to spawn server'));
    assert.ok(line.length > 'Unable to spawn server'.length, `the system's error follows: ${line}`);
    const wid = await waitForWindow(host.pid);
    assert.equal(await windowName(wid), 'Tessellon');
    await waitForBusName();
    assert.equal(host.child.exitCode, null);
    assert.deepEqual(requests, [], 'the window never loads from the other listener');
  } finally {
    await host.stop();
    squatters.forEach((s) => s.close());
  }
});

test('without a reachable session bus two launches both run', async () => {
  const env = { ...home().env, DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/bus' };
  const first = world.launchApp({ env });
  let second;
  try {
    await waitForWindow(first.pid);
    second = world.launchApp({ env });
    await second.waitForStderr('Unable to spawn server');
    await waitForWindow(second.pid);
    assert.equal(first.child.exitCode, null);
    assert.equal(second.child.exitCode, null);
    assert.doesNotMatch(first.stderr(), /Unable to spawn server/);
  } finally {
    await Promise.all([first.stop(), second?.stop()]);
  }
});

test('without a display the host says that running the application failed and exits 101', async () => {
  const host = world.launchApp({ env: { ...home().env, DISPLAY: '', WAYLAND_DISPLAY: '' } });
  const { code } = await withTimeout(host.exited, 20000, 'exit without a display');
  assert.equal(code, 101);
  assert.match(host.stderr(), /error while running the application: cannot open the display/);
});

test('the window opens again at the size it was closed at; a bad state file gives the first size', async () => {
  const h = home();
  const stateFile = join(h.env.XDG_STATE_HOME, 'com.larkmere.tessellon', 'main-window.ini');
  const run = async (check) => {
    const host = world.launchApp({ env: h.env });
    try {
      const wid = await waitForWindow(host.pid);
      await check(wid);
      await closeWindow(wid);
      assert.equal((await withTimeout(host.exited, 20000, 'exit after close')).code, 0);
    } finally {
      await host.stop();
    }
  };
  await run(async (wid) => {
    assert.deepEqual(await windowSize(wid), { width: 1400, height: 900 });
    await promisify(execFile)('xdotool', ['windowsize', '--sync', wid, '1000', '700']);
    await until(async () => (await windowSize(wid)).width === 1000, 'the resize');
  });
  assert.equal(statSync(stateFile).mode & 0o777, 0o600);
  await run(async (wid) => assert.deepEqual(await windowSize(wid), { width: 1000, height: 700 }));
  writeFileSync(stateFile, '[window]\nwidth=-3\nheight=99999999\nmaximized=maybe\n');
  await run(async (wid) => assert.deepEqual(await windowSize(wid), { width: 1400, height: 900 }));
  // Nothing changed in that run, so the bad file is left as it was.
  assert.match(readFileSync(stateFile, 'utf8'), /width=-3/);
});
