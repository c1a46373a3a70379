// The grid in the real host, at 1920x1080: nine tiles whose players decode the fake's H.264 clip, each at the rendition
// its tile needs, one swap by pointer drag, a screenshot of the full 3 x 3 grid, and the renditions following a resize.
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { addChannelBySearch, playingChannels, pointerDrag, signInThroughBridge, sizeWindow, useHostJourneyWorld } from '../harness/hostJourney.mjs';
import { VIEWER, NINE_NAMES, channelsNamed, until } from '../world/index.mjs';

const CHANNELS = channelsNamed(NINE_NAMES);
const SHOTS = process.env.TESSELLON_TEST_OUTPUT ?? mkdtempSync(join(process.env.TMPDIR ?? '/tmp', 'tessellon-shots-'));

const world = useHostJourneyWorld({
  playerClip: true,
  seed: {
    users: [VIEWER, ...CHANNELS],
    channels: CHANNELS.map((c, i) => ({
      broadcaster_id: c.id,
      is_live: true,
      viewer_count: 1_234 * (i + 1),
      started_at: new Date(Date.now() - (i + 1) * 3_723_000).toISOString(),
      game_name: 'Celeste',
    })),
    followerTotals: Object.fromEntries(CHANNELS.map((c, i) => [c.id, 15_400 * (i + 1)])),
  },
});

/** Tile names in reading order of where they stand on screen. */
const SCREEN_ORDER = `return [...document.querySelectorAll('.sortable-tile')]
  .map((tile) => ({ name: tile.querySelector('.stream-tile__name').textContent, box: tile.getBoundingClientRect() }))
  .sort((a, b) => Math.round(a.box.top - b.box.top) || a.box.left - b.box.left)
  .map((tile) => tile.name).join(' ');`;

const centreOf = (session, selector) =>
  session.execute(
    `const box = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
     return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };`,
  );

// The rendition every player plays once the grid holds this many tiles at 1920x1080: one tile's 1319x939 box shows
// a picture 742 px tall, which only the source reaches; 2x2's 652x441 boxes show 367 px (480p); 3x3's 441x305 boxes
// show 248 px (360p).
const RENDITION_BY_COUNT = { 1: 'chunked', 4: '480p30', 9: '360p30' };

/** Each channel's player and the rendition it plays, as the fake's player script last reported it. */
const renditions = () => Object.fromEntries(world.fake.listPlayers().map((p) => [p.channel, p.quality]));

function renditionsBecome(group, count, what) {
  return until(
    () => {
      const played = Object.values(renditions());
      return played.length === count && played.every((g) => g === group);
    },
    () => `${what}: every player on ${group} (${JSON.stringify(renditions())})`,
  );
}

test('nine tiles play in the real host, each at the rendition its tile needs, and neither a swap nor a resize reloads a player', async () => {
  const session = await world.driver.newSession();
  try {
    await sizeWindow(session);
    await signInThroughBridge(session, world.fake);
    for (const [i, channel] of CHANNELS.entries()) {
      await addChannelBySearch(session, channel, i + 1, { tiles: '.sortable-tile' });
      const group = RENDITION_BY_COUNT[i + 1];
      if (group) await renditionsBecome(group, i + 1, `${i + 1} tiles`);
    }
    assert.equal(await session.execute(`return document.querySelector('input[aria-label="Search channels"]').disabled`), true);
    assert.equal(await session.execute(`return document.querySelectorAll('.empty-slot').length`), 0);

    // Every frame decodes video: each reports frames rendered.
    const playing = () => [...playingChannels(world.fake)].sort();
    await until(() => playing().length === 9, () => `all nine players to render frames (only ${playing().join(', ')})`, { timeoutMs: 60_000 });
    assert.deepEqual(playing(), CHANNELS.map((c) => c.login).sort(), 'all nine players render frames');

    await session.execute(`document.querySelectorAll('.sortable-tile iframe').forEach((f) => (f.dataset.kept = 'yes'))`);
    const loads = world.fake.requests({ path: '/embed/player' }).length;
    assert.equal(loads, 9);

    // Amber's handle onto Ivory's cell, with the real engine's pointer events.
    const handle = await centreOf(session, '.sortable-tile .stream-tile__handle');
    const from = await centreOf(session, '.sortable-tile');
    const to = await session.execute(`const box = [...document.querySelectorAll('.sortable-tile')]
      .find((t) => t.textContent.includes('Ivory')).getBoundingClientRect();
      return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };`);
    const target = { x: handle.x + to.x - from.x, y: handle.y + to.y - from.y };
    await pointerDrag(session, handle, target, { moveMs: 600, pauseMs: 300 });
    await session.waitFor(`!document.querySelector('.drag-image')`, { what: 'the end of the drop glide' });
    const swapped = 'Ivory Birch Cedar Delta Ember Fjord Grove Heron Amber';
    await session.waitFor(`(() => { ${SCREEN_ORDER} })() === ${JSON.stringify(swapped)}`, { what: 'the swap' });
    assert.equal(
      await session.execute(`return document.querySelectorAll('.sortable-tile iframe:not([data-kept="yes"])').length`),
      0,
      'every player frame is the one from before',
    );
    assert.equal(world.fake.requests({ path: '/embed/player' }).length, loads, 'no player loaded again');
    assert.equal(await session.execute(`return document.querySelector('.stream-tile--active .stream-tile__name').textContent`), 'Amber');
    await renditionsBecome('360p30', 9, 'after the swap');

    // Two frames, so that the screenshot shows the settled grid.
    await session.nextFrames();
    writeFileSync(join(SHOTS, 'grid-3x3.png'), await session.screenshot());

    // At 800x600 3x3's 180x145 boxes show a picture 101 px tall: the least rendition, 160p; back at 1920x1080, 360p.
    await sizeWindow(session, { width: 800, height: 600 });
    await renditionsBecome('160p30', 9, 'at 800x600');
    await sizeWindow(session);
    await renditionsBecome('360p30', 9, 'back at 1920x1080');
    assert.equal(world.fake.requests({ path: '/embed/player' }).length, loads, 'no player loaded again for a rendition');
    assert.deepEqual(
      world.fake.listPlayers().map((p) => p.events.filter((e) => e === 'create').length),
      CHANNELS.map(() => 1),
      'one player made for each tile',
    );
    assert.deepEqual(world.fake.listCspReports(), [], 'no content policy was violated');
  } finally {
    await session.close();
  }
});
