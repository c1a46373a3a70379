// The header's channel search and stream strip in headless Chromium against the fake Twitch service: channels found
// by search fill the grid up to nine, and the strip picks the stream with sound.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';
import { UI_TIMEOUT, fakePlayerRecords, openSignedIn as openPageSignedIn, usePageJourneyWorld } from '../harness/pageJourney.mjs';
import { VIEWER } from '../world/index.mjs';

const NAMES = ['Aurora', 'Borealis', 'Cirrus', 'Drizzle', 'Ember', 'Fjord', 'Glacier', 'Harbor', 'Iris', 'Juniper'];
const CHANNELS = NAMES.map((name, i) => ({ id: String(2001 + i), login: name.toLowerCase(), display_name: name }));

const world = usePageJourneyWorld();

beforeEach(() => {
  world.fake.reset();
  world.fake.seed({
    users: [VIEWER, ...CHANNELS, { id: '3001', login: 'aurora_offline', display_name: 'AuroraOffline' }],
    channels: CHANNELS.map((c, i) => ({ broadcaster_id: c.id, is_live: true, viewer_count: 100 * (i + 1), game_name: `Game ${i}` })),
  });
});

/** A signed-in page (stored tokens), wide enough for the header with nine pictures. */
const openSignedIn = () => openPageSignedIn(world, { userId: VIEWER.id });

const field = (page) => page.getByRole('textbox', { name: 'Search channels' });
const strip = (page) => page.getByRole('navigation', { name: 'Streams' });
const stripTitles = (page) => strip(page).getByRole('button').evaluateAll((buttons) => buttons.map((b) => b.title));

/** Searches for the channel's login and picks its row. */
async function addBySearch(page, name) {
  await field(page).fill(name.toLowerCase());
  await page.getByRole('button', { name: new RegExp(`^${name}\\b`) }).click({ timeout: UI_TIMEOUT });
}

