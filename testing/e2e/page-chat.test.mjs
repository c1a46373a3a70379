// Chat in the tiles, in headless Chromium against the fake Twitch service: each channel's messages in its own
// panel, sending, the emote picker, a dropped socket and a server-asked reconnect.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';
import { UI_TIMEOUT, openSignedIn, usePageJourneyWorld } from '../harness/pageJourney.mjs';

const VIEWER = { id: '1001', login: 'viewer', display_name: 'Viewer', color: '#1E90FF' };
const AURORA = { id: '2001', login: 'aurora', display_name: 'Aurora' };
const BOREALIS = { id: '2002', login: 'borealis', display_name: 'Borealis' };
const CHATTER = { id: '3001', login: 'chatter', display_name: 'Chatter', color: '#FF4500' };
const KAPPA = { id: '25', name: 'Kappa' };

// Keepalives every second keep the page's silence watch fed; the default quiet time is near its limit.
const world = usePageJourneyWorld({ keepaliveIntervalMs: 1000 });

beforeEach(() => {
  world.fake.reset();
  world.fake.seed({
    users: [VIEWER, AURORA, BOREALIS, CHATTER],
    channels: [AURORA, BOREALIS].map((c, i) => ({ broadcaster_id: c.id, is_live: true, viewer_count: 100 + i })),
    emotes: { global: [KAPPA] },
  });
});

/** A signed-in page with the two channels in the grid, both subscribed. */
async function openWithTwoTiles() {
  const app = await openSignedIn(world, { userId: VIEWER.id });
  const { page } = app;
  for (const channel of [AURORA, BOREALIS]) {
    await page.getByRole('textbox', { name: 'Search channels' }).fill(channel.login);
    await page.getByRole('button', { name: new RegExp(`^${channel.display_name}\\b`) }).click({ timeout: UI_TIMEOUT });
  }
  await waitUntil(() => world.fake.listSubscriptions().length === 2, 'both channels subscribed');
  for (const channel of [AURORA, BOREALIS]) await chat(page, channel).getByText('Waiting for messages...').waitFor({ timeout: UI_TIMEOUT });
  return app;
}

/** The chat panel of a channel's tile. */
const chat = (page, channel) =>
  page.locator('.stream-tile', { has: page.getByText(channel.display_name, { exact: true }) }).locator('.chat-panel');
const lineTexts = (panel) => panel.locator('.chat-line').allTextContents();

async function waitUntil(check, what, timeoutMs = UI_TIMEOUT) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (await check()) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const say = (channel, text, extra = {}) =>
  world.fake.injectChatMessage({ broadcaster_user_id: channel.id, chatter_user_id: CHATTER.id, text, ...extra });

