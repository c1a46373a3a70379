// The network badge and the followed channels panel in the real host: the badge counts, through the bridge and our
// own nettop, what the web view downloads from the fake service; a screenshot shows the header with the panel open.
import assert from 'node:assert/strict';
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { hostBinary, privateRuntimeDir } from '../harness/host.mjs';
import { signInThroughBridge, useHostJourneyWorld } from '../harness/hostJourney.mjs';
import { VIEWER, channelsNamed } from '../world/index.mjs';

const CHANNELS = channelsNamed(['Amber', 'Birch', 'Cedar']);
const SHOTS = process.env.TESSELLON_TEST_OUTPUT ?? mkdtempSync(join(process.env.TMPDIR ?? '/tmp', 'tessellon-shots-'));

const world = useHostJourneyWorld({
  playerClip: true,
  seed: {
    users: [VIEWER, ...CHANNELS],
    channels: CHANNELS.map((c, i) => ({ broadcaster_id: c.id, is_live: true, viewer_count: 1_500 * (i + 1), game_name: i === 0 ? '' : 'Celeste' })),
    follows: CHANNELS.map((c) => ({ user_id: VIEWER.id, broadcaster_id: c.id })),
  },
  // nettop keeps its memory of sockets in the user's runtime directory, as on a desktop session.
  driverEnv: (home) => ({ ...home.env, XDG_RUNTIME_DIR: privateRuntimeDir(home) }),
});

const badge = (session) =>
  session.execute(`const badge = document.querySelector('.network-indicator');
    return badge && { rate: badge.textContent, title: badge.title };`);

test('the badge shows what the web view downloads; the header with the followed panel open', async () => {
  const session = await world.driver.newSession();
  try {
    await signInThroughBridge(session, world.fake);
    assert.deepEqual(await badge(session), { rate: '0 B/s', title: 'Total: 0 B' });

    await session.execute(`document.querySelector('button[title="Live Followed Channels"]').click()`);
    await session.waitFor(`document.querySelectorAll('.followed-row').length === 3`, { what: 'the three followed rows' });
    assert.equal(await session.execute(`return document.querySelector('.followed-panel__footer').textContent`), '3 channels live');
    // The busiest channel plays the fake's clip, fetched from the fake service by the web view.
    await session.execute(`document.querySelector('.followed-row').click()`);
    await session.waitFor(`document.querySelector('.followed-row').disabled`, { what: 'the added row disabled' });
    await session.waitFor(`document.querySelector('.network-indicator').textContent !== '0 B/s'`, {
      what: 'a download rate', timeoutMs: 30_000,
    });
    const { rate, title } = await badge(session);
    assert.match(rate, /^\d+(\.\d)? (B|KB|MB)\/s$/);
    assert.match(title, /^Total: \d+(\.\d+)? (B|KB|MB|GB)$/);
    assert.notEqual(title, 'Total: 0 B');

    await session.nextFrames();
    writeFileSync(join(SHOTS, 'header-followed-panel.png'), await session.screenshot());
  } finally {
    await session.close();
  }
});

test('a slow statistics tool leaves the host answering other commands meanwhile', async () => {
  // The host runs the nettop that lies next to it: a copy of the host beside a stand-in that waits for a file.
  const dir = join(world.home.dir, 'slow-tool');
  mkdirSync(dir);
  copyFileSync(hostBinary('tessellon-automation'), join(dir, 'tessellon-automation'));
  chmodSync(join(dir, 'tessellon-automation'), 0o755);
  const go = join(dir, 'go');
  writeFileSync(join(dir, 'nettop'), `#!/bin/sh
while [ ! -e '${go}' ]; do sleep 0.05; done
printf 'time,process,interface,state,bytes_in,bytes_out\\nt,tessellon.1,,,5,6\\n'
`);
  chmodSync(join(dir, 'nettop'), 0o755);

  const session = await world.driver.newSession({ binary: join(dir, 'tessellon-automation') });
  try {
    await session.waitFor("location.origin === 'http://localhost:1420' && document.readyState === 'complete'");
    await session.navigate('http://localhost:1420/automation/bridge.html');
    await session.execute(`window.__stats = window.hostBridge.invoke('get_all_network_stats', {})
      .then((value) => (window.__statsReply = JSON.stringify(value)));`);
    const other = await session.executeAsync(`const done = arguments[arguments.length - 1];
      window.hostBridge.invoke('no_such_command', {}).then(done, (error) => done('refused: ' + error));`);
    assert.equal(other, 'refused: Command no_such_command not found');
    assert.equal(await session.execute('return window.__statsReply ?? null'), null, 'the statistics are still waiting for the tool');

    writeFileSync(go, '');
    const stats = await session.executeAsync(`const done = arguments[arguments.length - 1]; window.__stats.then(done);`);
    assert.deepEqual(JSON.parse(stats), [{ bytes_in: 5, bytes_out: 6, process_name: 'tessellon.1' }]);
  } finally {
    await session.close();
  }
});
