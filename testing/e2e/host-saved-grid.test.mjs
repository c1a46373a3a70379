// The grid across a restart of the real host: saved in the page origin's storage in the engine's data directory,
// brought back for the same user, and not shown to another.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { addChannelBySearch, pointerDrag, signInThroughBridge, useHostJourneyWorld, waitForMainView } from '../harness/hostJourney.mjs';
import { VIEWER, NINE_NAMES, channelsNamed, until } from '../world/index.mjs';

const CHANNELS = channelsNamed(NINE_NAMES.slice(0, 4));
const OTHER_VIEWER = { id: '1002', login: 'second_viewer', display_name: 'SecondViewer' };

const world = useHostJourneyWorld({
  seed: {
    users: [VIEWER, OTHER_VIEWER, ...CHANNELS],
    channels: CHANNELS.map((c, i) => ({ broadcaster_id: c.id, is_live: true, viewer_count: 100 * (i + 1) })),
  },
});

/** What the grid shows: names in reading order of where they stand, the active one, the layout's columns x rows. */
const GRID = `(() => {
  const names = [...document.querySelectorAll('.sortable-tile')]
    .map((tile) => ({ name: tile.querySelector('.stream-tile__name').textContent, box: tile.getBoundingClientRect() }))
    .sort((a, b) => Math.round(a.box.top - b.box.top) || a.box.left - b.box.left)
    .map((tile) => tile.name).join(' ');
  const style = getComputedStyle(document.querySelector('.stream-grid'));
  const tracks = (list) => list.split(' ').length;
  return JSON.stringify({
    order: names,
    active: document.querySelector('.stream-tile--active .stream-tile__name')?.textContent ?? null,
    layout: tracks(style.gridTemplateColumns) + 'x' + tracks(style.gridTemplateRows),
  });
})()`;

/** Whether any file under `dir` holds `text`, in UTF-8 or UTF-16 (the engine's storage keeps either). */
function someFileHolds(dir, text) {
  const needles = [Buffer.from(text, 'utf8'), Buffer.from(text, 'utf16le')];
  for (const entry of readdirSync(dir, { withFileTypes: true, recursive: true })) {
    if (!entry.isFile()) continue;
    let bytes;
    try {
      bytes = readFileSync(join(entry.parentPath, entry.name));
    } catch {
      continue; // written or removed as we looked
    }
    if (needles.some((needle) => bytes.includes(needle))) return true;
  }
  return false;
}

const centreOf = (session, name) =>
  session.execute(`const box = [...document.querySelectorAll('.sortable-tile')]
      .find((t) => t.textContent.includes(${JSON.stringify(name)})).getBoundingClientRect();
    return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };`);

test('a restart brings back the grid for the same user, and a sign-in as another user starts empty', async () => {
  let session = await world.driver.newSession();
  let expected;
  try {
    await signInThroughBridge(session, world.fake);
    for (const [i, channel] of CHANNELS.entries()) await addChannelBySearch(session, channel, i + 1, { tiles: '.sortable-tile' });

    // Amber onto Delta with the engine's pointer, then Cedar made active: the last change saved.
    const handle = await session.execute(`const box = document.querySelector('.sortable-tile .stream-tile__handle').getBoundingClientRect();
      return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };`);
    const from = await centreOf(session, 'Amber');
    const to = await centreOf(session, 'Delta');
    await pointerDrag(session, handle, { x: handle.x + to.x - from.x, y: handle.y + to.y - from.y }, { moveMs: 400, pauseMs: 200 });
    await session.waitFor(`!document.querySelector('.drag-image') && JSON.parse(${GRID}).order === 'Delta Birch Cedar Amber'`, { what: 'the swap' });
    await session.execute(`[...document.querySelectorAll('.sortable-tile')].find((t) => t.textContent.includes('Cedar')).querySelector('.stream-tile__chip').click()`);
    await session.waitFor(`JSON.parse(${GRID}).active === 'Cedar'`, { what: 'Cedar active' });
    expected = JSON.parse(await session.execute(`return ${GRID}`));
    assert.deepEqual(expected, { order: 'Delta Birch Cedar Amber', active: 'Cedar', layout: '2x2' });

    // The engine writes its storage to disk a little later; the restart must not come before (a user closing the
    // window at once may lose the last change).
    await until(() => someFileHolds(world.home.env.XDG_DATA_HOME, '"active":2}'), 'the saved grid on disk');
  } finally {
    await session.close();
  }

  session = await world.driver.newSession();
  try {
    await session.navigate('http://localhost:1420/');
    await waitForMainView(session);
    await session.waitFor(`document.querySelectorAll('.sortable-tile').length === 4`, { what: 'the tiles back' });
    assert.deepEqual(JSON.parse(await session.execute(`return ${GRID}`)), expected);

    await session.execute(`[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Logout').click()`);
    // Signed out once the keyring has let the tokens go; a start before that would finish the sign-out first.
    await session.waitFor(`document.body.innerText.includes('Login with Twitch') && !localStorage.getItem('tessellon.signOutPending')`, {
      what: 'the sign-out finished',
    });
    await signInThroughBridge(session, world.fake, { userId: OTHER_VIEWER.id, keepStorage: true });
    await session.waitFor(`document.querySelectorAll('.empty-slot').length === 1`, { what: 'the empty grid' });
    assert.equal(await session.execute(`return document.querySelectorAll('.sortable-tile').length`), 0);
  } finally {
    await session.close();
  }
});
