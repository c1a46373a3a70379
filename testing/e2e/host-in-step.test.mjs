// Each tile in step with itself, in the real host: chat held back by its own player's delay behind the broadcaster
// (the same message shows 4 s apart in tiles 2 s and 6 s behind), a message deleted while held never shows, two
// tiles heard at once at their own volumes, and a raid followed in the tile's own place.
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { addChannelBySearch, signInThroughBridge, useHostJourneyWorld } from '../harness/hostJourney.mjs';
import { NINE_NAMES, VIEWER, channelsNamed, until } from '../world/index.mjs';

const NEAR = { id: '2101', login: 'nearcast', display_name: 'NearCast' };
const FAR = { id: '2102', login: 'farcast', display_name: 'FarCast' };
const RAIDED = { id: '2103', login: 'raidedcast', display_name: 'RaidedCast' };
const CHATTER = { id: '3001', login: 'pixelfox', display_name: 'PixelFox' };
const LATENCY = { [NEAR.login]: 2, [FAR.login]: 6 };
const SHIFT = '\uE008';
const SHOTS = process.env.TESSELLON_TEST_OUTPUT ?? mkdtempSync(join(process.env.TMPDIR ?? '/tmp', 'tessellon-shots-'));

const NINE = channelsNamed(NINE_NAMES);

const world = useHostJourneyWorld({
  fakeSettings: { keepaliveIntervalMs: 1000 },
  seed: {
    users: [VIEWER, NEAR, FAR, RAIDED, CHATTER, ...NINE],
    channels: [NEAR, FAR, RAIDED, ...NINE].map((c) => ({ broadcaster_id: c.id, is_live: true, viewer_count: 1234, game_name: 'Celeste' })),
  },
});

const tile = (n) => `document.querySelectorAll('.stream-tile')[${n}]`;

/**
 * Records in the page, on its own clock, when each chat line first shows in each tile: `window.__seen` maps
 * "tile index|line text" to the time. Every text ever shown is kept, so one that showed and went is caught too.
 */
const RECORD_LINES = `
  window.__seen = {};
  const note = () => document.querySelectorAll('.stream-tile').forEach((t, i) =>
    t.querySelectorAll('.chat-line').forEach((l) => { const key = i + '|' + l.textContent; window.__seen[key] ??= performance.now(); }));
  new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });`;
const seenAt = (n, text) => `window.__seen[${JSON.stringify(`${n}|${text}`)}]`;

/** Clicks at the middle of an element with the given keys held (a W3C key and pointer action). */
async function clickWith(session, css, keys) {
  const box = await session.execute(`const r = document.querySelector(${JSON.stringify(css)}).getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`);
  await session.cmd('POST', '/actions', {
    actions: [
      { type: 'key', id: 'keys', actions: [...keys.map((value) => ({ type: 'keyDown', value })), { type: 'pause', duration: 0 }, { type: 'pause', duration: 0 }, { type: 'pause', duration: 0 }, ...keys.map((value) => ({ type: 'keyUp', value }))] },
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pause', duration: 0 },
          { type: 'pointerMove', origin: 'viewport', x: Math.round(box.x), y: Math.round(box.y), duration: 0 },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerUp', button: 0 },
          { type: 'pause', duration: 0 },
        ],
      },
    ],
  });
  await session.cmd('DELETE', '/actions');
}

/** The fake's last report of the live player of `login`. */
const playerOf = (fake, login) => fake.listPlayers().filter((p) => p.channel === login && !p.destroyed).at(-1);

