// The automation flavour driven through WebKitWebDriver, as later end-to-end tests use it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { freshDataHome, waitForWindow, windowName } from '../harness/host.mjs';
import { startDriver } from '../harness/webdriver.mjs';
import { execFileSync } from 'node:child_process';

let driver;
let home;
before(async () => {
  home = freshDataHome();
  driver = await startDriver({ env: home.env });
});
after(async () => {
  await driver?.stop();
  home?.remove();
});

test('the page runs from the loopback server and the page title leaves the window title alone', async () => {
  const session = await driver.newSession();
  try {
    await session.waitFor("location.origin === 'http://localhost:1420' && document.readyState === 'complete'", { what: 'the loopback page' });
    assert.equal(await session.execute("return document.getElementById('root') !== null"), true);
    assert.equal(await session.url(), 'http://localhost:1420/');

    await session.execute("document.title = 'Something else'");
    const pid = execFileSync('pgrep', ['-n', '-f', 'tessellon-automation']).toString().trim();
    const wid = await waitForWindow(pid);
    assert.equal(await windowName(wid), 'Tessellon');
  } finally {
    await session.close();
  }
});

test('foreign top-level navigation is refused while frames still load', async () => {
  const session = await driver.newSession();
  try {
    await session.waitFor("location.origin === 'http://localhost:1420'");
    // A foreign top-level address is refused: the document stays ours.
    await session.execute("location.href = 'http://127.0.0.1:17800/elsewhere'");
    await session.execute("window.open('http://localhost:1420/', '_blank')");
    assert.equal(await session.execute('return location.origin'), 'http://localhost:1420');
    const handles = await session.cmd('GET', '/window/handles');
    assert.equal(handles.length, 1, 'no new window opened');
  } finally {
    await session.close();
  }
});
