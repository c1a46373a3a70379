// The command bridge in the real web view: our page commands the host; frames cannot.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { systemBrowserStub } from '../harness/host.mjs';
import { descendantPids } from '../harness/processes.mjs';
import { until, useWorld } from '../world/index.mjs';

const BRIDGE_DOC = 'http://localhost:1420/automation/bridge.html';
let session;
let openerLog;

// Runs hostBridge.invoke in the page; yields { value } or { error }. The reply crosses back as
// JSON text, so that key order is the page's own, not the driver's.
const invoke = async (command, args) => {
  const outcome = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.hostBridge.invoke(arguments[0], arguments[1])
       .then((value) => done({ value: JSON.stringify(value) }), (error) => done({ error }));`,
    [command, args],
  );
  return 'value' in outcome ? { value: JSON.parse(outcome.value) } : outcome;
};

const GESTURE_REFUSAL = 'Not opening the url: the opener answers only a click or key press in the page';

// A real click of the user (through the driver) on a button of the page.
async function userClick() {
  await session.execute(`if (!document.getElementById('gesture')) {
      const b = document.createElement('button'); b.id = 'gesture'; b.textContent = 'gesture';
      b.style = 'display:block;padding:20px'; document.body.prepend(b);
    }`);
  await session.click('#gesture');
}

async function waitForFile(file) {
  // The opener runs detached from the host; its only trace is the file it writes.
  await until(() => existsSync(file), `${file} to appear`, { timeoutMs: 10_000, everyMs: 50 });
  return readFileSync(file, 'utf8');
}

// The hosts get a stand-in desktop opener that records the one argument it was given.
function withOpener(home) {
  openerLog = join(home.dir, 'opened');
  return { ...home.env, ...systemBrowserStub(home, `printf '%s|%s' "$#" "$1" > '${openerLog}.tmp' && mv '${openerLog}.tmp' '${openerLog}'`) };
}
const world = useWorld({ fake: false, driver: { env: withOpener } }, async ({ driver, defer }) => {
  session = await driver.newSession();
  defer(() => session.close());
  await session.navigate(BRIDGE_DOC);
});

test('the page calls host commands and gets JSON replies or refusal texts', async () => {
  const own = await invoke('get_network_stats', {});
  assert.deepEqual(Object.keys(own.value), ['bytes_in', 'bytes_out', 'process_name']);
  assert.match(own.value.process_name, /^tessellon-automation\.\d+$/);

  const all = await invoke('get_all_network_stats');
  assert.ok(Array.isArray(all.value), JSON.stringify(all));

  assert.deepEqual(await invoke('no_such_command', {}), { error: 'Command no_such_command not found' });
  await userClick();
  assert.deepEqual(await invoke('plugin:opener|open_url', { url: 'file:///etc/passwd' }), { error: 'Not allowed to open url file:///etc/passwd' });
  assert.deepEqual(await invoke('get_network_stats', 'not an object'), { error: 'Invalid arguments for get_network_stats: not an object' });
  assert.equal(existsSync(openerLog), false, 'a refused address starts nothing');
});

test('the opener is refused without a user gesture and starts nothing', async () => {
  const outcome = await invoke('plugin:opener|open_url', { url: 'https://phish.example/' });
  assert.deepEqual(outcome, { error: GESTURE_REFUSAL });
  // One click is one opening: the second call after it is refused again.
  await userClick();
  const outcomes = await session.executeAsync(`const done = arguments[arguments.length - 1];
    const open = () => window.hostBridge.invoke('plugin:opener|open_url', { url: 'https://www.twitch.tv/one' })
      .then(() => 'opened', (error) => error);
    open().then((first) => open().then((second) => done([first, second])));`);
  assert.deepEqual(outcomes, ['opened', GESTURE_REFUSAL]);
  assert.equal(await waitForFile(openerLog), '1|https://www.twitch.tv/one');
  rmSync(openerLog);
});

test('an allowed address starts the desktop opener with the address as one argument', async () => {
  const url = "https://www.twitch.tv/activate?device-code=A B;'x'";
  await userClick();
  assert.deepEqual(await invoke('plugin:opener|open_url', { url }), { value: null });
  assert.equal(await waitForFile(openerLog), `1|${url}`);
  rmSync(openerLog);

  // A link meant for a new window goes to the opener instead, on the user's click only: clicks
  // that a script dispatches (any script in the document can) are left alone.
  const leftAlone = await session.execute(`const a = document.createElement('a'); a.id = 'out'; a.target = '_blank';
    a.href = 'https://www.twitch.tv/x'; a.textContent = 'a link'; a.style = 'display:block;padding:20px';
    document.body.appendChild(a);
    const phishing = Object.assign(document.createElement('a'), { href: 'https://phish.example/', target: '_blank' });
    const mail = Object.assign(document.createElement('a'), { href: 'mailto:x@example.com?attach=/etc/passwd' });
    document.body.append(phishing, mail);
    const results = [];
    for (let i = 0; i < 100; i++) {
      phishing.click();
      results.push(mail.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, ctrlKey: true })));
    }
    return results.every(Boolean);`);
  assert.equal(leftAlone, true, 'no script-dispatched click was taken over');
  await session.click('#out');
  assert.equal(await waitForFile(openerLog), '1|https://www.twitch.tv/x', 'only the real click reached the opener');
});

test('an argument nested 30 000 deep is refused in words and the page lives on', async () => {
  const webProcesses = descendantPids(world.driver.pid, 'WebKitWebProces');
  const outcome = await session.executeAsync(`const done = arguments[arguments.length - 1];
    let v = {}; for (let i = 0; i < 30000; i++) v = [v];
    window.hostBridge.invoke('get_network_stats', { v }).then(() => done('answered'), (error) => done(error));`);
  assert.match(outcome, /^Invalid (command message: nested deeper than 32 levels|arguments for get_network_stats: .+)$/);
  assert.deepEqual(descendantPids(world.driver.pid, 'WebKitWebProces'), webProcesses, 'the same web process');
  assert.deepEqual(Object.keys((await invoke('get_network_stats', {})).value), ['bytes_in', 'bytes_out', 'process_name']);
});

test('a cross-origin frame cannot command the host, with or without a guessed secret', async () => {
  // The only frames the page's policy admits are player frames; their embed script comes from the player host of
  // test builds (port 17800), served here by a script that tries the host's handler from inside the frame.
  const scriptServer = createServer((req, res) => {
    res.setHeader('Content-Type', 'text/javascript');
    res.end(`
      const post = (message) => window.webkit.messageHandlers.tessellonHost.postMessage(message)
        .then((value) => ({ value }), (error) => ({ error: String(error && error.message || error) }));
      Promise.all([
        post({ command: 'plugin:opener|open_url', args: { url: 'https://evil.example/' } }),
        post({ secret: '0'.repeat(64), command: 'get_network_stats', args: {} }),
        Promise.resolve({ value: typeof window.hostBridge }),
      ]).then((results) => parent.postMessage({ type: 'event', name: 'READY', results }, 'http://localhost:1420'));`);
  });
  await new Promise((resolve) => scriptServer.listen(17800, '127.0.0.1', resolve));
  try {
    const results = await session.executeAsync(`const done = arguments[arguments.length - 1];
      const frame = document.createElement('iframe');
      // The frame's hello comes first; the results come with the stand-in's READY.
      window.addEventListener('message', (event) => event.source === frame.contentWindow && event.data.results && done(event.data.results));
      frame.onload = () => frame.contentWindow.postMessage({ type: 'create', channel: 'x' }, 'http://localhost:1421');
      frame.src = window.tessellonPlayerFrame.address;
      document.body.appendChild(frame);`);
    const refusal = "Command refused: the message did not come from the application's page";
    assert.deepEqual(results, [{ error: refusal }, { error: refusal }, { value: 'undefined' }]);
  } finally {
    scriptServer.close();
  }
});

test('the main page takes the bridge off the global', async () => {
  await session.navigate('http://localhost:1420/');
  await session.waitFor("document.readyState === 'complete'");
  assert.equal(await session.execute('return typeof window.hostBridge'), 'undefined');
});

test('a burst of opener calls after one click opens one address and refuses the rest in words', async () => {
  await session.navigate(BRIDGE_DOC);
  await new Promise((r) => setTimeout(r, 1000)); // the host's rate limit counts the last second: leave the opens above out of it
  await userClick();
  const outcomes = await session.executeAsync(`const done = arguments[arguments.length - 1];
    Promise.all(Array.from({ length: 10 }, (_, i) => window.hostBridge.invoke('plugin:opener|open_url', { url: 'https://example.com/' + i })
      .then(() => 'opened', (error) => error))).then(done);`);
  assert.deepEqual(outcomes, ['opened', ...Array(9).fill(GESTURE_REFUSAL)]);
});
