// The automation flavour driven through WebKitWebDriver, as later end-to-end tests use it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { AUTOMATION_ID, waitForWindow, windowName } from '../harness/host.mjs';
import { descendantPids } from '../harness/processes.mjs';
import { useWorld } from '../world/index.mjs';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { createServer } from 'node:http';

const world = useWorld({ fake: false, driver: true });

test('the page runs from the loopback server and the page title leaves the window title alone', async () => {
  const session = await world.driver.newSession();
  try {
    await session.waitFor("location.origin === 'http://localhost:1420' && document.readyState === 'complete'", { what: 'the loopback page' });
    assert.equal(await session.execute("return document.getElementById('root') !== null"), true);
    assert.equal(await session.url(), 'http://localhost:1420/');

    await session.execute("document.title = 'Something else'");
    // The driver's own child: other programs of that name may run on this machine.
    const [pid] = descendantPids(world.driver.pid, 'tessellon-autom');
    const wid = await waitForWindow(pid);
    assert.equal(await windowName(wid), 'Tessellon');
  } finally {
    await session.close();
  }
});

test('top-level navigation stays on our origins and no new window opens, while player frames still load', async () => {
  const hits = [];
  const foreign = createServer((req, res) => {
    hits.push(req.url);
    res.setHeader('Content-Type', 'text/html');
    res.end(`<p>foreign</p><img src="/beacon${req.url}">`);
  });
  await new Promise((resolve) => foreign.listen(17802, '127.0.0.1', resolve));
  const session = await world.driver.newSession();
  try {
    await session.waitFor("location.origin === 'http://localhost:1420'");
    // A frame of the player frames' origin loads; one from anywhere else is refused by the page's content policy.
    await session.execute(`window.marker = 'ours';
      document.addEventListener('securitypolicyviolation', (e) => (window.refusedFrame = e.blockedURI));
      const player = document.createElement('iframe'); player.onload = () => (window.playerFrameLoaded = true);
      player.src = 'http://localhost:1421/'; document.body.appendChild(player);
      const foreign = document.createElement('iframe'); foreign.src = 'http://127.0.0.1:17802/frame'; document.body.appendChild(foreign);`);
    await session.waitFor('window.playerFrameLoaded === true', { what: 'the player frame' });
    await session.waitFor("String(window.refusedFrame).startsWith('http://127.0.0.1:17802')", { what: 'the foreign frame refused' });
    assert.ok(!hits.includes('/frame'), 'the foreign frame was never asked for');

    // The driver's navigation returns once the load has been decided.
    await session.navigate('http://127.0.0.1:17802/top');
    assert.deepEqual(await session.execute('return [location.href, window.marker]'), ['http://localhost:1420/', 'ours']);
    assert.ok(hits.includes('/top'), 'the foreign server was asked');
    assert.ok(!hits.includes('/beacon/top'), 'but its document never ran');

    await session.execute(`const a = document.createElement('a'); a.href = 'http://127.0.0.1:17802/blank'; a.target = '_blank';
      document.body.appendChild(a); a.click(); window.open('http://127.0.0.1:17802/open');`);
    assert.deepEqual((await session.cmd('GET', '/window/handles')).length, 1, 'no new window opened');
    assert.equal(await session.execute('return window.marker'), 'ours');
    assert.ok(!hits.includes('/blank') && !hits.includes('/open'), `nothing asked for a new window: ${hits}`);
  } finally {
    await session.close();
    foreign.close();
  }
});

test('web storage of the loopback origin survives a restart, kept under the data home', async () => {
  let session = await world.driver.newSession();
  try {
    await session.waitFor("location.origin === 'http://localhost:1420'");
    await session.execute("localStorage.setItem('restart-check', 'kept')");
  } finally {
    await session.close();
  }
  assert.ok(existsSync(join(world.home.env.XDG_DATA_HOME, AUTOMATION_ID, 'localstorage')));
  session = await world.driver.newSession();
  try {
    await session.waitFor("location.origin === 'http://localhost:1420'");
    assert.equal(await session.execute("return localStorage.getItem('restart-check')"), 'kept');
  } finally {
    await session.close();
  }
});
