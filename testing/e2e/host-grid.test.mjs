// The grid in the real host: nine tiles whose players decode the fake's H.264 clip, one swap by pointer drag, and
// a screenshot of the full 3 x 3 grid.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { freshDataHome } from '../harness/host.mjs';
import { startKeyring } from '../harness/keyring.mjs';
import { startDriver } from '../harness/webdriver.mjs';
import { ensurePlayerClip } from '../fake-twitch/player-clip.mjs';
import { startFakeTwitch } from '../fake-twitch/server.mjs';

const VIEWER = { id: '1001', login: 'viewer', display_name: 'Viewer' };
const NAMES = ['Amber', 'Birch', 'Cedar', 'Delta', 'Ember', 'Fjord', 'Grove', 'Heron', 'Ivory'];
const CHANNELS = NAMES.map((name, i) => ({ id: String(2001 + i), login: name.toLowerCase(), display_name: name }));
const SHOTS = process.env.TESSELLON_TEST_OUTPUT ?? mkdtempSync(join(process.env.TMPDIR ?? '/tmp', 'tessellon-shots-'));
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

let fake;
let keyring;
let driver;
let home;
let clipDir;

before(async () => {
  clipDir = mkdtempSync(join(tmpdir(), 'tessellon-clip-'));
  await ensurePlayerClip(clipDir);
  fake = await startFakeTwitch({ port: 17800, playerClipDir: clipDir });
  fake.seed({
    users: [VIEWER, ...CHANNELS],
    channels: CHANNELS.map((c, i) => ({
      broadcaster_id: c.id,
      is_live: true,
      viewer_count: 1_234 * (i + 1),
      started_at: new Date(Date.now() - (i + 1) * 3_723_000).toISOString(),
      game_name: 'Celeste',
    })),
    followerTotals: Object.fromEntries(CHANNELS.map((c, i) => [c.id, 15_400 * (i + 1)])),
  });
  keyring = await startKeyring();
  home = freshDataHome();
  driver = await startDriver({ env: home.env });
});

after(async () => {
  await driver?.stop();
  await keyring?.stop();
  await fake?.close();
  home?.remove();
  if (clipDir) rmSync(clipDir, { recursive: true, force: true });
});

/** Tile names in reading order of where they stand on screen. */
const SCREEN_ORDER = `return [...document.querySelectorAll('.sortable-tile')]
  .map((tile) => ({ name: tile.querySelector('.stream-tile__name').textContent, box: tile.getBoundingClientRect() }))
  .sort((a, b) => Math.round(a.box.top - b.box.top) || a.box.left - b.box.left)
  .map((tile) => tile.name).join(' ');`;

async function signIn(session) {
  const tokens = fake.issueTokens({ userId: VIEWER.id });
  // The automation flavour's test document reaches the host's token store directly.
  await session.navigate('http://localhost:1420/automation/bridge.html');
  for (const [key, value] of [['twitch_access_token', tokens.access_token], ['twitch_refresh_token', tokens.refresh_token]]) {
    await session.executeAsync(`const done = arguments[arguments.length - 1];
      window.hostBridge.invoke('set_stored_token', { key: '${key}', value: '${value}' }).then(() => done(true), (e) => done(String(e)));`);
  }
  await session.navigate('http://localhost:1420/');
  await session.waitFor(`[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Logout')`, {
    what: 'the main view',
  });
}

async function addChannel(session, name, count) {
  const found = await session.cmd('POST', '/element', {
    using: 'css selector',
    value: 'input[aria-label="Search channels"]',
  });
  const field = found[ELEMENT];
  assert.ok(field, `the search field: ${JSON.stringify(found)}`);
  await session.cmd('POST', `/element/${field}/value`, { text: name.toLowerCase() });
  const row = `[...document.querySelectorAll('.channel-search__row')].find((r) => r.textContent.includes(${JSON.stringify(name)}))`;
  await session.waitFor(`${row}`, { what: `the search row of ${name}` });
  await session.execute(`${row}.click()`);
  await session.waitFor(`document.querySelectorAll('.sortable-tile').length === ${count}`, { what: `tile ${count}` });
}

const centreOf = (session, selector) =>
  session.execute(
    `const box = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
     return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };`,
  );

test('nine tiles play in the real host, and a swap by pointer drag reloads no player', async () => {
  const session = await driver.newSession();
  try {
    await signIn(session);
    for (const [i, name] of NAMES.entries()) await addChannel(session, name, i + 1);
    assert.equal(await session.execute(`return document.querySelector('input[aria-label="Search channels"]').disabled`), true);
    assert.equal(await session.execute(`return document.querySelectorAll('.empty-slot').length`), 0);

    // Every frame decodes video: each reports frames rendered.
    const deadline = Date.now() + 60_000;
    const playing = () => new Set(fake.listPlayback().filter((r) => r.totalFrames > 0).map((r) => r.channel));
    while (playing().size < 9 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 250));
    assert.deepEqual([...playing()].sort(), CHANNELS.map((c) => c.login).sort(), 'all nine players render frames');

    await session.execute(`document.querySelectorAll('.sortable-tile iframe').forEach((f) => (f.dataset.kept = 'yes'))`);
    const loads = fake.requests({ path: '/embed/player' }).length;
    assert.equal(loads, 9);

    // Amber's handle onto Ivory's cell, with the real engine's pointer events.
    const handle = await centreOf(session, '.sortable-tile .stream-tile__handle');
    const from = await centreOf(session, '.sortable-tile');
    const to = await session.execute(`const box = [...document.querySelectorAll('.sortable-tile')]
      .find((t) => t.textContent.includes('Ivory')).getBoundingClientRect();
      return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };`);
    const target = { x: handle.x + to.x - from.x, y: handle.y + to.y - from.y };
    await session.cmd('POST', '/actions', {
      actions: [
        {
          type: 'pointer',
          id: 'mouse',
          parameters: { pointerType: 'mouse' },
          actions: [
            { type: 'pointerMove', origin: 'viewport', x: handle.x, y: handle.y, duration: 0 },
            { type: 'pointerDown', button: 0 },
            { type: 'pointerMove', origin: 'viewport', x: handle.x + 12, y: handle.y, duration: 100 },
            { type: 'pointerMove', origin: 'viewport', x: target.x, y: target.y, duration: 600 },
            { type: 'pause', duration: 300 },
            { type: 'pointerUp', button: 0 },
          ],
        },
      ],
    });
    await session.waitFor(`!document.querySelector('.drag-image')`, { what: 'the end of the drop glide' });
    const swapped = 'Ivory Birch Cedar Delta Ember Fjord Grove Heron Amber';
    await session.waitFor(`(() => { ${SCREEN_ORDER} })() === ${JSON.stringify(swapped)}`, { what: 'the swap' });
    assert.equal(
      await session.execute(`return document.querySelectorAll('.sortable-tile iframe:not([data-kept="yes"])').length`),
      0,
      'every player frame is the one from before',
    );
    assert.equal(fake.requests({ path: '/embed/player' }).length, loads, 'no player loaded again');
    assert.equal(await session.execute(`return document.querySelector('.stream-tile--active .stream-tile__name').textContent`), 'Amber');

    // Two frames, so that the screenshot shows the settled grid.
    await session.executeAsync(`const done = arguments[arguments.length - 1];
      requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`);
    writeFileSync(join(SHOTS, 'grid-3x3.png'), await session.screenshot());
  } finally {
    await session.close();
  }
});
