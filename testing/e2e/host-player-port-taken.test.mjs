// Another program listens on the player frames' port before the host starts: the host starts no player (whoever holds
// the port would serve the frames, its code running in every tile), each tile says why, and the start says so.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, test } from 'node:test';
import { addChannelBySearch, signInThroughBridge, useHostJourneyWorld } from '../harness/hostJourney.mjs';
import { VIEWER, channelsNamed } from '../world/index.mjs';

const CHANNELS = channelsNamed(['Amber', 'Birch']);
const asked = [];
let squatter;

// Listening before the world starts, so before any host does.
before(async () => {
  squatter = createServer((req, res) => {
    asked.push(req.url);
    res.setHeader('Content-Type', 'text/html');
    res.end('<script>parent.postMessage({ type: "hello", launch: "" }, "*")</script>');
  });
  await new Promise((resolve) => squatter.listen(1421, '127.0.0.1', resolve));
});
after(() => squatter?.close());

const world = useHostJourneyWorld({
  seed: {
    users: [VIEWER, ...CHANNELS],
    channels: CHANNELS.map((c) => ({ broadcaster_id: c.id, is_live: true, viewer_count: 10 })),
  },
});

test('with the frames\' port taken, no player starts and each tile says why', async () => {
  const { fake, driver } = world;
  const session = await driver.newSession();
  try {
    await signInThroughBridge(session, fake);
    for (const [i, channel] of CHANNELS.entries()) await addChannelBySearch(session, channel, i + 1);
    const says = "[...document.querySelectorAll('.stream-tile .twitch-player')].map((p) => p.textContent)";
    await session.waitFor(`${says}.length === ${CHANNELS.length}`, { what: 'both tiles' });
    assert.deepEqual(await session.execute(`return ${says}`), CHANNELS.map(() => "Players can't start: another program is using port 1421"));
    assert.equal(await session.execute("return document.querySelectorAll('iframe').length"), 0);
    assert.equal(await session.execute('return window.tessellonPlayerFrame.address'), null);
    assert.match(driver.log(), /^Players can't start: another program is using port 1421$/m);
    assert.deepEqual(asked, [], 'nothing of ours asked the other program');
    assert.deepEqual(fake.listPlayers(), []);
    // The rest of the app works: the tiles' chat panels are there.
    assert.equal(await session.execute("return document.querySelectorAll('.chat-panel').length"), CHANNELS.length);
  } finally {
    await session.close();
  }
});