test('chat timed to each picture, two tiles heard at their volumes, and a raid followed in place', async () => {
  const session = await world.driver.newSession();
  const { fake } = world;
  const say = (channel, text) => fake.injectChatMessage({ broadcaster_user_id: channel.id, chatter_user_id: CHATTER.id, text }).message_id;
  try {
    for (const [channel, seconds] of Object.entries(LATENCY)) fake.setPlayerLatency({ channel, seconds });
    await signInThroughBridge(session, fake, { userId: VIEWER.id });
    await addChannelBySearch(session, NEAR, 1);
    await addChannelBySearch(session, FAR, 2);
    await until(() => fake.listSubscriptions().filter((s) => s.type === 'channel.chat.message').length === 2, 'both chats subscribed', { everyMs: 100 });
    // Each chip shows its own player's delay once the player plays and has been asked.
    await session.waitFor(
      `${tile(0)}.querySelector('.chat-timing__chip')?.textContent === 'chat \u22122.0 s' && ${tile(1)}.querySelector('.chat-timing__chip')?.textContent === 'chat \u22126.0 s'`,
      { what: "each tile's chat delay", timeoutMs: 20000 },
    );
    await session.execute(RECORD_LINES);

    // The same moment in both channels: it shows in each tile when that tile's picture gets there.
    const line = 'PixelFox: the goal!';
    say(NEAR, 'the goal!');
    say(FAR, 'the goal!');
    await session.waitFor(`${seenAt(0, line)} !== undefined && ${seenAt(1, line)} !== undefined`, { what: 'the line in both tiles', timeoutMs: 15000 });
    const apart = await session.execute(`return (${seenAt(1, line)} - ${seenAt(0, line)}) / 1000`);
    assert.ok(Math.abs(apart - 4) < 0.6, `the tiles showed it ${apart} s apart, not 4 s`);

    // Deleted while held: never drawn. A later line shows that the held ones have gone out.
    const doomed = say(FAR, 'a spoiler');
    fake.deleteChatMessage({ broadcaster_user_id: FAR.id, target_user_id: CHATTER.id, message_id: doomed });
    say(FAR, 'after the spoiler');
    await session.waitFor(`${seenAt(1, 'PixelFox: after the spoiler')} !== undefined`, { what: 'the line after the deleted one', timeoutMs: 15000 });
    assert.equal(await session.execute(`return Object.keys(window.__seen).some((k) => k.includes('spoiler') && !k.includes('after'))`), false);

    // Shift+click on the second picture in the strip: both heard; the wheel over its speaker turns it down.
    await clickWith(session, `.stream-strip__item[title="${FAR.display_name}"]`, [SHIFT]);
    await session.waitFor(`document.querySelector('.stream-strip__item[title="${FAR.display_name}"]').dataset.audible === 'true'`, { what: 'the second stream heard' });
    const speaker = await session.execute(`const r = ${tile(1)}.querySelector('.tile-sound__button').getBoundingClientRect(); return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };`);
    await session.cmd('POST', '/actions', {
      actions: [{ type: 'wheel', id: 'wheel', actions: [{ type: 'scroll', origin: 'viewport', x: speaker.x, y: speaker.y, deltaX: 0, deltaY: 100 }] }],
    });
    await until(() => Math.abs(playerOf(fake, FAR.login)?.volume - 0.95) < 1e-9, "the wheel's notch down", { everyMs: 50 });
    // Then its slider, by the keyboard as a user reaches it: the speaker focused shows it, three steps down.
    await session.execute(`${tile(1)}.querySelector('.tile-sound__button').focus(); ${tile(1)}.querySelector('.tile-sound__slider input').focus()`);
    const left = { type: 'keyDown', value: '\uE012' };
    await session.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keys', actions: [1, 2, 3].flatMap(() => [left, { ...left, type: 'keyUp' }]) }] });
    await until(() => Math.abs(playerOf(fake, FAR.login)?.volume - 0.8) < 1e-9, 'the slider at 0.8', { everyMs: 50 });
    await session.execute('document.activeElement.blur()');
    const [near, far] = [playerOf(fake, NEAR.login), playerOf(fake, FAR.login)];
    assert.deepEqual([near.muted, near.volume, far.muted], [false, 1, false]);
    // M mutes everything and brings the same mix back.
    const pressM = () => session.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keys', actions: [{ type: 'keyDown', value: 'm' }, { type: 'keyUp', value: 'm' }] }] });
    await pressM();
    await until(() => playerOf(fake, NEAR.login).muted && playerOf(fake, FAR.login).muted, 'everything muted', { everyMs: 100 });
    await pressM();
    await until(() => !playerOf(fake, NEAR.login).muted && !playerOf(fake, FAR.login).muted, 'both heard again', { everyMs: 100 });
    await session.nextFrames();
    writeFileSync(join(SHOTS, 'in-step-two-heard.png'), Buffer.from(await session.cmd('GET', '/screenshot'), 'base64'));

    // The first tile's channel raids: its tile offers to follow, and follows in its own place with its sound.
    const placeBefore = await session.execute(`const r = ${tile(0)}.getBoundingClientRect(); return [r.x, r.y, r.width, r.height];`);
    assert.equal(fake.raidChannel({ from: NEAR.id, to: RAIDED.id, viewers: 80 }).delivered, 1);
    await session.waitFor(`${tile(0)}.querySelector('.raid-offer')?.textContent.startsWith('Raiding ${RAIDED.display_name} — Follow')`, { what: 'the raid offer' });
    await session.execute(`${tile(0)}.querySelector('.raid-offer__follow').click()`);
    await session.waitFor(`${tile(0)}.querySelector('.stream-tile__name').textContent === '${RAIDED.display_name}'`, { what: 'the raided channel in the tile' });
    assert.deepEqual(await session.execute(`const r = ${tile(0)}.getBoundingClientRect(); return [r.x, r.y, r.width, r.height];`), placeBefore);
    assert.equal(await session.execute(`return ${tile(0)}.classList.contains('stream-tile--active')`), true);
    await until(() => playerOf(fake, RAIDED.login)?.muted === false, 'the raided channel playing with the sound', { everyMs: 100 });
    await until(
      () => fake.listSubscriptions().some((s) => s.type === 'channel.chat.message' && s.condition.broadcaster_user_id === RAIDED.id),
      "the raided channel's chat",
      { everyMs: 100 },
    );
    say(RAIDED, 'welcome raiders');
    await session.waitFor(`${seenAt(0, 'PixelFox: welcome raiders')} !== undefined`, { what: "the raided channel's chat in the tile", timeoutMs: 15000 });
    assert.equal(await session.execute(`return ${tile(0)}.querySelector('.raid-offer') === null`), true);
  } finally {
    await session.close();
  }
});