describe('channel search and stream strip', () => {
  test('search lists live channels with their mark and category, and the header spreads its groups evenly', async () => {
    const app = await openSignedIn();
    try {
      await field(app.page).pressSequentially('aur', { delay: 30 });
      const row = app.page.getByRole('button', { name: /^Aurora\b/ });
      await row.waitFor({ timeout: UI_TIMEOUT });
      assert.equal(await row.getByText('LIVE', { exact: true }).count(), 1);
      assert.equal(await row.getByText('Game 0', { exact: true }).count(), 1);
      // Only the live channel is offered; the offline one with the same name is not asked for.
      assert.equal(await app.page.getByRole('button', { name: /AuroraOffline/ }).count(), 0);
      const searches = world.fake.requests({ path: '/helix/search/channels' });
      assert.deepEqual(searches.map((r) => r.query), [{ query: 'aur', first: '10', live_only: 'true' }]);
      assert.equal(searches[0].headers.authorization, `Bearer ${app.token}`);

      await row.click();
      assert.equal(await field(app.page).inputValue(), '');
      assert.equal(await app.page.getByText('No channels found').count(), 0);
      await addBySearch(app.page, 'Borealis');

      const box = async (locator) => locator.boundingBox();
      const header = app.page.locator('header');
      const [left, middle, right] = await Promise.all(
        [header.locator('> :nth-child(1)'), strip(app.page), header.locator('> :nth-child(3)')].map(box),
      );
      const before = middle.x - (left.x + left.width);
      const afterStrip = right.x - (middle.x + middle.width);
      assert.ok(before > 50, `free space left of the strip (${before})`);
      assert.ok(Math.abs(before - afterStrip) <= 1, `equal free space: ${before} and ${afterStrip}`);
    } finally {
      await app.context.close();
    }
  });

  test('an older answer arriving after a newer one is not shown', async () => {
    const app = await openSignedIn();
    try {
      world.fake.injectFault({ path: '/helix/search/channels', query: { query: 'g' }, delayMs: 1500 });
      await field(app.page).fill('g');
      await world.fake.waitForRequest({ path: '/helix/search/channels', query: { query: 'g' } });
      await field(app.page).fill('glacier');
      await app.page.getByRole('button', { name: /^Glacier\b/ }).waitFor({ timeout: UI_TIMEOUT });

      // "g" starts every channel's category ("Game 0" to "Game 9"); its late answer must not replace the list for
      // "glacier". The page has read the late answer once the browser lists its timing entry.
      await waitUntil(() =>
        app.page.evaluate(() => performance.getEntriesByType('resource').some((e) => e.name.includes('query=g&'))),
      );
      await app.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      const rows = await app.page.locator('.channel-search__row').evaluateAll((rs) => rs.map((r) => r.querySelector('img').alt));
      assert.deepEqual(rows, ['Glacier']);
    } finally {
      await app.context.close();
    }
  });

  test('a failed search says so, a channel already in the grid is told, and a free cell leads to the search box', async () => {
    const app = await openSignedIn();
    try {
      const { page } = app;
      await page.getByRole('button', { name: 'Add a channel' }).click();
      assert.equal(await field(page).evaluate((input) => input === document.activeElement), true, 'the cursor is in the box');

      world.fake.injectFault({ path: '/helix/search/channels', status: 500, body: { message: 'down' } });
      await page.keyboard.type('aur');
      await page.getByRole('alert').filter({ hasText: 'Search failed' }).waitFor({ timeout: UI_TIMEOUT });
      assert.equal(await page.getByText('No channels found').count(), 0);

      // The fault is spent: the next search lists again.
      await field(page).fill('auro');
      await addBySearch(page, 'Aurora');
      await field(page).fill('auro');
      // The strip has an "Aurora" button now too: the row is the one in the drop-down.
      await page.locator('.channel-search__row', { hasText: 'Aurora' }).click({ timeout: UI_TIMEOUT });
      await page.getByRole('status').filter({ hasText: 'Aurora is already in the grid' }).waitFor({ timeout: UI_TIMEOUT });
      assert.equal(await page.locator('.sortable-tile').count(), 1);
      await page.getByRole('status').filter({ hasText: 'already in the grid' }).waitFor({ state: 'detached', timeout: UI_TIMEOUT });
    } finally {
      await app.context.close();
    }
  });

  test('nine channels fill the grid: the box is disabled with "Max 9 streams" until a removal, and the strip picks the sound', async () => {
    const app = await openSignedIn();
    try {
      for (const name of NAMES.slice(0, 9)) await addBySearch(app.page, name);
      assert.deepEqual(await stripTitles(app.page), NAMES.slice(0, 9));
      assert.ok(await field(app.page).isDisabled());
      assert.equal(await field(app.page).getAttribute('placeholder'), 'Max 9 streams');

      // The first stream added has the sound: ringed, the others dimmed.
      const looks = () =>
        strip(app.page).getByRole('button').evaluateAll((buttons) =>
          buttons.map((b) => {
            const style = getComputedStyle(b);
            return { pressed: b.getAttribute('aria-pressed'), opacity: style.opacity, ring: style.boxShadow !== 'none' };
          }),
        );
      const expectActive = async (index) => {
        // Looks change with a short transition: wait for it to settle.
        await waitUntil(async () => (await looks()).every((l, i) => l.opacity === (i === index ? '1' : '0.6')));
        const seen = await looks();
        assert.deepEqual(seen.map((l) => l.pressed === 'true'), seen.map((_, i) => i === index));
        assert.deepEqual(seen.map((l) => l.ring), seen.map((_, i) => i === index));
      };
      await expectActive(0);

      await strip(app.page).getByRole('button', { name: 'Glacier' }).click();
      await expectActive(6);
      const ring = await strip(app.page).getByRole('button', { name: 'Glacier' }).evaluate((b) => getComputedStyle(b).boxShadow);
      assert.match(ring, /0px 0px 0px 1px.*0px 0px 0px 3px/, `a 1 px gap, then the ring: ${ring}`);
      // The picked stream's tile is the active one, and its player alone has sound.
      await waitUntil(async () => (await app.page.locator('.stream-tile--active .stream-tile__name').textContent()) === 'Glacier');
      // Each player lives in a frame of its own; the fake embed script keeps its records there.
      const sound = async () =>
        (await fakePlayerRecords(app.page)).filter((p) => !p.destroyed && !p.muted).map((p) => p.channel);
      await waitUntil(async () => JSON.stringify(await sound()) === '["glacier"]');

      // One removal frees a place: the box takes channels again.
      await app.page.locator('.sortable-tile', { hasText: 'Cirrus' }).getByTitle('Remove stream').click();
      await waitUntil(async () => !(await field(app.page).isDisabled()));
      assert.equal(await field(app.page).getAttribute('placeholder'), 'Add channel...');
      assert.deepEqual(await stripTitles(app.page), NAMES.slice(0, 9).filter((n) => n !== 'Cirrus'));
      await addBySearch(app.page, 'Juniper');
      assert.deepEqual((await stripTitles(app.page)).at(-1), 'Juniper');
      assert.ok(await field(app.page).isDisabled());
    } finally {
      await app.context.close();
    }
  });
});

async function waitUntil(condition, timeoutMs = UI_TIMEOUT) {
  const end = Date.now() + timeoutMs;
  while (!(await condition())) {
    if (Date.now() > end) throw new Error('condition not met in time');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}
