// The live followed channels panel in headless Chromium against the fake Twitch service: opened from the header,
// channels added from it, a failed load retried, and every row disabled once the grid is full.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';
import { UI_TIMEOUT, openSignedIn, usePageJourneyWorld } from '../harness/pageJourney.mjs';
import { VIEWER } from '../world/index.mjs';

const DEFAULT_AVATAR = '/user-default-pictures-uv/ebe4cd89-b4f4-4cd9-adac-2f30151b4209-profile_image-70x70.png';

const world = usePageJourneyWorld();

/**
 * `count` followed channels, seeded in id order with viewers rising, so Twitch's order is the reverse of the
 * panel's; channel 1 plays no game and channel 2 has no picture of its own.
 */
function seedFollows(count) {
  const channels = Array.from({ length: count }, (_, i) => ({
    id: String(3001 + i),
    login: `chan${i + 1}`,
    display_name: `Chan${i + 1}`,
    profile_image_url: i === 1 ? '' : undefined,
  }));
  world.fake.seed({
    users: [VIEWER, ...channels.map(({ profile_image_url, ...user }) => (profile_image_url === '' ? { ...user, profile_image_url } : user))],
    channels: channels.map((c, i) => ({ broadcaster_id: c.id, is_live: true, viewer_count: 10 * (i + 1), game_name: i === 0 ? '' : 'Celeste' })),
    follows: channels.map((c) => ({ user_id: VIEWER.id, broadcaster_id: c.id })),
  });
  return channels;
}

beforeEach(() => {
  world.fake.reset();
});

async function openPanel() {
  const app = await openSignedIn(world, { userId: VIEWER.id, viewport: { width: 1400, height: 900 } });
  await app.page.getByTitle('Live Followed Channels').click();
  return { ...app, panel: app.page.getByRole('complementary', { name: 'Live followed channels' }) };
}

const rows = (panel) => panel.getByRole('listitem').getByRole('button');
const footer = (panel) => panel.locator('.followed-panel__footer');

describe('followed channels panel', () => {
  test('lists live follows busiest first; a click adds the channel, whose row is then disabled', async () => {
    seedFollows(12);
    const app = await openPanel();
    try {
      await rows(app.panel).first().waitFor({ timeout: UI_TIMEOUT });
      const names = await app.panel.locator('.followed-row__name').allTextContents();
      assert.deepEqual(names, Array.from({ length: 12 }, (_, i) => `Chan${12 - i}`));
      assert.equal(await footer(app.panel).textContent(), '12 channels live');
      const quiet = rows(app.panel).last();
      assert.equal(await quiet.locator('.followed-row__game').textContent(), 'Just Chatting');
      assert.ok((await app.panel.getByRole('img', { name: 'Chan2' }).getAttribute('src')).endsWith(DEFAULT_AVATAR));
      assert.match(await app.panel.getByRole('img', { name: 'Chan3' }).getAttribute('src'), /\/jtv_user_pictures\/chan3-/);

      await quiet.click();
      // The channel reaches the grid (and the header's strip); the panel stays open with the row disabled.
      await app.page.locator('header').getByTitle('Chan1', { exact: true }).waitFor({ timeout: UI_TIMEOUT });
      assert.equal(await quiet.isDisabled(), true);
      assert.equal(await rows(app.panel).first().isDisabled(), false);
      assert.equal(await quiet.evaluate((row) => getComputedStyle(row).opacity), '0.5');
      assert.equal(await quiet.evaluate((row) => getComputedStyle(row).cursor), 'not-allowed');
      assert.equal(await footer(app.panel).textContent(), '12 channels live');

      // Closing hides the panel; the header's toggle opens it again with a fresh load.
      const loadsBefore = world.fake.requests({ path: '/helix/streams/followed' }).length;
      await app.panel.getByRole('button', { name: 'Close' }).click();
      assert.equal(await app.panel.count(), 0);
      await app.page.getByTitle('Live Followed Channels').click();
      await rows(app.panel).first().waitFor({ timeout: UI_TIMEOUT });
      assert.equal(world.fake.requests({ path: '/helix/streams/followed' }).length, loadsBefore + 1);
      assert.equal(await rows(app.panel).last().isDisabled(), true);
    } finally {
      await app.close();
    }
  });

  test('a failure on the second page shows the error, and Retry loads all pages', async () => {
    seedFollows(150);
    world.fake.injectFault({ method: 'GET', path: '/helix/streams/followed', skip: 1, status: 500, body: { message: 'down' } });
    const app = await openPanel();
    try {
      await app.panel.getByText('Failed to load followed channels').waitFor({ timeout: UI_TIMEOUT });
      assert.equal(await footer(app.panel).textContent(), '0 channels live');
      const console = await app.consoleLines.settled();
      assert.ok(console.some((line) => line.type === 'error' && line.text.startsWith('Error fetching followed channels:')), JSON.stringify(console));

      await app.panel.getByRole('button', { name: 'Retry' }).click();
      await rows(app.panel).first().waitFor({ timeout: UI_TIMEOUT });
      assert.equal(await rows(app.panel).count(), 150);
      assert.equal(await footer(app.panel).textContent(), '150 channels live');
      const pages = world.fake.requests({ path: '/helix/streams/followed' }).map((r) => [r.query.first, r.query.after !== undefined, r.status]);
      assert.deepEqual(pages, [['100', false, 200], ['100', true, 500], ['100', false, 200], ['100', true, 200]]);
      // The session's own users request asks for no id.
      const pictures = world.fake.requests({ path: '/helix/users' }).filter((r) => r.query.id);
      assert.deepEqual(pictures.map((r) => r.query.id.length), [100, 100, 50]);
    } finally {
      await app.close();
    }
  });

  test('with nine streams in the grid every row is disabled and the footer says so', async () => {
    seedFollows(10);
    const app = await openPanel();
    try {
      await rows(app.panel).first().waitFor({ timeout: UI_TIMEOUT });
      for (let i = 0; i < 9; i++) {
        await rows(app.panel).nth(i).click();
        await app.page.locator('header').getByTitle(`Chan${10 - i}`, { exact: true }).waitFor({ timeout: UI_TIMEOUT });
      }
      await footer(app.panel).getByText('Max 9 streams reached').waitFor({ timeout: UI_TIMEOUT });
      const disabled = await rows(app.panel).evaluateAll((buttons) => buttons.map((b) => b.disabled));
      assert.deepEqual(disabled, Array(10).fill(true));
      assert.equal(await footer(app.panel).evaluate((f) => getComputedStyle(f).color), await app.page.evaluate(() => {
        const probe = document.createElement('span');
        probe.style.color = 'var(--color-warning-yellow)';
        document.body.append(probe);
        const color = getComputedStyle(probe).color;
        probe.remove();
        return color;
      }));
    } finally {
      await app.close();
    }
  });
});
