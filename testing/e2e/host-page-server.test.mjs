// The loopback page server under attack from another local program: floods of idle and slow
// connections at the desktop's default descriptor limit, huge bodies, foreign Host names.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { connect } from 'node:net';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { systemBrowserStub } from '../harness/host.mjs';
import { descendantPids } from '../harness/processes.mjs';
import { useWorld } from '../world/index.mjs';

const BRIDGE_DOC = 'http://localhost:1420/automation/bridge.html';
let session;
let hostPid;
let openerLog;

const invoke = (command, args) =>
  session.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.hostBridge.invoke(arguments[0], arguments[1]).then((value) => done({ value }), (error) => done({ error }));`,
    [command, args],
  );
// A file the page itself loads from the server, from inside the web view: an image, since the page's content
// policy lets it fetch from Twitch only.
const pageLoads = (path) =>
  session.executeAsync(`const done = arguments[arguments.length - 1];
    const image = new Image();
    image.onload = () => done('loaded');
    image.onerror = () => done('failed');
    image.src = arguments[0] + '?' + Math.random();`, [path]);

const status = (pid) => readFileSync(`/proc/${pid}/status`, 'utf8');
const kib = (pid, field) => Number(status(pid).match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm'))[1]);
const openDescriptors = (pid) => readdirSync(`/proc/${pid}/fd`).length;

// Sends raw bytes and collects the answer until the server closes (or `stopAfter` ms pass).
function rawExchange(text, { stopAfter = 10000, port = 1420 } = {}) {
  return new Promise((resolve) => {
    const socket = connect(port, '127.0.0.1');
    let answer = '';
    const timer = setTimeout(() => socket.destroy(), stopAfter);
    socket.on('data', (d) => (answer += d));
    socket.on('error', () => {});
    socket.on('close', () => { clearTimeout(timer); resolve(answer); });
    socket.write(text);
  });
}

// Opens `count` connections that send nothing, or only the start of a request.
async function flood(count, { partial = false } = {}) {
  const sockets = await Promise.all(Array.from({ length: count }, (_, i) => new Promise((resolve) => {
    const socket = connect(1420, i % 4 === 0 ? '::1' : '127.0.0.1', () => {
      if (partial) socket.write('GET / HTTP/1.1\r\nHost: loc');
      resolve(socket);
    });
    socket.on('error', () => resolve(socket)); // closed by the server to make room: part of the test
  })));
  return { release: () => sockets.forEach((s) => s.destroy()) };
}

// The hosts get a stand-in desktop opener that notes each address it was given.
function withOpener(home) {
  openerLog = join(home.dir, 'opened');
  return { ...home.env, ...systemBrowserStub(home, `printf '%s\\n' "$1" >> '${openerLog}'`) };
}
// The desktop's default soft limit, which the host must raise for itself.
const world = useWorld({ fake: false, driver: { env: withOpener, wrapper: ['prlimit', '--nofile=1024:'] } }, async ({ driver, defer }) => {
  session = await driver.newSession();
  defer(() => session.close());
  await session.navigate(BRIDGE_DOC);
  [hostPid] = descendantPids(driver.pid, 'tessellon-autom');
  assert.ok(hostPid, 'found the host under the driver');
});

test('the host raises its open-file limit from the desktop default to the hard limit', () => {
  const [soft, hard] = status(hostPid) && readFileSync(`/proc/${hostPid}/limits`, 'utf8').match(/^Max open files\s+(\d+)\s+(\d+)/m).slice(1).map(Number);
  assert.equal(readFileSync(`/proc/${world.driver.pid}/limits`, 'utf8').match(/^Max open files\s+(\d+)/m)[1], '1024');
  assert.equal(soft, hard);
  assert.ok(soft > 1024, `soft limit ${soft}`);
});

test('1100 idle and slow connections from another program: the page and the commands stay served, and all is well once they go', async () => {
  const idle = await flood(700);
  const slow = await flood(400, { partial: true });
  try {
    const held = openDescriptors(hostPid);
    console.log(`during the flood the host holds ${held} descriptors`);
    assert.ok(held < 400, `the host holds ${held} descriptors`);
    assert.equal(await pageLoads('/tessellon.svg'), 'loaded', 'the page loads a file from the server');
    const res = await fetch('http://localhost:1420/', { signal: AbortSignal.timeout(5000) });
    assert.equal(res.status, 200);
    const stats = await invoke('get_all_network_stats', {});
    assert.ok(Array.isArray(stats.value), `statistics answered: ${JSON.stringify(stats)}`);
    // The opener answers only after a click of the user's.
    await session.execute(`const b = document.createElement('button'); b.id = 'gesture'; b.textContent = 'gesture';
      b.style = 'display:block;padding:20px'; document.body.prepend(b);`);
    await session.click('#gesture');
    assert.deepEqual(await invoke('plugin:opener|open_url', { url: 'https://www.twitch.tv/activate' }), { value: null });
  } finally {
    idle.release();
    slow.release();
  }
  const started = Date.now();
  const res = await fetch('http://localhost:1420/', { signal: AbortSignal.timeout(1000) });
  assert.equal(res.status, 200);
  assert.match(await res.text(), /<div id="root">/);
  console.log(`served again ${Date.now() - started} ms after the flood went`);
  assert.equal(await pageLoads('/tessellon.svg'), 'loaded');
});

test('a 1 GiB POST gets 413 before its body is read and leaves the memory as it was', async () => {
  const rssBefore = kib(hostPid, 'VmRSS');
  const peakBefore = kib(hostPid, 'VmHWM');
  const answer = await new Promise((resolve) => {
    const socket = connect(1420, '127.0.0.1');
    const chunk = Buffer.alloc(1 << 20, 'x');
    let text = '';
    let sent = 0;
    const pump = () => {
      while (sent < 1024 && socket.writable && !text) {
        sent++;
        if (!socket.write(chunk)) return socket.once('drain', pump);
      }
    };
    socket.on('data', (d) => (text += d));
    socket.on('error', () => {}); // the close that follows the answer
    socket.on('close', () => resolve({ text, sent }));
    socket.write('POST /index.html HTTP/1.1\r\nHost: localhost:1420\r\nContent-Length: 1073741824\r\n\r\n');
    pump();
  });
  assert.match(answer.text, /^HTTP\/1\.1 413 /);
  assert.ok(answer.sent < 1024, `the server stopped the upload after ${answer.sent} MiB`);
  const grown = kib(hostPid, 'VmRSS') - rssBefore;
  const peakGrown = kib(hostPid, 'VmHWM') - peakBefore;
  console.log(`RSS grew ${grown} KiB, peak ${peakGrown} KiB; ${answer.sent} MiB sent before the close`);
  assert.ok(grown < 10 * 1024 && peakGrown < 10 * 1024, `RSS grew ${grown} KiB, its peak ${peakGrown} KiB`);
});

test('a request naming another host gets 421, ours are answered', async () => {
  for (const host of ['rebound.example:1420', 'localhost:8080', '127.0.0.1.nip.io:1420']) {
    assert.match(await rawExchange(`GET / HTTP/1.1\r\nHost: ${host}\r\nConnection: close\r\n\r\n`), /^HTTP\/1\.1 421 /, host);
  }
  for (const host of ['localhost:1420', '127.0.0.1:1420', '[::1]:1420']) {
    assert.match(await rawExchange(`GET / HTTP/1.1\r\nHost: ${host}\r\nConnection: close\r\n\r\n`), /^HTTP\/1\.1 200 /, host);
  }
  assert.ok(!existsSync(openerLog) || readFileSync(openerLog, 'utf8').split('\n').filter(Boolean).length <= 1);
});

test('each listener answers under its own content policy; the player frames\' serves their document only, with the same limits', async () => {
  const page = await fetch('http://localhost:1420/');
  const pagePolicy = page.headers.get('content-security-policy') ?? '';
  for (const directive of ["default-src 'none'", "script-src 'self'", "style-src 'self'", 'frame-src http://localhost:1421', "frame-ancestors 'none'"])
    assert.ok(pagePolicy.split('; ').includes(directive), `page policy has ${directive}: ${pagePolicy}`);
  assert.match(await page.text(), /<meta http-equiv="Content-Security-Policy"/);

  for (const path of ['/', '/index.html', '/automation/bridge.html', '/assets/']) {
    const res = await fetch(`http://localhost:1421${path}`);
    assert.equal(res.status, 200, path);
    const text = await res.text();
    assert.match(text, /<div id="player">/, path);
    assert.doesNotMatch(text, /<div id="root">|Bridge test document/, `${path} is never the page's`);
    const policy = (res.headers.get('content-security-policy') ?? '').split('; ');
    assert.ok(policy.includes('frame-ancestors http://localhost:1420'), `${path}: ${policy}`);
    assert.ok(policy.includes("default-src 'none'"), `${path}: ${policy}`);
  }

  const toFrames = (request) => rawExchange(request, { port: 1421 });
  for (const host of ['rebound.example:1421', 'localhost:1420'])
    assert.match(await toFrames(`GET / HTTP/1.1\r\nHost: ${host}\r\nConnection: close\r\n\r\n`), /^HTTP\/1\.1 421 /, host);
  assert.match(
    await toFrames('POST / HTTP/1.1\r\nHost: localhost:1421\r\nContent-Length: 1073741824\r\nConnection: close\r\n\r\n'),
    /^HTTP\/1\.1 413 /,
  );
});