/**
 * What a tile shows of its header and chat, measured in the page: how far the header's texts and buttons keep from
 * the tile's edges, whether the name's line box is tall enough for its glyphs, the chat column's width (null when
 * folded) and whether the send form stays inside its panel with its buttons at their size.
 */
const MEASURE_TILES = `return [...document.querySelectorAll('.stream-tile')].map((tile) => {
  const t = tile.getBoundingClientRect();
  const parts = [...tile.querySelectorAll('.stream-tile__chip, .stream-tile__chat-toggle, .stream-tile__remove')].map((e) => e.getBoundingClientRect());
  const name = tile.querySelector('.stream-tile__name');
  const form = tile.querySelector('.chat-send');
  const f = form.getBoundingClientRect();
  const buttons = [...form.querySelectorAll('button')].map((b) => b.getBoundingClientRect());
  const input = form.querySelector('.chat-send__input').getBoundingClientRect();
  return {
    margin: Math.min(...parts.flatMap((r) => [r.top - t.top, r.left - t.left, t.right - r.right])),
    nameFits: name.getBoundingClientRect().height >= 1.2 * parseFloat(getComputedStyle(name).fontSize) - 0.01,
    folded: tile.classList.contains('stream-tile--chat-folded'),
    chatWidth: tile.classList.contains('stream-tile--chat-folded') ? null : tile.querySelector('.stream-tile__chat').getBoundingClientRect().width,
    formInside: form.scrollWidth <= form.clientWidth && [...buttons, input].every((r) => r.right <= f.right + 0.5 && r.left >= f.left - 0.5),
    buttonWidths: buttons.map((r) => Math.round(r.width)),
    inputWidth: Math.round(input.width),
  };
});`;

test('readable at every size: nine tiles at 1920x1080, 1400x900 and 800x600', async () => {
  const session = await world.driver.newSession();
  const { fake } = world;
  try {
    await signInThroughBridge(session, fake, { userId: VIEWER.id });
    for (const [i, channel] of NINE.entries()) await addChannelBySearch(session, channel, i + 1);
    await session.waitFor(`[...document.querySelectorAll('.stream-tile__figure--viewers')].length === 9`, { what: "every tile's figures" });
    for (const [width, height] of [[1920, 1080], [1400, 900], [800, 600]]) {
      await session.cmd('POST', '/window/rect', { width, height });
      await session.waitFor(`window.innerWidth === ${width} && window.innerHeight === ${height}`, { what: `a ${width}x${height} window` });
      await session.nextFrames(3);
      // A folded chat is measured open, as the viewer reads it.
      await session.execute(`document.querySelectorAll('.stream-tile__chat-toggle[aria-pressed="false"]').forEach((b) => b.click())`);
      await session.nextFrames(3);
      const tiles = await session.execute(MEASURE_TILES);
      for (const [i, m] of tiles.entries()) {
        const at = `${width}x${height}, tile ${i}: ${JSON.stringify(m)}`;
        assert.ok(m.margin >= 2, `header parts 2 px inside the tile's edges at ${at}`);
        assert.ok(m.nameFits, `the name's line box holds its glyphs at ${at}`);
        assert.ok(m.folded || m.chatWidth >= 200, `a chat beside the player at least 200 px wide at ${at}`);
        assert.ok(m.formInside, `the send form inside its panel at ${at}`);
        assert.deepEqual(m.buttonWidths, [28, 28], `the send form's buttons at their size at ${at}`);
        assert.ok(m.inputWidth >= 80, `the input at least 80 px wide at ${at}`);
      }
      writeFileSync(join(SHOTS, `in-step-nine-${width}x${height}.png`), Buffer.from(await session.cmd('GET', '/screenshot'), 'base64'));
      await session.execute(`document.querySelectorAll('.stream-tile__chat-toggle[aria-pressed="true"]').forEach((b) => b.click())`);
    }
  } finally {
    await session.close();
  }
});
