// Players at Twitch's least size in the real host: 1 to 9 streams in three window sizes, the followed panel open and
// closed. Every layout that can give its players 400x300 must do so (and at 1920x1080 all of them can), the players
// that reach it start by themselves while the others wait for a click, and every tile's chat is one click away and
// still receiving.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { addChannelBySearch, findElement, signInThroughBridge, useHostJourneyWorld } from '../harness/hostJourney.mjs';
import { VIEWER, NINE_NAMES, channelsNamed, until } from '../world/index.mjs';

const CHANNELS = channelsNamed(NINE_NAMES);
const CHATTER = { id: '3001', login: 'chatty', display_name: 'Chatty' };
const MIN = { width: 400, height: 300 };
const WINDOWS = [
  { width: 800, height: 600 },
  { width: 1400, height: 900 },
  { width: 1920, height: 1080 },
];
const LAYOUTS = { 1: [1, 1], 2: [1, 2], 3: [2, 2], 4: [2, 2], 5: [2, 3], 6: [2, 3], 7: [3, 3], 8: [3, 3], 9: [3, 3] };
// What a cell must keep for itself at least, besides its player: the thinnest tile header (with its rule), the
// active tile's 2 px ring on both sides and its share of the thinnest gaps. A cell larger than the minimum by this
// much can hold a player of the minimum size, and the layout must then give it that.
const CELL_CHROME = { width: 4 + 4, height: 23 + 4 + 4 };
// Tiles whose chats are opened one by one to see that they receive: the first dense layout and the full grid.
const CHAT_CHECKS = new Set([4, 9]);

const world = useHostJourneyWorld({
  seed: {
    users: [VIEWER, CHATTER, ...CHANNELS],
    channels: CHANNELS.map((c) => ({ broadcaster_id: c.id, is_live: true, viewer_count: 100, game_name: 'Celeste' })),
    follows: CHANNELS.slice(0, 3).map((c) => ({ user_id: VIEWER.id, broadcaster_id: c.id })),
  },
});

async function setWindow(session, { width, height }) {
  await session.cmd('POST', '/window/rect', { width, height });
  await session.waitFor(`window.innerWidth === ${width} && window.innerHeight === ${height}`, { what: `a ${width}x${height} window` });
  // The tiles follow their new size (a chat may fold or unfold) before the next frames are drawn.
  await session.nextFrames(3);
}

async function setPanel(session, open) {
  await session.execute(`const b = document.querySelector('button[title="Live Followed Channels"]');
    if ((b.getAttribute('aria-pressed') === 'true') !== ${open}) b.click();`);
  await session.waitFor(`document.querySelector('button[title="Live Followed Channels"]').getAttribute('aria-pressed') === '${open}'`, {
    what: `the followed panel ${open ? 'open' : 'closed'}`,
  });
  await session.nextFrames(3);
}

/** The grid's box and each tile's login, player frame size and whether its chat is folded, in addition order. */
const measure = (session) =>
  session.execute(`const grid = document.querySelector('.stream-grid').getBoundingClientRect();
    return {
      grid: { width: grid.width, height: grid.height },
      tiles: [...document.querySelectorAll('.sortable-tile')].map((tile) => {
        const frame = tile.querySelector('.stream-tile__player iframe');
        return {
          name: tile.querySelector('.stream-tile__name').textContent,
          width: frame ? frame.clientWidth : 0,
          height: frame ? frame.clientHeight : 0,
          folded: Boolean(tile.querySelector('.stream-tile--chat-folded')),
        };
      }),
    };`);

const byName = new Map(CHANNELS.map((c) => [c.display_name, c.login]));
const latestPlayers = (fake) => new Map(fake.listPlayers().filter((p) => !p.destroyed).map((p) => [p.channel, p]));

/** Sends one message to every channel's chat, then reads each tile's chat, opening a folded one with one click. */
async function checkChats(session, fake, label, count) {
  const text = (c) => `${label} for ${c.login}`;
  const shown = CHANNELS.slice(0, count);
  for (const c of shown) fake.injectChatMessage({ broadcaster_user_id: c.id, chatter_user_id: CHATTER.id, text: text(c) });
  for (const [i, c] of shown.entries()) {
    const tile = `document.querySelectorAll('.sortable-tile')[${i}]`;
    const folded = await session.execute(`return Boolean(${tile}.querySelector('.stream-tile__chat-toggle'))`);
    if (folded) {
      await session.cmd('POST', `/element/${await findElement(session, `.sortable-tile:nth-child(${i + 1}) .stream-tile__chat-toggle`)}/click`, {});
    }
    // Shown, not just present: a folded chat opened by its click is visible.
    const chat = `${tile}.querySelector('.stream-tile__chat')`;
    await session.waitFor(
      `getComputedStyle(${chat}).visibility === 'visible' && ${chat}.innerText.includes(${JSON.stringify(text(c))})
        && ${chat}.innerText.includes(${JSON.stringify(`hello ${c.login}`)})`,
      { what: `${c.display_name}'s chat showing "${text(c)}" and its first message (${label})` },
    );
    if (folded) {
      await session.cmd('POST', `/element/${await findElement(session, `.sortable-tile:nth-child(${i + 1}) .stream-tile__chat-toggle`)}/click`, {});
      await session.waitFor(`getComputedStyle(${chat}).visibility === 'hidden'`, { what: `${c.display_name}'s chat folded again` });
    }
  }
}

