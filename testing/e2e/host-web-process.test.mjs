// The page's web process lost or stuck: the host loads the page again, and stops with a native
// notice when the page keeps dying.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { open } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { AUTOMATION_ID, PRODUCT_ID, hostBinary, waitForWindow } from '../harness/host.mjs';
import { descendantPids } from '../harness/processes.mjs';
import { isWidgetShown, pressButton, waitForShownWidget } from '../harness/accessibility.mjs';
import { storeHostToken } from '../harness/keyring.mjs';
import { VIEWER, useWorld } from '../world/index.mjs';

const run = promisify(execFile);
const NOTICE = 'The page stopped unexpectedly';

let fake;
let tokens;
const world = useWorld({ keyring: true, home: true }, async () => {
  fake = world.fake;
  tokens = fake.issueTokens({ userId: VIEWER.id });
  // The product and the automation flavour (whose recovery limits a test may shorten) each find them.
  for (const application of [PRODUCT_ID, AUTOMATION_ID]) {
    await storeHostToken('twitch_access_token', tokens.access_token, application);
    await storeHostToken('twitch_refresh_token', tokens.refresh_token, application);
  }
  assert.equal((await run('secret-tool', ['lookup', 'application', PRODUCT_ID, 'key', 'twitch_access_token'])).stdout, tokens.access_token);
});

// The page signing in from the store: its first Helix call with the stored token, through the
// bridge's get_stored_token.
const signedIn = (after) =>
  fake.waitForRequest({ path: '/helix/users', headers: { authorization: `Bearer ${tokens.access_token}` } }, { after, timeoutMs: 20000 });
const lastSeq = () => fake.requests().at(-1)?.seq ?? 0;

function signalWebProcess(host, signal) {
  const pids = descendantPids(host.pid, 'WebKitWebProces');
  assert.equal(pids.length, 1, `one web process: ${pids}`);
  process.kill(pids[0], signal);
  return pids[0];
}
const killWebProcess = (host) => signalWebProcess(host, 'SIGKILL');

test('a lost web process brings the page back signed in; lost again soon after, a notice whose button reloads', async () => {
  const host = world.launchApp();
  try {
    await waitForWindow(host.pid);
    await signedIn(0).catch((error) => {
      throw new Error(`${error.message}; the host said: ${host.stderr().slice(-3000)}; requests: ${JSON.stringify(fake.requests().map((r) => `${r.method} ${r.path} ${r.status ?? ''}`))}`);
    });

    let seq = lastSeq();
    killWebProcess(host);
    await host.waitForStderr("The page's web process crashed; loading the page again");
    await signedIn(seq);
    assert.equal(await isWidgetShown(host.pid, NOTICE), false);

    // Again within 30 s of that reload: the host stops and says so.
    seq = lastSeq();
    killWebProcess(host);
    await host.waitForStderr('crashed again within 30 s of a reload');
    await waitForShownWidget(host.pid, NOTICE);
    assert.deepEqual(descendantPids(host.pid, 'WebKitWebProces'), [], 'nothing was loaded again');
    assert.equal(fake.requests({ path: '/helix/users' }, { after: seq }).length, 0);

    await pressButton(host.pid, 'Reload');
    await signedIn(seq);
    assert.equal(await isWidgetShown(host.pid, NOTICE), false, 'the page is shown again');
    assert.equal(host.child.exitCode, null);
  } finally {
    await host.stop();
  }
});

// Limits the automation flavour takes from its environment, so that no case waits out the product's 30 s.
const HANG_LIMITS = { TESSELLON_HANG_PROBE_SECONDS: '1', TESSELLON_HANG_LIMIT_SECONDS: '5' };
const STALL_LIMIT = { TESSELLON_LOAD_STALL_SECONDS: '5' };

test('a web process whose main thread stops is ended after its limit and the page comes back signed in', async () => {
  const host = world.launchApp({ flavour: 'automation', env: HANG_LIMITS });
  try {
    await waitForWindow(host.pid);
    await signedIn(0);

    // A stopped process answers nothing, as one stuck in a deadlock does.
    const seq = lastSeq();
    const stuck = signalWebProcess(host, 'SIGSTOP');
    await host.waitForStderr("The page's web process has not answered for 5 s; ending it");
    await host.waitForStderr("The page's web process stopped answering; loading the page again");
    await signedIn(seq);
    assert.notDeepEqual(descendantPids(host.pid, 'WebKitWebProces'), [stuck], 'a new web process serves the page');
    assert.equal(await isWidgetShown(host.pid, NOTICE), false);
  } finally {
    await host.stop();
  }
});

test('a first load that never commits is started once more, then the notice is shown; its button loads the page', async () => {
  // The page server binds, but its first accept waits for us: the page's connection sits unanswered in the
  // kernel's queue, as behind a server that never answers.
  const release = join(world.home.dir, 'release-page-server');
  await run('mkfifo', [release]);
  const host = world.launchApp({
    flavour: 'automation',
    env: { ...STALL_LIMIT, LD_PRELOAD: hostBinary('hold_accept.so'), HOLD_ACCEPT_PORT: '1420', HOLD_ACCEPT_RELEASE: release },
  });
  try {
    await waitForWindow(host.pid);
    await host.waitForStderr('The page did not load within 5 s; loading it again: http://localhost:1420');
    await host.waitForStderr('The page did not load within 5 s again; showing "The page stopped unexpectedly"');
    await waitForShownWidget(host.pid, NOTICE);

    const seq = lastSeq();
    await (await open(release, 'w')).close();
    await pressButton(host.pid, 'Reload');
    // Signed in by the page from the page server, not by a first document left in the window.
    await fake.waitForRequest({ path: '/helix/users', headers: { origin: 'http://localhost:1420' } }, { after: seq, timeoutMs: 20000 });
    assert.equal(await isWidgetShown(host.pid, NOTICE), false, 'the page is shown again');
    assert.equal(host.child.exitCode, null);
  } finally {
    await host.stop();
  }
});
