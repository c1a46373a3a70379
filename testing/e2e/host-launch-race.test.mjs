// Launches that meet: two at the same instant, and one while the first instance is stopped.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  busNameHasOwner, busNameOwnerPid, connectionsToPort, listenerPids, waitForBusName,
  waitForWindow, withTimeout,
} from '../harness/host.mjs';
import { until, useWorld } from '../world/index.mjs';

// One data home for every launch: they must meet.
const world = useWorld({ fake: false, home: true });
const launch = () => world.launchApp();

// Asked often: each of forty rounds waits for what holds within tens of milliseconds.
const soon = (check, what) => until(check, what, { everyMs: 50 });

test('of two launches at the same instant exactly one stays, and it serves its own page', async () => {
  for (let round = 1; round <= 40; round++) {
    const pair = [launch(), launch()];
    try {
      const first = await withTimeout(Promise.race(pair.map((h, i) => h.exited.then((e) => ({ ...e, i })))), 20000, `round ${round}: one launch leaves`);
      assert.equal(first.code, 0, `round ${round}: the launch that hands over exits 0`);
      const [gone, stayed] = first.i === 0 ? pair : [pair[1], pair[0]];
      assert.doesNotMatch(gone.stderr(), /Unable to spawn server/, `round ${round}: the leaving launch never binds the port`);

      await waitForWindow(stayed.pid);
      await soon(async () => (await connectionsToPort(1420)) > 0, `round ${round}: the window loads from port 1420`);
      assert.deepEqual(await listenerPids(1420), [stayed.pid], `round ${round}: the one that stays holds the port`);
      assert.equal(await busNameOwnerPid(), stayed.pid, `round ${round}: and the bus name`);
      assert.equal(stayed.child.exitCode, null);
      assert.doesNotMatch(stayed.stderr(), /Unable to spawn server/);
    } finally {
      await Promise.all(pair.map((h) => h.stop()));
    }
    await soon(async () => !(await busNameHasOwner()) && (await listenerPids(1420)).length === 0, 'name and port free');
  }
});

test('a second launch gives up on a stopped first instance within a few seconds and exits 0', async () => {
  const first = launch();
  try {
    await waitForWindow(first.pid);
    await waitForBusName();
    first.child.kill('SIGSTOP');
    const started = Date.now();
    const second = launch();
    const { code } = await withTimeout(second.exited, 15000, 'the second launch gives up');
    const waited = Date.now() - started;
    assert.equal(code, 0);
    console.log(`the second launch gave up after ${waited} ms`);
    // The bus library's default would be 25 s.
    assert.ok(waited < 10000, `gave up after ${waited} ms`);
    assert.doesNotMatch(second.stderr(), /Unable to spawn server/);
  } finally {
    first.child.kill('SIGCONT');
    await first.stop();
  }
});
