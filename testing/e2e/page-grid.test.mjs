// The grid in headless Chromium against the fake Twitch service: channels added through the header's search
// and removed again, drag-to-swap with the pointer and the keyboard, and what a drag must leave alone.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';
import { UI_TIMEOUT, fakePlayerRecords, openSignedIn, usePageJourneyWorld } from '../harness/pageJourney.mjs';
import { VIEWER } from '../world/index.mjs';

const OTHER_VIEWER = { id: '1002', login: 'second_viewer', display_name: 'SecondViewer' };
const NAMES = ['Amber', 'Birch', 'Cedar', 'Delta', 'Ember', 'Fjord', 'Grove', 'Heron', 'Ivory'];
const CHANNELS = NAMES.map((name, i) => ({ id: String(2001 + i), login: name.toLowerCase(), display_name: name }));
// Cells and placeholders per layout, as columns x rows.
const LAYOUT_OF_COUNT = ['1x1', '1x1', '1x2', '2x2', '2x2', '2x3', '2x3', '3x3', '3x3', '3x3'];

const world = usePageJourneyWorld();

beforeEach(() => {
  world.fake.reset();
  world.fake.seed({
    users: [VIEWER, OTHER_VIEWER, ...CHANNELS],
    channels: CHANNELS.map((c, i) => ({ broadcaster_id: c.id, is_live: true, viewer_count: 100 * (i + 1) })),
  });
});

/** A signed-in page in a fresh profile, by default 1400 x 900 so that a 3 x 3 grid has room. */
const openGrid = (viewport = { width: 1400, height: 900 }) => openSignedIn(world, { userId: VIEWER.id, viewport });

async function addChannel(page, name) {
  const before = await page.locator('.sortable-tile').count();
  await page.getByLabel('Search channels').fill(name.toLowerCase());
  await page.locator('.channel-search__row', { hasText: name }).click({ timeout: UI_TIMEOUT });
  await page.locator('.sortable-tile').nth(before).waitFor({ timeout: UI_TIMEOUT });
}

/** The grid as drawn: tile names in reading order of where they stand (preview shifts included). */
function screenOrder(page) {
  return page.$$eval('.sortable-tile', (tiles) =>
    tiles
      .map((tile) => ({ name: tile.querySelector('.stream-tile__name').textContent, box: tile.getBoundingClientRect() }))
      // Rows by their top edge, give or take the pixel that rounding of a preview's shift may add.
      .sort((a, b) => (Math.abs(a.box.top - b.box.top) > 2 ? a.box.top - b.box.top : a.box.left - b.box.left))
      .map((tile) => tile.name)
      .join(' '),
  );
}

/** Tile names in document order, which a swap must never change. */
const documentOrder = (page) =>
  page.$$eval('.sortable-tile .stream-tile__name', (names) => names.map((n) => n.textContent).join(' '));

const activeName = (page) => page.locator('.stream-tile--active .stream-tile__name').textContent();

/** Polls until `read` gives `expected` (transitions settle in ~250 ms), then asserts it. */
async function eventually(read, expected, message) {
  const deadline = Date.now() + 3_000;
  let value = await read();
  while (value !== expected && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 50));
    value = await read();
  }
  assert.equal(value, expected, message);
}

/**
 * Presses `key` until the grid shows `expected`. The drag layer measures the cells just after pick-up, and an arrow
 * pressed before that finds no candidate; each arrow used here has no candidate once it has arrived, so a repeat
 * cannot overshoot.
 */