describe('chat panels', () => {
  test('each channel\'s messages arrive in its own panel, with emotes as images and markup as text', async () => {
    const app = await openWithTwoTiles();
    try {
      say(AURORA, 'hello aurora Kappa');
      say(BOREALIS, '<b>not bold</b>');
      say(AURORA, 'second');
      const aurora = chat(app.page, AURORA);
      const borealis = chat(app.page, BOREALIS);
      await waitUntil(async () => (await lineTexts(aurora)).length === 2 && (await lineTexts(borealis)).length === 1, 'the lines');

      assert.deepEqual(await lineTexts(aurora), ['Chatter: hello aurora ', 'Chatter: second']);
      assert.deepEqual(await lineTexts(borealis), ['Chatter: <b>not bold</b>']);
      assert.equal(await borealis.locator('b').count(), 0);
      const image = aurora.getByRole('img', { name: 'Kappa' });
      assert.match(await image.getAttribute('src'), /\/emoticons\/v2\/25\/default\/dark\/1\.0$/);
      assert.match(await image.getAttribute('srcset'), /\/25\/default\/dark\/2\.0 2x$/);
      assert.ok(await image.evaluate((img) => img.complete && img.naturalWidth > 0), 'the emote image loaded');
      const nameColour = await aurora.locator('.chat-line__name').first().evaluate((el) => getComputedStyle(el).color);
      assert.equal(nameColour, 'rgb(255, 69, 0)');
    } finally {
      await app.context.close();
    }
  });

  test('a sent message shows when it comes back over the socket; the picker inserts an emote', async () => {
    const app = await openWithTwoTiles();
    try {
      const aurora = chat(app.page, AURORA);
      const input = aurora.getByRole('textbox', { name: 'Message' });
      await input.fill('  hi there ');
      await input.press('Enter');
      const post = await world.fake.waitForRequest({ method: 'POST', path: '/helix/chat/messages' });
      assert.deepEqual(post.body, { broadcaster_id: AURORA.id, sender_id: VIEWER.id, message: 'hi there' });
      await aurora.getByText('hi there').waitFor({ timeout: UI_TIMEOUT });
      assert.deepEqual(await lineTexts(aurora), ['Viewer: hi there']);
      assert.equal(await input.inputValue(), '');
      assert.deepEqual(await lineTexts(chat(app.page, BOREALIS)), []);

      await input.fill('look');
      await aurora.getByTitle('Emotes').click();
      const picker = aurora.getByRole('dialog', { name: 'Emotes' });
      await picker.getByRole('button', { name: 'Kappa' }).click({ timeout: UI_TIMEOUT });
      assert.equal(await input.inputValue(), 'look Kappa ');
      assert.ok(await input.evaluate((el) => el === document.activeElement), 'the input has the focus');
      assert.ok(await picker.isVisible(), 'the picker stays open');

      await aurora.getByTitle('Send').click();
      await aurora.getByRole('log').getByRole('img', { name: 'Kappa' }).waitFor({ timeout: UI_TIMEOUT });
      // The message may come back over the socket before Twitch's answer to the post: the picker closes then.
      await picker.waitFor({ state: 'detached', timeout: UI_TIMEOUT });
      assert.deepEqual(await lineTexts(aurora), ['Viewer: hi there', 'Viewer: look ']);

      // A refused send shows in its own panel only.
      world.fake.setChatSendReply({ status: 403, message: 'You are banned from this channel' });
      await input.fill('again');
      await input.press('Enter');
      await aurora.getByText('You are banned from this channel').waitFor({ timeout: UI_TIMEOUT });
      assert.equal(await chat(app.page, BOREALIS).getByRole('alert').count(), 0);
      assert.equal(await input.inputValue(), '');
    } finally {
      await app.context.close();
    }
  });

  test('after the fake drops the socket, the panels show the error, reconnect and chat resumes', async () => {
    const app = await openWithTwoTiles();
    try {
      const aurora = chat(app.page, AURORA);
      const input = aurora.getByRole('textbox', { name: 'Message' });
      say(AURORA, 'before');
      await aurora.getByText('before').waitFor({ timeout: UI_TIMEOUT });
      const [socket] = world.fake.listSockets();

      world.fake.dropSocket({ sessionId: socket.sessionId });
      await waitUntil(() => input.isDisabled(), 'the input disabled while disconnected');
      await waitUntil(
        () => world.fake.listSubscriptions().length === 2 && world.fake.listSockets()[0]?.sessionId !== socket.sessionId,
        'both channels subscribed on a new session',
      );
      await waitUntil(async () => !(await input.isDisabled()), 'the input enabled again');
      await waitUntil(async () => (await aurora.getByRole('alert').count()) === 0, 'the error strip cleared');

      say(AURORA, 'after');
      say(BOREALIS, 'borealis after');
      await aurora.getByText('after', { exact: true }).waitFor({ timeout: UI_TIMEOUT });
      await chat(app.page, BOREALIS).getByText('borealis after').waitFor({ timeout: UI_TIMEOUT });
      assert.deepEqual(await lineTexts(aurora), ['Chatter: before', 'Chatter: after']);
    } finally {
      await app.context.close();
    }
  });

  test('scrolled up in a full list, the line being read stays in place while the oldest leave', async () => {
    const app = await openWithTwoTiles();
    try {
      const aurora = chat(app.page, AURORA);
      for (let i = 0; i < 520; i++) say(AURORA, `line ${i}`);
      await aurora.getByText('line 519', { exact: true }).waitFor({ timeout: UI_TIMEOUT });
      const list = aurora.getByRole('log');
      await list.hover();
      await app.page.mouse.wheel(0, -1500);
      await aurora.getByRole('button', { name: 'Scroll to bottom' }).waitFor({ timeout: UI_TIMEOUT });
      // The first line in view, and where it stands.
      const reading = () =>
        list.evaluate((box) => {
          const top = box.getBoundingClientRect().top;
          const line = [...box.querySelectorAll('.chat-line')].find((l) => l.getBoundingClientRect().bottom > top);
          return { text: line.textContent, top: Math.round(line.getBoundingClientRect().top - top) };
        });
      await new Promise((resolve) => setTimeout(resolve, 300));
      const before = await reading();

      for (let i = 520; i < 560; i++) say(AURORA, `line ${i}`);
      await waitUntil(async () => (await lineTexts(aurora)).at(-1) === 'Chatter: line 559', 'the new lines');
      assert.equal((await lineTexts(aurora)).length, 500);
      assert.deepEqual(await reading(), before);
    } finally {
      await app.context.close();
    }
  });

  test('keeps following when the engine reports clamping the offset only after the next glide has begun', async () => {
    // Under load an engine may report a scroll late: the offset it clamped when the oldest block left the page
    // reaches the panel only once more lines have come and the panel has begun to glide towards them.
    const app = await openWithTwoTiles();
    try {
      const aurora = chat(app.page, AURORA);
      const list = aurora.getByRole('log');
      let sent = 0;
      const batch = async (count) => {
        for (let end = sent + count; sent < end; sent++) say(AURORA, `line ${sent}`);
        await aurora.getByText(`line ${sent - 1}`, { exact: true }).waitFor({ timeout: UI_TIMEOUT });
      };
      const atEnd = () => list.evaluate((box) => box.scrollHeight - box.scrollTop - box.clientHeight < 1);
      await batch(70);
      // At the end, with the scroll there reported, before any report is held back.
      await waitUntil(atEnd, 'the view at the newest line');
      await app.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      await list.evaluate((box) => {
        const state = { clamped: false, released: false, top: box.scrollTop };
        const hold = (event) => {
          if (event.target !== box || event.replayed) return;
          event.stopImmediatePropagation();
        };
        window.addEventListener('scroll', hold, true);
        box.scrollTo = function (options) {
          const clampedNow = this.scrollTop < state.top - 1;
          Element.prototype.scrollTo.call(this, options);
          // A glide that starts far enough from the end for the late report to read as leaving the bottom.
          const far = this.scrollHeight - this.scrollTop - this.clientHeight >= 50;
          if (state.clamped && options.behavior === 'smooth' && far && !state.released) {
            state.released = true;
            window.removeEventListener('scroll', hold, true);
            // After the panel's update, before any frame can take the glide a step.
            queueMicrotask(() => {
              const late = new Event('scroll');
              late.replayed = true;
              this.dispatchEvent(late);
            });
          }
          if (clampedNow) state.clamped = true;
          state.top = this.scrollTop;
        };
        window.__lateScroll = state;
      });
      // Batches far enough apart that each is followed by a glide, until a block has left and a glide after it
      // has been reported late.
      for (let i = 0; i < 12 && !(await app.page.evaluate(() => window.__lateScroll.released)); i++) {
        await new Promise((resolve) => setTimeout(resolve, 300));
        await batch(6);
      }
      assert.ok(await app.page.evaluate(() => window.__lateScroll.released), 'a late report during a glide');
      await batch(6);

      assert.equal(await aurora.getByRole('button', { name: 'Scroll to bottom' }).count(), 0);
      assert.ok((await lineTexts(aurora)).length < 100, 'only the newest lines on the page');
      await waitUntil(atEnd, 'the view at the newest line');
    } finally {
      await app.context.close();
    }
  });

  test('a session_reconnect loses no message and shows none twice', async () => {
    const app = await openWithTwoTiles();
    try {
      const aurora = chat(app.page, AURORA);
      const [socket] = world.fake.listSockets();
      // Messages keep coming before, during and after the move to the new socket.
      const sent = [];
      const talk = setInterval(() => {
        sent.push(`m${sent.length}`);
        say(AURORA, sent.at(-1));
      }, 10);
      try {
        await new Promise((resolve) => setTimeout(resolve, 300));
        world.fake.reconnectSocket({ sessionId: socket.sessionId });
        await world.fake.waitForSocketClose({ socketId: socket.socketId, timeoutMs: UI_TIMEOUT });
        await new Promise((resolve) => setTimeout(resolve, 300));
      } finally {
        clearInterval(talk);
      }
      const expected = sent.map((text) => `Chatter: ${text}`);
      await aurora.getByText(sent.at(-1), { exact: true }).waitFor({ timeout: UI_TIMEOUT });
      // While following the newest line only the last lines are on the page; scrolled up, every kept one is.
      await aurora.getByRole('log').hover();
      await app.page.mouse.wheel(0, -100_000);
      await aurora.getByRole('button', { name: 'Scroll to bottom' }).waitFor({ timeout: UI_TIMEOUT });
      await waitUntil(async () => (await lineTexts(aurora)).length >= expected.length, 'every message');
      assert.deepEqual(await lineTexts(aurora), expected);
      assert.equal(await aurora.getByRole('alert').count(), 0);
      const [now] = world.fake.listSockets();
      assert.equal(now.sessionId, socket.sessionId);
      assert.notEqual(now.socketId, socket.socketId);
    } finally {
      await app.context.close();
    }
  });
});
