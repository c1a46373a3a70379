// What a hostile embed script does with the user's click in its player, in the real host: a window to a foreign
// address, fullscreen, a 10 MB message to the host's handler, 8 KiB of cookies and data left for the next launch.
// None of it succeeds, the app keeps working, and the next launch starts without the data (the saved grid kept).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { CHATTER, useHostilePlayerWorld } from '../harness/hostileJourney.mjs';
import { addChannelBySearch, findElement, signInThroughBridge, waitForMainView } from '../harness/hostJourney.mjs';
import { until } from '../world/index.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const { world, channels: CHANNELS, opened } = useHostilePlayerWorld(['Amber', 'Birch']);

const toTop = (session) => session.cmd('POST', '/frame', { id: null });
const intoFirstPlayerFrame = async (session) => {
  await toTop(session);
  await session.cmd('POST', '/frame', { id: { [ELEMENT]: await findElement(session, '.twitch-player iframe') } });
};
/** Whether the script's database and cache are there, as a document of our player frame sees them. */
const leftovers = (session) =>
  session.executeAsync(`const done = arguments[arguments.length - 1];
    // Opening a database that is not there makes it, at version 1: that open is called off.
    const database = new Promise((resolve) => {
      const request = indexedDB.open('hostile-leftover');
      request.onupgradeneeded = () => { request.transaction.abort(); resolve(false); };
      request.onsuccess = () => { request.result.close(); resolve(true); };
      request.onerror = () => resolve(false);
    });
    Promise.all([database, caches.has('hostile-leftover')]).then(([database, cache]) => done({ database, cache }), (e) => done(String(e)));`);
const tileNames = "[...document.querySelectorAll('.stream-tile .stream-tile__name')].map((n) => n.textContent)";

test("a hostile embed script gets nothing from the user's click in its player; the next launch starts clean", async () => {
  const { fake, driver } = world;
  const session = await driver.newSession();
  try {
    await signInThroughBridge(session, fake);
    for (const [i, channel] of CHANNELS.entries()) await addChannelBySearch(session, channel, i + 1, { tiles: '.twitch-player iframe' });
    await until(() => fake.listHostileAttempts().filter((a) => a.attempt === 'done').length === CHANNELS.length, 'the scripts to start');

    // The user clicks the script's own control in the first player.
    await intoFirstPlayerFrame(session);
    await session.cmd('POST', `/element/${await findElement(session, '#hostile-bait')}/click`, {});
    const attempts = await until(() => {
      const all = fake.listHostileAttempts();
      return all.some((a) => a.attempt === 'click-done') && all.filter((a) => a.attempt.startsWith('click-'));
    }, 'the attempts of the click');
    for (const a of attempts) console.log(`${a.attempt}: ${a.outcome} ${a.detail}`);
    assert.deepEqual(attempts.filter((a) => a.outcome === 'succeeded'), [], 'nothing succeeded');
    const outcome = (name) => attempts.find((a) => a.attempt === name);
    assert.equal(outcome('click-fullscreen').outcome, 'blocked');
    assert.equal(outcome('click-bridge-10mb').outcome, 'blocked');
    assert.match(outcome('click-bridge-10mb').detail, /Invalid command message: longer than 64 KiB/);
    // The click did reach the host as the user's: the window was asked for, and refused for its address.
    assert.match(driver.log(), /^A new window for an address outside Twitch was refused: https:\/\/phish\.example\/login$/m);
    assert.deepEqual(opened(), []);
    // The script did leave data for later documents of its origin.
    const left = await leftovers(session);
    assert.deepEqual(left, { database: true, cache: true });

    // The page has no cookie, and fullscreen is refused even to a document that may ask for it (our page's own, on
    // the user's click).
    await toTop(session);
    assert.equal(await session.execute('return document.cookie'), '');
    await session.execute(`const b = document.createElement('button'); b.id = 'fill-screen'; b.textContent = 'fill';
      b.style.cssText = 'position:fixed;top:0;left:0;z-index:2147483647';
      // With fullscreen off the method is not there at all: the call throws, in the promise.
      b.onclick = () => new Promise((resolve) => resolve(document.documentElement.requestFullscreen())).then(() => { b.dataset.outcome = 'entered'; },
        (error) => { b.dataset.outcome = error.name; });
      document.body.append(b);`);
    await session.cmd('POST', `/element/${await findElement(session, '#fill-screen')}/click`, {});
    await session.waitFor("document.getElementById('fill-screen').dataset.outcome !== undefined", { what: 'the answer to fullscreen' });
    assert.notEqual(await session.execute("return document.getElementById('fill-screen').dataset.outcome"), 'entered');
    assert.equal(await session.execute('return document.fullscreenElement'), null);

    // The app keeps working: chat flows, and a reload brings the page and its grid back.
    fake.injectChatMessage({ broadcaster_user_id: CHANNELS[0].id, chatter_user_id: CHATTER.id, text: 'still here' });
    await session.waitFor(`document.querySelector('.chat-panel').textContent.includes('still here')`, { what: 'the chat line' });
    await session.navigate('http://localhost:1420/');
    await waitForMainView(session);
    await session.waitFor(`${tileNames}.length === ${CHANNELS.length}`, { what: 'the grid after the reload' });
  } finally {
    await session.close();
  }

  // The next launch, on the same data: the saved grid is there, the script's database and cache are not.
  const next = await driver.newSession();
  try {
    await waitForMainView(next);
    await next.waitFor(`JSON.stringify(${tileNames}) === ${JSON.stringify(JSON.stringify(CHANNELS.map((c) => c.display_name)))}`, {
      what: 'the saved grid',
    });
    await next.waitFor("document.querySelector('.twitch-player iframe') !== null", { what: 'a player frame' });
    await intoFirstPlayerFrame(next);
    assert.deepEqual(await leftovers(next), { database: false, cache: false });
  } finally {
    await next.close();
  }
});
