// Chat in the real host: messages arrive in a tile's panel over the fake's EventSub socket, a message typed in
// the engine is sent and comes back, screenshots of a tile with chat and with the emote picker, and busy panels that
// keep following the newest line until the user scrolls one.
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { addChannelBySearch, findElement as element, signInThroughBridge, useHostJourneyWorld } from '../harness/hostJourney.mjs';
import { VIEWER, until } from '../world/index.mjs';

const CHANNELS = [
  { id: '2001', login: 'aurora', display_name: 'Aurora' },
  { id: '2002', login: 'borealis', display_name: 'Borealis' },
];
const CHATTERS = [
  { id: '3001', login: 'pixelfox', display_name: 'PixelFox', color: '#FF4500' },
  { id: '3002', login: 'quietmoth', display_name: 'QuietMoth', color: '#2E8B57' },
  { id: '3003', login: 'nocolour', display_name: 'NoColour' },
];
const EMOTES = [
  { id: '25', name: 'Kappa', emote_type: 'globals' },
  { id: '88', name: 'PogChamp', emote_type: 'globals' },
  { id: '1902', name: 'Keepo', emote_type: 'globals' },
];
const SHOTS = process.env.TESSELLON_TEST_OUTPUT ?? mkdtempSync(join(process.env.TMPDIR ?? '/tmp', 'tessellon-shots-'));
const ENTER = '\uE007';

const world = useHostJourneyWorld({
  fakeSettings: { keepaliveIntervalMs: 1000 },
  seed: {
    users: [VIEWER, ...CHANNELS, ...CHATTERS],
    channels: CHANNELS.map((c, i) => ({ broadcaster_id: c.id, is_live: true, viewer_count: 1200 + i, game_name: 'Celeste' })),
    emotes: { global: EMOTES, user: { [VIEWER.id]: [{ id: 'sub1', name: 'auroraHype', emote_type: 'subscriptions' }] } },
  },
});

/** An expression for the chat panel of the n-th tile. */
const panel = (n) => `document.querySelectorAll('.stream-tile')[${n}].querySelector('.chat-panel')`;
const linesOf = (n) => `[...${panel(n)}.querySelectorAll('.chat-line')].map((l) => l.textContent)`;

test('chat arrives and sends in the real host; a tile with chat and the emote picker, on screen', async () => {
  const session = await world.driver.newSession();
  const { fake } = world;
  try {
    await signInThroughBridge(session, fake, { userId: VIEWER.id });
    for (const [i, channel] of CHANNELS.entries()) await addChannelBySearch(session, channel, i + 1);
    // Seven per channel: its messages, the moderators' deletions and clears, the chat's notices, its modes and its raids.
    await until(() => fake.listSubscriptions().length >= 14, 'both channels subscribed', { everyMs: 100 });
    assert.equal(fake.listSubscriptions().length, 14, 'both channels subscribed');
    await session.waitFor(`${panel(0)}.textContent.includes('Waiting for messages...')`, { what: 'the connected, empty panel' });

    const lines = [
      [CHATTERS[0], 'hello everyone Kappa'],
      [CHATTERS[1], 'that jump was clean PogChamp PogChamp'],
      [CHATTERS[2], 'no colour here, so the default purple'],
      [CHATTERS[0], '@quietmoth a long line that has to wrap across the narrow chat column of the tile without overflowing it at all'],
      [CHATTERS[1], '<b>markup</b> stays text Keepo'],
    ];
    for (const [chatter, text] of lines) fake.injectChatMessage({ broadcaster_user_id: CHANNELS[0].id, chatter_user_id: chatter.id, text });
    fake.injectChatMessage({ broadcaster_user_id: CHANNELS[1].id, chatter_user_id: CHATTERS[2].id, text: 'only in Borealis' });
    await session.waitFor(`${linesOf(0)}.length === ${lines.length} && ${linesOf(1)}.length === 1`, { what: 'the lines' });
    assert.equal(await session.execute(`return ${linesOf(0)}.some((l) => l.includes('Borealis'))`), false);
    assert.equal(await session.execute(`return ${panel(0)}.querySelectorAll('b').length`), 0);
    assert.equal(await session.execute(`return ${panel(0)}.querySelectorAll('img.chat-line__emote').length`), 4);

    // Typed and sent in the engine; shown once it comes back over the socket.
    const input = await element(session, '.stream-tile .chat-send__input');
    await session.cmd('POST', `/element/${input}/value`, { text: `gg from the host${ENTER}` });
    await session.waitFor(`${linesOf(0)}.some((l) => l === 'Viewer: gg from the host')`, { what: 'the sent message' });
    assert.equal(fake.requests({ method: 'POST', path: '/helix/chat/messages' })[0].body.message, 'gg from the host');
    assert.equal(await session.execute(`return ${panel(0)}.querySelector('.chat-send__input').value`), '');

    await session.waitFor(
      `[...${panel(0)}.querySelectorAll('img')].every((img) => img.complete && img.naturalWidth > 0)`,
      { what: 'the emote images' },
    );
    await session.nextFrames();
    const tile = await element(session, '.stream-tile');
    writeFileSync(join(SHOTS, 'chat-tile.png'), Buffer.from(await session.cmd('GET', `/element/${tile}/screenshot`), 'base64'));

    await session.execute(`${panel(0)}.querySelector('button[title="Emotes"]').click()`);
    // The picker is a layer of the document's own, drawn over the tile.
    await session.waitFor(`document.querySelector('.emote-picker__emote')`, { what: 'the picker with emotes' });
    await session.waitFor(
      `[...document.querySelectorAll('.emote-picker img')].every((img) => img.complete && img.naturalWidth > 0)`,
      { what: 'the picker images' },
    );
    await session.execute(`[...document.querySelectorAll('.emote-picker__emote')].find((b) => b.title === 'Kappa').click()`);
    assert.equal(await session.execute(`return ${panel(0)}.querySelector('.chat-send__input').value`), 'Kappa ');
    await session.nextFrames();
    writeFileSync(join(SHOTS, 'chat-picker.png'), Buffer.from(await session.cmd('GET', `/element/${tile}/screenshot`), 'base64'));
    assert.deepEqual(world.fake.listCspReports(), [], 'no content policy was violated');
  } finally {
    await session.close();
  }
});