test('every player reaches 400x300 wherever the window allows, starts by itself there, and every chat stays one click away', { timeout: 280_000 }, async (t) => {
  const session = await world.driver.newSession();
  const table = [];
  const everMet = new Set();
  try {
    await setWindow(session, WINDOWS[1]);
    await signInThroughBridge(session, world.fake);
    for (const [i, channel] of CHANNELS.entries()) {
      const count = i + 1;
      await setWindow(session, WINDOWS[1]);
      await setPanel(session, false);
      await addChannelBySearch(session, channel, count, { tiles: '.sortable-tile' });
      await until(
        () => world.fake.listSubscriptions().some((s) => s.condition.broadcaster_user_id === channel.id),
        `${channel.display_name}'s chat subscription`,
      );
      world.fake.injectChatMessage({ broadcaster_user_id: channel.id, chatter_user_id: CHATTER.id, text: `hello ${channel.login}` });
      // The new player may start right where it was added.
      await session.nextFrames(3);
      for (const p of (await measure(session)).tiles) if (p.width >= MIN.width && p.height >= MIN.height) everMet.add(byName.get(p.name));

      for (const size of WINDOWS) {
        for (const panel of [false, true]) {
          await setWindow(session, size);
          await setPanel(session, panel);
          const label = `${count} streams at ${size.width}x${size.height}, panel ${panel ? 'open' : 'closed'}`;
          const { grid, tiles } = await measure(session);
          const [columns, rows] = LAYOUTS[count];
          const cell = { width: grid.width / columns, height: grid.height / rows };
          const canMeet = cell.width - CELL_CHROME.width >= MIN.width && cell.height - CELL_CHROME.height >= MIN.height;
          const meets = tiles.filter((p) => p.width >= MIN.width && p.height >= MIN.height);
          table.push(`${label}: ${tiles.map((p) => `${p.width}x${p.height}${p.folded ? '*' : ''}`).join(' ')}`);
          assert.equal(tiles.length, count, label);
          if (canMeet) assert.equal(meets.length, count, `${label}: the layout can give 400x300 but gives ${JSON.stringify(tiles)}`);
          if (size.width === 1920) assert.equal(meets.length, count, `${label}: at 1920x1080 every player reaches 400x300`);

          // Those at the minimum start by themselves (a frame that grew to it starts when it measures itself again);
          // one that never was there has not started.
          for (const p of meets) everMet.add(byName.get(p.name));
          await until(
            () => {
              const players = latestPlayers(world.fake);
              return meets.every((p) => players.get(byName.get(p.name))?.autoplay === 'played');
            },
            () => `${label}: players at 400x300 to start by themselves (${JSON.stringify([...latestPlayers(world.fake).values()].map((p) => [p.channel, p.autoplay, p.size]))})`,
          );
          const players = latestPlayers(world.fake);
          for (const p of tiles) {
            const login = byName.get(p.name);
            if (!everMet.has(login)) {
              await until(() => latestPlayers(world.fake).get(login)?.autoplay != null, `${label}: ${login} to be READY`);
              assert.equal(latestPlayers(world.fake).get(login).autoplay, 'blocked', `${label}: ${login} (${p.width}x${p.height}) never reached 400x300`);
            }
          }
          assert.equal(players.size, count, `${label}: one player per tile`);

          if (CHAT_CHECKS.has(count)) await checkChats(session, world.fake, label, count);
        }
      }
    }
    // The widest layout keeps the 70 : 30 split where both fit: a single stream in the default window.
    assert.match(table.find((line) => line.startsWith('1 streams at 1400x900, panel closed')), /: \d+x\d+$/);
    t.diagnostic(`player frame sizes (* = chat folded):\n${table.join('\n')}`);
  } finally {
    await session.close();
  }
});

test('a player too small to start by itself shows "Click to play", and a click starts it without making its tile active', { timeout: 120_000 }, async () => {
  const session = await world.driver.newSession();
  const tileOf = (name) => `[...document.querySelectorAll('.sortable-tile')].find((t) => t.querySelector('.stream-tile__name').textContent === ${JSON.stringify(name)})`;
  const gate = (name) => `${tileOf(name)}?.querySelector('.click-to-play')`;
  try {
    // Four tiles of 2x2 at 1400x900 start by themselves; the fifth makes it 2x3, whose players are 245 px high.
    await setWindow(session, WINDOWS[1]);
    await signInThroughBridge(session, world.fake);
    await setPanel(session, false);
    const five = CHANNELS.slice(0, 5);
    for (const [i, channel] of five.entries()) await addChannelBySearch(session, channel, i + 1, { tiles: '.sortable-tile' });
    const [ember] = five.slice(4);
    await until(() => latestPlayers(world.fake).get(ember.login)?.autoplay === 'blocked', `${ember.display_name}'s player to be blocked`);
    await session.waitFor(`${gate(ember.display_name)}?.textContent.includes('A larger window lets players start by themselves')`, {
      what: `"Click to play" with its hint on ${ember.display_name}`,
    });
    assert.equal(await session.execute(`return document.querySelectorAll('.click-to-play').length`), 1, 'only the blocked tile waits');

    await session.cmd('POST', `/element/${await findElement(session, `.sortable-tile:nth-child(5) .click-to-play`)}/click`, {});
    await until(() => latestPlayers(world.fake).get(ember.login)?.events.includes('play'), `${ember.display_name}'s play() on the click`);
    await until(() => latestPlayers(world.fake).get(ember.login)?.paused === false, `${ember.display_name}'s player to play`);
    await session.waitFor(`!${gate(ember.display_name)}`, { what: `"Click to play" gone from ${ember.display_name}` });
    assert.equal(await session.execute(`return document.querySelector('.stream-tile--active .stream-tile__name').textContent`), CHANNELS[0].display_name);
  } finally {
    await session.close();
  }
});