async function pressUntil(page, key, expected, message) {
  for (let attempt = 0; attempt < 5; attempt++) {
    await page.keyboard.press(key);
    const deadline = Date.now() + 1_000;
    while (Date.now() < deadline) {
      if ((await screenOrder(page)) === expected) return;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
  assert.equal(await screenOrder(page), expected, message);
}

async function gridShape(page) {
  return page.locator('.stream-grid').evaluate((grid) => {
    const style = getComputedStyle(grid);
    const tracks = (list) => list.split(' ').map(parseFloat);
    const columns = tracks(style.gridTemplateColumns);
    const rows = tracks(style.gridTemplateRows);
    const slots = [...grid.querySelectorAll('.empty-slot')].map((slot) => Number(slot.style.order));
    return { layout: `${columns.length}x${rows.length}`, columns, rows, slots, gap: style.gap, padding: style.padding };
  });
}

const tileBox = (page, name) =>
  page.locator('.sortable-tile', { hasText: name }).first().boundingBox();
const handleOf = (page, name) =>
  page.locator('.sortable-tile', { hasText: name }).getByTitle('Drag to swap position');
const centre = (box) => ({ x: box.x + box.width / 2, y: box.y + box.height / 2 });

/** Presses the mouse on a tile's handle and moves it by `nudge` in `steps`; returns the pressed point. */
async function pressHandle(page, name, { nudge = { x: 12, y: 0 }, steps = 3 } = {}) {
  const start = centre(await handleOf(page, name).boundingBox());
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  await page.mouse.move(start.x + nudge.x, start.y + nudge.y, { steps });
  return start;
}

/** Carries the handle pressed at `start` as far as from `from` to `to` (points of the tile and of its target). */
const carry = (page, start, from, to) => page.mouse.move(start.x + to.x - from.x, start.y + to.y - from.y, { steps: 12 });

/** Marks every player frame, so that a reload (a new frame) is seen afterwards. */
const markFrames = (page) =>
  page.$$eval('.sortable-tile iframe', (frames) => frames.forEach((frame) => (frame.dataset.kept = 'yes')));
const unmarkedFrames = (page) =>
  page.$$eval('.sortable-tile iframe', (frames) => frames.filter((frame) => frame.dataset.kept !== 'yes').length);

describe('page grid', () => {
  test('adding up to nine channels walks the layouts, and removing walks them back', async () => {
    const app = await openGrid();
    try {
      const { page } = app;
      assert.deepEqual((await gridShape(page)).slots, [0], 'the empty grid is one placeholder');
      for (const [i, name] of NAMES.entries()) {
        await addChannel(page, name);
        const shape = await gridShape(page);
        const n = i + 1;
        assert.equal(shape.layout, LAYOUT_OF_COUNT[n], `layout with ${n} tiles`);
        const cells = shape.columns.length * shape.rows.length;
        assert.deepEqual(shape.slots, Array.from({ length: cells - n }, (_, k) => n + k), `placeholders with ${n}`);
        // Two rows keep 16 px between cells and around them; three rows tighten to 4 px to leave the players the
        // height Twitch needs to start them.
        const spacing = shape.rows.length >= 3 ? '4px' : '16px';
        assert.deepEqual([shape.gap, shape.padding], [spacing, spacing], `spacing with ${n}`);
      }
      const shape = await gridShape(page);
      // Equal tracks that ignore their content.
      assert.equal(new Set(shape.columns.map(Math.round)).size, 1);
      assert.equal(new Set(shape.rows.map(Math.round)).size, 1);
      const box = page.getByLabel('Search channels');
      assert.equal(await box.isDisabled(), true);
      assert.equal(await box.getAttribute('placeholder'), 'Max 9 streams');
      assert.equal(await screenOrder(page), NAMES.join(' '));

      // Remove from the middle first: the rest close up in order.
      for (const [n, name] of [[8, 'Ember'], [7, 'Amber'], [6, 'Ivory'], [5, 'Birch'], [4, 'Cedar'], [3, 'Heron'], [2, 'Delta'], [1, 'Fjord'], [0, 'Grove']]) {
        await page.locator('.sortable-tile', { hasText: name }).getByTitle('Remove stream').click();
        await eventually(() => page.locator('.sortable-tile').count(), n);
        const after = await gridShape(page);
        assert.equal(after.layout, LAYOUT_OF_COUNT[n], `layout with ${n} tiles`);
        assert.equal(after.slots.length, after.columns.length * after.rows.length - n);
      }
      assert.equal(await page.getByLabel('Search channels').isDisabled(), false);
    } finally {
      await app.close();
    }
  });

  test('small texts of the grid reach 4.5:1 against what lies behind them', async () => {
    const app = await openGrid();
    try {
      const { page } = app;
      await addChannel(page, 'Amber');
      await addChannel(page, 'Birch');
      await addChannel(page, 'Cedar');
      await eventually(() => page.locator('.stream-tile__figure--viewers').count(), 3);
      // Colours as the engine paints them: each background from the outermost in, then the text, on a canvas.
      const ratios = await page.evaluate((selectors) => {
        const canvas = document.createElement('canvas');
        canvas.width = canvas.height = 1;
        const paint = canvas.getContext('2d', { willReadFrequently: true });
        const luminance = () => {
          const [r, g, b] = paint.getImageData(0, 0, 1, 1).data;
          const linear = (v) => ((v /= 255) <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
          return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
        };
        return Object.fromEntries(
          selectors.map((selector) => {
            const element = document.querySelector(selector);
            const layers = [];
            for (let at = element; at; at = at.parentElement) layers.unshift(getComputedStyle(at).backgroundColor);
            for (const colour of ['white', ...layers]) {
              paint.fillStyle = colour;
              paint.fillRect(0, 0, 1, 1);
            }
            const behind = luminance();
            paint.fillStyle = getComputedStyle(element).color;
            paint.fillRect(0, 0, 1, 1);
            const text = luminance();
            return [selector, Math.round(((Math.max(text, behind) + 0.05) / (Math.min(text, behind) + 0.05)) * 100) / 100];
          }),
        );
      }, ['.empty-slot__text', '.stream-tile__figure--viewers', '.stream-tile__figure--followers']);
      for (const [selector, ratio] of Object.entries(ratios)) assert.ok(ratio >= 4.5, `${selector}: ${ratio}:1`);
    } finally {
      await app.close();
    }
  });

  test('a pointer drag by the handle previews the swap, moving only the two tiles, and drops to it, reloading no player', async () => {
    const app = await openGrid();
    try {
      const { page } = app;
      for (const name of NAMES.slice(0, 4)) await addChannel(page, name);
      await eventually(() => page.locator('.sortable-tile iframe').count(), 4, 'every tile has its player');
      await markFrames(page);
      const loads = world.fake.requests({ path: '/embed/player' }).length;

      const a = centre(await tileBox(page, 'Amber'));
      const c = centre(await tileBox(page, 'Cedar'));
      const start = await pressHandle(page, 'Amber');
      const bystanders = async () => JSON.stringify(await Promise.all(['Birch', 'Delta'].map((name) => tileBox(page, name))));
      const still = await bystanders();
      await carry(page, start, a, c);

      await eventually(() => screenOrder(page), 'Cedar Birch Amber Delta', 'the preview shows the swap');
      assert.equal(await bystanders(), still, 'the tiles not involved stay in their cells');
      assert.equal(await page.locator('.drag-image').textContent(), 'Amber');
      assert.equal(await page.locator('.sortable-tile', { hasText: 'Amber' }).evaluate((t) => t.style.opacity), '0.5');
      await page.mouse.up();

      await eventually(() => screenOrder(page), 'Cedar Birch Amber Delta', 'the drop swaps');
      await page.locator('.drag-image').waitFor({ state: 'detached', timeout: UI_TIMEOUT });
      assert.equal(await documentOrder(page), 'Amber Birch Cedar Delta', 'no tile moved in the document');
      assert.equal(await activeName(page), 'Amber', 'the release activated no tile');
      assert.equal(await unmarkedFrames(page), 0, 'every player frame is the one from before');
      assert.equal(world.fake.requests({ path: '/embed/player' }).length, loads, 'no player loaded again');
      assert.equal(
        await page.$$eval('.stream-strip__item', (items) => items.map((i) => i.title).join(' ')),
        'Amber Birch Cedar Delta',
        'the strip keeps the order of addition',
      );
    } finally {
      await app.close();
    }
  });

  test('a reload brings the grid back for the same user only: channels, order, active stream and layout', async () => {
    const app = await openGrid();
    try {
      const { page, bridge } = app;
      for (const name of NAMES.slice(0, 4)) await addChannel(page, name);
      await page.locator('.sortable-tile', { hasText: 'Cedar' }).locator('.stream-tile__chip').click();
      const a = centre(await tileBox(page, 'Amber'));
      const d = centre(await tileBox(page, 'Delta'));
      await carry(page, await pressHandle(page, 'Amber'), a, d);
      await page.mouse.up();
      await page.locator('.drag-image').waitFor({ state: 'detached', timeout: UI_TIMEOUT });
      await eventually(() => screenOrder(page), 'Delta Birch Cedar Amber', 'the drop swaps');
      const grid = async () => ({ order: await screenOrder(page), active: await activeName(page), layout: (await gridShape(page)).layout });
      const before = await grid();
      assert.deepEqual(before, { order: 'Delta Birch Cedar Amber', active: 'Cedar', layout: '2x2' });

      const reopen = async () => {
        await page.reload();
        await page.getByRole('button', { name: 'Logout' }).waitFor({ timeout: UI_TIMEOUT });
      };
      await reopen();
      await eventually(() => page.locator('.sortable-tile').count(), 4, 'the tiles are back');
      assert.deepEqual(await grid(), before);
      assert.equal(await documentOrder(page), 'Amber Birch Cedar Delta', 'in the order they were added');

      // Another user signs in on the same page origin: an empty grid, and no trace of the first user's channels.
      const other = world.fake.issueTokens({ userId: OTHER_VIEWER.id });
      bridge.store.set('twitch_access_token', other.access_token);
      bridge.store.set('twitch_refresh_token', other.refresh_token);
      await reopen();
      await page.getByRole('button', { name: 'Add a channel' }).waitFor({ timeout: UI_TIMEOUT });
      assert.equal(await page.locator('.sortable-tile').count(), 0);
      assert.deepEqual((await gridShape(page)).slots, [0]);
      await addChannel(page, 'Ivory');

      // And the first user, back again, finds their own grid.
      const first = world.fake.issueTokens({ userId: VIEWER.id });
      bridge.store.set('twitch_access_token', first.access_token);
      bridge.store.set('twitch_refresh_token', first.refresh_token);
      await reopen();
      await eventually(() => page.locator('.sortable-tile').count(), 4, 'the first grid is back');
      assert.deepEqual(await grid(), before);
    } finally {
      await app.close();
    }
  });

  test('a move under 8 px is no drag, and handle or remove clicks never activate a tile', async () => {
    const app = await openGrid();
    try {
      const { page } = app;
      for (const name of NAMES.slice(0, 3)) await addChannel(page, name);
      await page.evaluate(() => {
        window.__dragImages = 0;
        new MutationObserver(() => {
          if (document.querySelector('.drag-image')) window.__dragImages++;
        }).observe(document.body, { childList: true, subtree: true });
      });

      await pressHandle(page, 'Birch', { nudge: { x: 5, y: 4 }, steps: 4 });
      await page.mouse.up();
      await handleOf(page, 'Birch').click();
      assert.equal(await page.evaluate(() => window.__dragImages), 0, 'no drag image appeared');
      assert.equal(await activeName(page), 'Amber');
      assert.equal(await screenOrder(page), 'Amber Birch Cedar');

      await page.locator('.sortable-tile', { hasText: 'Cedar' }).getByTitle('Remove stream').click();
      await eventually(() => page.locator('.sortable-tile').count(), 2);
      assert.equal(await activeName(page), 'Amber');

      // The rest of the header does activate.
      await page.locator('.sortable-tile', { hasText: 'Birch' }).locator('.stream-tile__chip').click();
      assert.equal(await activeName(page), 'Birch');
    } finally {
      await app.close();
    }
  });

  test('a keyboard drag moves with the arrows and drops with Space; Escape puts it back', async () => {
    const app = await openGrid();
    try {
      const { page } = app;
      for (const name of NAMES.slice(0, 4)) await addChannel(page, name);

      await handleOf(page, 'Amber').focus();
      await page.keyboard.press('Space');
      await page.locator('.drag-image').waitFor({ timeout: UI_TIMEOUT });
      await pressUntil(page, 'ArrowDown', 'Cedar Birch Amber Delta', 'Down from Amber targets Cedar');
      await pressUntil(page, 'ArrowRight', 'Delta Birch Cedar Amber', 'Right from Cedar targets Delta');
      await page.keyboard.press('Escape');
      await page.locator('.drag-image').waitFor({ state: 'detached', timeout: UI_TIMEOUT });
      await eventually(() => screenOrder(page), 'Amber Birch Cedar Delta', 'Escape restores the arrangement');

      await handleOf(page, 'Amber').focus();
      await page.keyboard.press('Space');
      await page.locator('.drag-image').waitFor({ timeout: UI_TIMEOUT });
      await pressUntil(page, 'ArrowRight', 'Birch Amber Cedar Delta', 'Right from Amber targets Birch');
      await page.keyboard.press('Space');
      await page.locator('.drag-image').waitFor({ state: 'detached', timeout: UI_TIMEOUT });
      await eventually(() => screenOrder(page), 'Birch Amber Cedar Delta', 'a neighbour drops as it previewed');
      assert.equal(await documentOrder(page), 'Amber Birch Cedar Delta');
      assert.equal(await activeName(page), 'Amber');
      assert.equal(await page.evaluate(() => window.scrollY), 0, 'the arrows did not scroll');
    } finally {
      await app.close();
    }
  });

  test('number keys pick the tile with sound, F lets it fill the grid area and Escape gives it back; not while typing', async () => {
    const app = await openGrid();
    try {
      const { page } = app;
      for (const name of NAMES.slice(0, 3)) await addChannel(page, name);
      await page.locator('.stream-grid').click({ position: { x: 4, y: 4 } });
      // Each player lives in a frame of its own; the fake embed script keeps its records there.
      const withSound = async () =>
        JSON.stringify((await fakePlayerRecords(page)).filter((p) => !p.destroyed && !p.muted).map((p) => p.channel));

      await page.keyboard.press('3');
      await eventually(activeName.bind(null, page), 'Cedar');
      await eventually(withSound, '["cedar"]', 'the third tile alone has sound');

      const gridBox = await page.locator('.stream-grid').boundingBox();
      const cedarBefore = await tileBox(page, 'Cedar');
      await page.keyboard.press('f');
      const filled = await tileBox(page, 'Cedar');
      assert.deepEqual(
        [filled.x - gridBox.x, filled.y - gridBox.y, gridBox.width - filled.width, gridBox.height - filled.height].map(Math.round),
        [16, 16, 32, 32],
        'the tile fills the grid area inside its padding',
      );
      const onTop = await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.closest('.sortable-tile')?.textContent.includes('Cedar'), centre(await tileBox(page, 'Amber')));
      assert.equal(onTop, true, 'the other tiles lie beneath it');
      await page.keyboard.press('Escape');
      assert.deepEqual(await tileBox(page, 'Cedar'), cedarBefore, 'Escape puts it back in its cell');
      await page.keyboard.press('f');
      await page.keyboard.press('f');
      assert.deepEqual(await tileBox(page, 'Cedar'), cedarBefore, 'F again puts it back');

      // Typed into the search box or a chat input, the keys are text.
      await page.getByLabel('Search channels').fill('');
      await page.getByLabel('Search channels').pressSequentially('1f');
      const chat = page.locator('.sortable-tile', { hasText: 'Amber' }).getByRole('textbox', { name: 'Message', exact: true });
      await eventually(() => chat.isEnabled(), true, 'the chat is connected');
      await chat.pressSequentially('2f');
      assert.equal(await chat.inputValue(), '2f');
      assert.equal(await activeName(page), 'Cedar');
      assert.equal(await page.locator('.sortable-tile--filling').count(), 0);
      assert.equal(await page.getByLabel('Search channels').inputValue(), '1f');
    } finally {
      await app.close();
    }
  });

  test('a release over an empty cell swaps with the nearest tile', async () => {
    const app = await openGrid();
    try {
      const { page } = app;
      for (const name of NAMES.slice(0, 3)) await addChannel(page, name);
      const a = centre(await tileBox(page, 'Amber'));
      const slotBox = await page.locator('.empty-slot').boundingBox();
      const start = await pressHandle(page, 'Amber');
      // Inside the free cell near its left edge: Cedar's cell, to the left, is nearer than Birch's above.
      await carry(page, start, a, { x: slotBox.x + 20, y: centre(slotBox).y });
      await page.mouse.up();
      await page.locator('.drag-image').waitFor({ state: 'detached', timeout: UI_TIMEOUT });
      await eventually(() => screenOrder(page), 'Cedar Birch Amber', 'swapped with the nearest tile, not the free cell');
      assert.deepEqual((await gridShape(page)).slots, [3]);
    } finally {
      await app.close();
    }
  });

  test('in the smallest window with nine tiles the emote picker lies whole inside the window, above the other tiles, and Escape or a press outside closes it', async () => {
    const app = await openGrid({ width: 800, height: 600 });
    try {
      const { page } = app;
      for (const name of NAMES) await addChannel(page, name);
      const tile = (name) => page.locator('.sortable-tile', { hasText: name });
      const chatInput = (name) => tile(name).getByRole('textbox', { name: 'Message', exact: true });
      const picker = page.getByRole('dialog', { name: 'Emotes' });

      // Short names stay whole beside their figures.
      await eventually(() => page.locator('.stream-tile__figure--viewers').count(), 9, 'every tile shows its viewers');
      assert.deepEqual(
        await page.$$eval('.stream-tile__name', (names) => names.filter((n) => n.scrollWidth > n.clientWidth).map((n) => n.textContent)),
        [],
        'no name is cut',
      );

      // Corners and the middle of the grid: top left, top right, centre, bottom left.
      // Nine tiles in the smallest window have no room for a chat column: each is opened by its "Chat" button.
      for (const name of ['Amber', 'Cedar', 'Ember', 'Grove']) {
        await tile(name).getByTitle('Show chat').click();
        await eventually(() => chatInput(name).isEnabled(), true, `${name}'s chat is connected`);
        await tile(name).getByTitle('Emotes').click();
        await picker.waitFor({ timeout: UI_TIMEOUT });
        const seen = await picker.evaluate((dialog) => {
          const box = dialog.getBoundingClientRect();
          // What the user sees at the title and the close button is the picker itself, not a tile over it.
          const onTop = (element) => {
            const at = element.getBoundingClientRect();
            return dialog.contains(document.elementFromPoint(at.left + at.width / 2, at.top + at.height / 2));
          };
          return {
            inside: box.left >= 0 && box.top >= 0 && box.right <= innerWidth && box.bottom <= innerHeight,
            title: onTop(dialog.querySelector('h3')),
            close: onTop(dialog.querySelector('[aria-label="Close"]')),
            width: box.width,
          };
        });
        assert.deepEqual({ ...seen, width: seen.width >= 280 }, { inside: true, title: true, close: true, width: true }, `the picker of ${name}`);
        await page.keyboard.press('Escape');
        await picker.waitFor({ state: 'detached', timeout: UI_TIMEOUT });
        assert.equal(await chatInput(name).evaluate((input) => input === document.activeElement), true, 'the focus is back in the chat');
      }

      // A press outside, on the space between tiles.
      await tile('Ember').getByTitle('Emotes').click();
      await picker.waitFor({ timeout: UI_TIMEOUT });
      const grid = await page.locator('.stream-grid').boundingBox();
      await page.mouse.click(grid.x + 4, grid.y + 4);
      await picker.waitFor({ state: 'detached', timeout: UI_TIMEOUT });
      assert.equal(await chatInput('Ember').evaluate((input) => input === document.activeElement), true);
    } finally {
      await app.close();
    }
  });

  test('in the smallest window nine tiles with long names keep the header controls, the remove buttons and the drag image clear', async () => {
    const long = (name) => `${name}WithAVeryLongDisplayName`;
    world.fake.seed({
      users: [{ ...VIEWER, display_name: long('Viewer') }, ...CHANNELS.map((c) => ({ ...c, display_name: long(c.display_name) }))],
      channels: CHANNELS.map((c, i) => ({ broadcaster_id: c.id, is_live: true, viewer_count: 123_456 * (i + 1) })),
      followerTotals: Object.fromEntries(CHANNELS.map((c, i) => [c.id, 1_234_567 * (i + 1)])),
    });
    const app = await openGrid({ width: 800, height: 600 });
    try {
      const { page } = app;
      for (const name of NAMES) await addChannel(page, name);
      await eventually(() => page.locator('.stream-tile__figure--followers').count(), 9, 'every tile shows its followers');

      const boxes = await page.evaluate(() => {
        const box = (selector) => document.querySelector(selector).getBoundingClientRect().toJSON();
        return {
          pageWidth: document.documentElement.scrollWidth,
          left: box('.header-bar__left'),
          strip: box('.stream-strip'),
          right: box('.header-bar__right'),
        };
      });
      assert.equal(boxes.pageWidth, 800, 'nothing sticks out of the window');
      assert.ok(boxes.right.right <= 800 - 16, 'the badge and Logout stay inside the bar');
      assert.ok(boxes.strip.left >= boxes.left.right && boxes.strip.right <= boxes.right.left, 'the strip overlaps no group');
      // The strip scrolls to the picture that is clicked.
      await page.getByRole('button', { name: long('Ivory') }).click();
      assert.equal(await activeName(page), long('Ivory'));

      // What a tile's header shows beside its name must not draw into the remove button: no part of it that the
      // boxes around it leave visible may meet the button's box.
      const overlaps = await page.$$eval('.stream-tile__header', (headers) =>
        headers.flatMap((header) => {
          const button = header.querySelector('[title="Remove stream"]').getBoundingClientRect();
          const visible = (element) => {
            let box = element.getBoundingClientRect();
            for (let outer = element.parentElement; outer; outer = outer.parentElement) {
              if (getComputedStyle(outer).overflowX === 'visible') continue;
              const clip = outer.getBoundingClientRect();
              box = new DOMRect(
                Math.max(box.left, clip.left),
                box.top,
                Math.max(0, Math.min(box.right, clip.right) - Math.max(box.left, clip.left)),
                box.height,
              );
            }
            return box;
          };
          return [...header.querySelector('.stream-tile__header-main').querySelectorAll('*')]
            .map(visible)
            .filter((box) => box.width > 0 && box.left < button.right && box.right > button.left)
            .map(() => header.textContent);
        }),
      );
      assert.deepEqual(overlaps, [], 'the remove button shows nothing of the figures');

      // The names keep the room; uptime, viewers and followers give way, whole, and none is cut in half.
      const headers = await page.$$eval('.stream-tile__header-main', (mains) =>
        mains.map((main) => {
          const room = main.getBoundingClientRect();
          const name = main.querySelector('.stream-tile__name');
          const shown = (element) => {
            const box = element.getBoundingClientRect();
            const group = element.closest('.stream-tile__give-way').getBoundingClientRect();
            return box.top < group.bottom && box.right > group.left && box.left < group.right;
          };
          const figures = [...main.querySelectorAll('.stream-tile__figure, .stream-tile__uptime')].filter(shown);
          return {
            nameWidth: name.getBoundingClientRect().width,
            chipInside: main.querySelector('.stream-tile__chip').getBoundingClientRect().right <= room.right + 0.5,
            cutFigures: figures.filter((f) => f.getBoundingClientRect().right > f.closest('.stream-tile__give-way').getBoundingClientRect().right + 0.5).length,
          };
        }),
      );
      for (const header of headers) {
        assert.ok(header.nameWidth >= 80, `a name keeps ${header.nameWidth} px`);
        assert.deepEqual([header.chipInside, header.cutFigures], [true, 0]);
      }

      // The drag image of a narrow tile holds its long name.
      await pressHandle(page, 'Amber', { nudge: { x: 20, y: 0 }, steps: 4 });
      const image = page.locator('.drag-image');
      await image.waitFor({ timeout: UI_TIMEOUT });
      const fits = await image.evaluate((box) => box.scrollWidth <= box.clientWidth && box.scrollHeight <= box.clientHeight);
      await page.keyboard.press('Escape');
      await page.mouse.up();
      assert.ok(fits, 'the name stays inside the drag image');
    } finally {
      await app.close();
    }
  });
});
