// The grid in the real host, at 1920x1080: nine tiles whose players decode the fake's H.264 clip, one swap by pointer drag, and
// a screenshot of the full 3 x 3 grid.
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import {
  NINE_NAMES, VIEWER, addChannelBySearch, channelsNamed, playingChannels, pointerDrag, signInThroughBridge, sizeWindow,
  useHostJourneyWorld,
} from '../harness/hostJourney.mjs';
import { until } from '../harness/until.mjs';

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

test('nine tiles play in the real host, and a swap by pointer drag reloads no player', async () => {
  const session = await world.driver.newSession();
  try {
    await sizeWindow(session);
    await signInThroughBridge(session, world.fake);
    for (const [i, channel] of CHANNELS.entries()) await addChannelBySearch(session, channel, i + 1, { tiles: '.sortable-tile' });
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

    // Two frames, so that the screenshot shows the settled grid.
    await session.executeAsync(`const done = arguments[arguments.length - 1];
      requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`);
    writeFileSync(join(SHOTS, 'grid-3x3.png'), await session.screenshot());
    assert.deepEqual(world.fake.listCspReports(), [], 'no content policy was violated');
  } finally {
    await session.close();
  }
});