test('busy panels keep following until the user scrolls one with the wheel or the scrollbar', async () => {
  const session = await world.driver.newSession();
  const { fake } = world;
  const ids = CHANNELS.map((c) => c.id);
  const following = (n) => `!${panel(n)}.querySelector('.chat-panel__scroll')`;
  const atEnd = (n) => `(() => { const b = ${panel(n)}.querySelector('.chat-panel__list'); return Math.abs(b.scrollTop) < 1; })()`;
  const listBox = (n) =>
    session.execute(`const r = ${panel(n)}.querySelector('.chat-panel__list').getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height };`);
  try {
    await signInThroughBridge(session, fake, { userId: VIEWER.id });
    for (const [i, channel] of CHANNELS.entries()) await addChannelBySearch(session, channel, i + 1);
    for (const n of [0, 1]) await session.waitFor(`${panel(n)}.textContent.includes('Waiting for messages...')`, { what: `panel ${n} connected` });

    fake.startChatFlood({ broadcasterIds: ids, perSecond: 100, durationMs: 3000 });
    await until(() => !fake.chatFloodStatus().running, 'the end of the flood');
    for (const id of ids) fake.injectChatMessage({ broadcaster_user_id: id, chatter_user_id: CHATTERS[0].id, text: 'the last one' });
    for (const n of [0, 1]) {
      await session.waitFor(`${linesOf(n)}.at(-1) === 'PixelFox: the last one'`, { what: `the last line in panel ${n}` });
      await session.waitFor(atEnd(n), { what: `panel ${n} at its newest line` });
      assert.ok(await session.execute(`return ${following(n)}`), `panel ${n} still follows`);
      assert.ok((await session.execute(`return ${linesOf(n)}.length`)) < 100, `only the newest lines in panel ${n}`);
    }

    // While chat keeps coming, the user's own scrolls leave the bottom.
    fake.startChatFlood({ broadcasterIds: ids, perSecond: 20 });
    const box = await listBox(0);
    await session.cmd('POST', '/actions', {
      actions: [{ type: 'wheel', id: 'wheel', actions: [{ type: 'scroll', origin: 'viewport', x: Math.round(box.x + box.w / 2), y: Math.round(box.y + box.h / 2), deltaX: 0, deltaY: -400 }] }],
    });
    await session.waitFor(`!(${following(0)})`, { what: '"Scroll to bottom" after the wheel' });
    assert.ok(await session.execute(`return ${following(1)}`), 'the other panel still follows');

    await session.execute(`${panel(0)}.querySelector('.chat-panel__scroll').click()`);
    await session.waitFor(`${following(0)} && ${atEnd(0)}`, { what: 'panel 0 following again' });

    // The scrollbar's thumb, at the list's right edge and its lower end, dragged up.
    const x = Math.round(box.x + box.w - 3);
    await session.cmd('POST', '/actions', {
      actions: [{
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', origin: 'viewport', x, y: Math.round(box.y + box.h - 6), duration: 0 },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerMove', origin: 'viewport', x, y: Math.round(box.y + box.h / 2), duration: 300 },
          { type: 'pointerUp', button: 0 },
        ],
      }],
    });
    await session.waitFor(`!(${following(0)})`, { what: '"Scroll to bottom" after dragging the scrollbar' });
    assert.deepEqual(world.fake.listCspReports(), [], 'no content policy was violated');
  } finally {
    fake.stopChatFlood();
    await session.close();
  }
});
