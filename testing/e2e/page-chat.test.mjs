// Chat in the tiles, in headless Chromium against the fake Twitch service: each channel's messages in its own
// panel, sending, the emote picker, a dropped socket and a server-asked reconnect.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';
import { DEFAULT_GLOBAL_EMOTES } from '../fake-twitch/emote-services.mjs';
import { encodeCursor } from '../fake-twitch/pagination.mjs';
import { UI_TIMEOUT, openSignedIn, usePageJourneyWorld } from '../harness/pageJourney.mjs';
import { VIEWER } from '../world/index.mjs';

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

async function addTile(page, channel) {
  await page.getByRole('textbox', { name: 'Search channels' }).fill(channel.login);
  await page.getByRole('button', { name: new RegExp(`^${channel.display_name}\\b`) }).click({ timeout: UI_TIMEOUT });
}

const removeTile = (page, channel) =>
  page.locator('.sortable-tile', { hasText: channel.display_name }).getByTitle('Remove stream').click();

/** A signed-in page with the two channels in the grid, both subscribed. */
async function openWithTwoTiles() {
  const app = await openSignedIn(world, { userId: VIEWER.id });
  const { page } = app;
  for (const channel of [AURORA, BOREALIS]) await addTile(page, channel);
  await waitUntil(() => world.fake.listSubscriptions().length === 2 * CHANNEL_SUBSCRIPTIONS, 'both channels subscribed');
  for (const channel of [AURORA, BOREALIS]) await chat(page, channel).getByText('Waiting for messages...').waitFor({ timeout: UI_TIMEOUT });
  return app;
}

/** The sequence number of the newest request so far, for reading only what comes after it. */
const lastSeq = () => world.fake.requests().at(-1)?.seq ?? 0;
const SUBSCRIPTIONS = '/helix/eventsub/subscriptions';
// Each channel's messages, its moderators' deletions and clears, its chat notices, its chat modes and its raids.
const CHANNEL_SUBSCRIPTIONS = 7;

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

/** Resolves once the list box's offset has held still for five animation frames: a scroll under way has ended. */
const scrollSettled = (list) =>
  list.evaluate(
    (box) =>
      new Promise((resolve) => {
        let last = Number.NaN;
        let still = 0;
        const frame = () => {
          still = box.scrollTop === last ? still + 1 : 0;
          last = box.scrollTop;
          if (still >= 5) resolve();
          else requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
      }),
  );

/** The panel's own rule: new lines sooner than this after the previous ones are shown without a glide. */
const GLIDE_GAP_MS = 250;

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
      // The picker is a layer of the document's own, drawn over the tile rather than inside it.
      const picker = app.page.getByRole('dialog', { name: 'Emotes' });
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

      // A message over Twitch's 500 characters is not sent: the counter says by how much.
      const before = lastSeq();
      await input.fill('x'.repeat(501));
      await aurora.getByText('501/500', { exact: true }).waitFor({ timeout: UI_TIMEOUT });
      assert.equal(await aurora.getByTitle('Send').isDisabled(), true);
      await input.press('Enter');
      assert.equal(await input.inputValue(), 'x'.repeat(501));
      assert.equal(world.fake.requests({ method: 'POST', path: '/helix/chat/messages' }, { after: before }).length, 0);
    } finally {
      await app.context.close();
    }
  });

  test('after the fake drops the socket, the panels reconnect, say what they missed and chat resumes', async () => {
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
        () => world.fake.listSubscriptions().length === 2 * CHANNEL_SUBSCRIPTIONS && world.fake.listSockets()[0]?.sessionId !== socket.sessionId,
        'both channels subscribed on a new session',
      );
      await waitUntil(async () => !(await input.isDisabled()), 'the input enabled again');
      await waitUntil(async () => (await aurora.getByRole('alert').count()) === 0, 'the error strip cleared');

      say(AURORA, 'after');
      say(BOREALIS, 'borealis after');
      await aurora.getByText('after', { exact: true }).waitFor({ timeout: UI_TIMEOUT });
      await chat(app.page, BOREALIS).getByText('borealis after').waitFor({ timeout: UI_TIMEOUT });
      // Twitch does not replay what was said while the socket was down: the panel says so where the gap is.
      assert.deepEqual(await lineTexts(aurora), ['Chatter: before', 'Reconnected; messages sent meanwhile are not shown', 'Chatter: after']);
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
      await scrollSettled(list);
      const before = await reading();

      for (let i = 520; i < 560; i++) say(AURORA, `line ${i}`);
      await waitUntil(async () => (await lineTexts(aurora)).at(-1) === 'Chatter: line 559', 'the new lines');
      assert.equal((await lineTexts(aurora)).length, 500);
      assert.deepEqual(await reading(), before);
    } finally {
      await app.context.close();
    }
  });

  test('a busy list stays at its newest line with no scrolling of its own; a calm one glides to a new line', async () => {
    const app = await openWithTwoTiles();
    try {
      const aurora = chat(app.page, AURORA);
      const list = aurora.getByRole('log');
      // Every scroll the panel asks of its list box, and when each update of its lines came.
      await list.evaluate((box) => {
        window.__scrolls = [];
        window.__updates = [];
        new MutationObserver(() => window.__updates.push(performance.now())).observe(box, { childList: true, subtree: true });
        box.scrollTo = function (options) {
          window.__scrolls.push(options.behavior);
          Element.prototype.scrollTo.call(this, options);
        };
        const offset = Object.getOwnPropertyDescriptor(Element.prototype, 'scrollTop');
        Object.defineProperty(box, 'scrollTop', {
          get: () => offset.get.call(box),
          set: (top) => {
            window.__scrolls.push('set');
            offset.set.call(box, top);
          },
        });
      });
      const scrolls = () => app.page.evaluate(() => window.__scrolls.splice(0));
      const updateTimes = () => app.page.evaluate(() => window.__updates);
      // The newest line in view at the list's lower edge, the offset at the end.
      const atEnd = () =>
        list.evaluate((box) => {
          const last = [...box.querySelectorAll('.chat-line')].at(-1);
          return Math.abs(box.scrollTop) < 1 && Math.abs(last.getBoundingClientRect().bottom - box.getBoundingClientRect().bottom) < 1;
        });

      world.fake.startChatFlood({ broadcasterIds: [AURORA.id], perSecond: 100, durationMs: 2000 });
      await waitUntil(() => !world.fake.chatFloodStatus().running, 'the end of the flood');
      say(AURORA, 'the last one');
      await aurora.getByText('the last one', { exact: true }).waitFor({ timeout: UI_TIMEOUT });
      await waitUntil(atEnd, 'the view at the newest line');
      // Only an update that came a glide gap after the one before may glide (two scrolls, and one more to land if
      // the next comes during the glide); updates in quick succession ask for none. Counted against this run's own
      // pace (a slow machine updates less often), with a little slack in the page's favour for the clock readings.
      const [asked, times] = [await scrolls(), await updateTimes()];
      const calm = times.filter((t, i) => i === 0 || t - times[i - 1] >= GLIDE_GAP_MS - 50).length;
      const busy = times.length - calm;
      assert.ok(busy > calm, `the flood kept the list busy: ${busy} updates in quick succession, ${calm} after a pause`);
      assert.ok(asked.length <= 3 * calm, `${asked.length} scrolls for ${calm} updates after a pause and ${busy} in quick succession`);
      assert.equal(await aurora.getByRole('button', { name: 'Scroll to bottom' }).count(), 0);
      assert.ok((await lineTexts(aurora)).length < 100, 'only the newest lines on the page');

      // Calm: the list's last update lies more than a glide gap back.
      await app.page.waitForFunction((gap) => performance.now() - window.__updates.at(-1) > gap, GLIDE_GAP_MS + 50, { timeout: UI_TIMEOUT });
      await scrolls();
      say(AURORA, 'a calm one');
      await aurora.getByText('a calm one', { exact: true }).waitFor({ timeout: UI_TIMEOUT });
      await waitUntil(atEnd, 'the view at the calm line');
      assert.deepEqual(await scrolls(), ['set', 'smooth']);
      assert.equal(await aurora.getByRole('button', { name: 'Scroll to bottom' }).count(), 0);
    } finally {
      await app.context.close();
    }
  });

  test('a session_reconnect to a new session id loses no message, shows none twice and subscribes nothing again; closing the panels deletes every subscription', async () => {
    const app = await openWithTwoTiles();
    try {
      const aurora = chat(app.page, AURORA);
      const [socket] = world.fake.listSockets();
      // Messages keep coming before, during and after the move to the new socket.
      const sent = [];
      let reconnectedAfter;
      const talk = setInterval(() => {
        sent.push(`m${sent.length}`);
        say(AURORA, sent.at(-1));
      }, 10);
      // The number of the newest message the panel shows.
      const newestShown = async () => Number((await lineTexts(aurora)).at(-1)?.match(/ m(\d+)$/)?.[1] ?? -1);
      try {
        await waitUntil(async () => (await newestShown()) >= 3, 'messages over the first socket');
        reconnectedAfter = lastSeq();
        world.fake.reconnectSocket({ sessionId: socket.sessionId });
        await world.fake.waitForSocketClose({ socketId: socket.socketId, timeoutMs: UI_TIMEOUT });
        const sentAtClose = sent.length;
        await waitUntil(async () => (await newestShown()) >= sentAtClose + 3, 'messages over the new socket');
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
      // Twitch moves the subscriptions to a session of a new id on the new socket, and the page asks for none again.
      const [now] = world.fake.listSockets();
      assert.notEqual(now.sessionId, socket.sessionId);
      assert.notEqual(now.socketId, socket.socketId);
      // A raid subscription names its channel as the raiding side.
      const channelIn = ({ condition }) => condition.broadcaster_user_id ?? condition.from_broadcaster_user_id;
      const channelOf = (id) => channelIn(now.subscriptions.find((sub) => sub.id === id));
      const idsOf = (channel) => now.subscriptions.filter((sub) => channelIn(sub) === channel.id).map((sub) => sub.id).sort();
      assert.deepEqual([idsOf(AURORA).length, idsOf(BOREALIS).length], [CHANNEL_SUBSCRIPTIONS, CHANNEL_SUBSCRIPTIONS]);
      assert.deepEqual(world.fake.requests({ method: 'POST', path: SUBSCRIPTIONS }, { after: reconnectedAfter }), []);

      // Closing the panels deletes each subscription by the id it was made with, across the handover.
      const deletions = () => world.fake.requests({ method: 'DELETE', path: SUBSCRIPTIONS });
      await removeTile(app.page, AURORA);
      await waitUntil(() => deletions().length === CHANNEL_SUBSCRIPTIONS && deletions().every((r) => r.status !== undefined), "the first channel's deletions answered");
      assert.deepEqual(deletions().map((r) => r.query.id).sort(), idsOf(AURORA));
      assert.deepEqual(deletions().map((r) => r.status), Array(CHANNEL_SUBSCRIPTIONS).fill(204));
      await removeTile(app.page, BOREALIS);
      // The last panel also lets the socket go, which ends what is left on Twitch's side by itself.
      assert.equal((await world.fake.waitForSocketClose({ socketId: now.socketId, timeoutMs: UI_TIMEOUT })).by, 'client');
      await waitUntil(() => deletions().length === 2 * CHANNEL_SUBSCRIPTIONS, "the second channel's deletions");
      assert.deepEqual(deletions().slice(CHANNEL_SUBSCRIPTIONS).map((r) => channelOf(r.query.id)), Array(CHANNEL_SUBSCRIPTIONS).fill(BOREALIS.id));
      assert.deepEqual(world.fake.listSubscriptions(), []);
    } finally {
      await app.context.close();
    }
  });
  test('a subscription Twitch already has (409) is looked up by its type, carries chat, and is deleted when its panel closes', async () => {
    const app = await openSignedIn(world, { userId: VIEWER.id });
    const { page } = app;
    try {
      await addTile(page, AURORA);
      await waitUntil(() => world.fake.listSubscriptions().length === CHANNEL_SUBSCRIPTIONS, 'the first channel subscribed');
      const [socket] = world.fake.listSockets();
      // Made on the page's session before the page asks for it, as by another client of the same user.
      const made = await fetch(world.fake.url + SUBSCRIPTIONS, {
        method: 'POST',
        headers: { Authorization: `Bearer ${app.token}`, 'Client-Id': world.fake.clientId, 'Content-Type': 'application/json' },
        body: JSON.stringify({
          type: 'channel.chat.message',
          version: '1',
          condition: { broadcaster_user_id: BOREALIS.id, user_id: VIEWER.id },
          transport: { method: 'websocket', session_id: socket.sessionId },
        }),
      });
      const existing = (await made.json()).data[0].id;
      const after = lastSeq();

      await addTile(page, BOREALIS);
      const lookup = await world.fake.waitForRequest({ method: 'GET', path: SUBSCRIPTIONS }, { after, timeoutMs: UI_TIMEOUT });
      await waitUntil(() => lookup.status !== undefined, 'the lookup answered');
      assert.deepEqual([lookup.query, lookup.status], [{ type: 'channel.chat.message' }, 200]);
      // Only its messages were there already; its other subscriptions are made anew.
      const creations = () => world.fake.requests({ method: 'POST', path: SUBSCRIPTIONS }, { after });
      await waitUntil(() => creations().length === CHANNEL_SUBSCRIPTIONS && creations().every((r) => r.status !== undefined), 'the creations answered');
      assert.deepEqual(creations().map((r) => r.status).sort(), [...Array(CHANNEL_SUBSCRIPTIONS - 1).fill(202), 409]);
      const borealis = chat(page, BOREALIS);
      say(BOREALIS, 'already subscribed');
      await borealis.getByText('already subscribed').waitFor({ timeout: UI_TIMEOUT });
      assert.equal(await borealis.getByRole('alert').count(), 0);

      await removeTile(page, BOREALIS);
      const deletions = () => world.fake.requests({ method: 'DELETE', path: SUBSCRIPTIONS }, { after });
      await waitUntil(() => deletions().length === CHANNEL_SUBSCRIPTIONS && deletions().every((r) => r.status !== undefined), 'the deletions answered');
      assert.ok(deletions().some((r) => r.query.id === existing), 'the looked-up subscription is deleted');
      assert.deepEqual(deletions().map((r) => r.status), Array(CHANNEL_SUBSCRIPTIONS).fill(204));
      const channelIn = ({ condition }) => condition.broadcaster_user_id ?? condition.from_broadcaster_user_id;
      assert.deepEqual(world.fake.listSubscriptions().map(channelIn), Array(CHANNEL_SUBSCRIPTIONS).fill(AURORA.id));
      assert.ok(world.fake.listSockets()[0].open, 'the other panel keeps the socket');
    } finally {
      await app.context.close();
    }
  });

  test('the emote catalogue of 30 small pages with repeats loads from sign-in, fills the picker as it comes and holds each emote once in its category', async () => {
    // Every documented type with the category it belongs in; a global emote listed again among the user's.
    const categoryOf = {
      subscriptions: 'Subscriptions', follower: 'Follower', hypetrain: 'Hype Train', bitstier: 'Bits',
      globals: 'Twitch', smilies: 'Twitch', prime: 'Twitch', turbo: 'Twitch', twofactor: 'Twitch', limitedtime: 'Twitch', owl2019: 'Twitch',
      none: 'Other', channelpoints: 'Other', rewards: 'Other',
    };
    const types = Object.keys(categoryOf);
    // Each tenth is the user's own, which Twitch repeats on later pages; one is animated.
    const own = Array.from({ length: 119 }, (_, i) => ({
      id: `u${i}`,
      name: `Emote${i}`,
      emote_type: types[i % types.length],
      owner_id: i % 10 === 0 ? VIEWER.id : '2999',
      format: i === 7 ? ['static', 'animated'] : ['static'],
    }));
    own.splice(60, 0, { ...KAPPA, emote_type: 'globals' });
    const auroraFollower = [{ id: 'af1', name: 'AuroraWave', emote_type: 'follower' }, { id: 'af2', name: 'AuroraHeart', emote_type: 'follower' }];
    world.fake.seed({ emotes: { user: { [VIEWER.id]: own }, channel: { [AURORA.id]: auroraFollower } } });
    const expected = [['Global', [KAPPA.name]]];
    for (const name of ['Subscriptions', 'Follower', 'Hype Train', 'Bits', 'Twitch', 'Other']) {
      const emotes = own.filter((e) => e !== own[60] && categoryOf[e.emote_type] === name).map((e) => e.name);
      if (name === 'Follower') emotes.push(...auroraFollower.map((e) => e.name));
      expected.push([name, emotes]);
    }
    // After Twitch's, the emote services' global sets (their overlays are not offered on their own).
    for (const [service, name] of [['seventv', '7TV'], ['bttv', 'BetterTTV'], ['ffz', 'FrankerFaceZ']]) {
      expected.push([name, DEFAULT_GLOBAL_EMOTES[service].filter((e) => !e.zeroWidth).map((e) => e.code)]);
    }
    // Page 30 (the cursor names the page from 0) waits until the test has seen the picker.
    const lastPage = encodeCursor(29);
    const hold = world.fake.injectFault({ path: '/helix/chat/emotes/user', query: { after: lastPage }, hold: true, sticky: true });
    const userPages = (broadcaster) =>
      world.fake.requests((r) => r.method === 'GET' && r.path === '/helix/chat/emotes/user' && r.query.broadcaster_id === broadcaster);

    const app = await openSignedIn(world, { userId: VIEWER.id });
    const { page } = app;
    try {
      // The catalogue comes in the background: every page is asked for (the last one held) before a picker opens.
      await waitUntil(() => userPages(undefined).length === 30, 'the catalogue walked to its last page');
      await addTile(page, AURORA);
      const panel = chat(page, AURORA);
      await panel.getByTitle('Emotes').click();
      // The picker lies over the page, outside the tile.
      const picker = page.getByRole('dialog', { name: 'Emotes' });
      await waitUntil(() => userPages(AURORA.id).length === 30, 'the channel list walked to its last page');
      const shown = () =>
        picker.locator('section').evaluateAll((sections) =>
          sections.map((s) => [s.getAttribute('aria-label'), [...s.querySelectorAll('button')].map((b) => b.title)]));

      // The first categories are there while the last pages of both lists are still on their way.
      await picker.getByRole('button', { name: 'Emote112', exact: true }).waitFor({ timeout: UI_TIMEOUT });
      const partial = await shown();
      assert.deepEqual(partial.slice(0, 2).map(([name]) => name), ['Global', 'Subscriptions']);
      assert.equal(await picker.getByRole('status', { name: 'Loading emotes' }).count(), 0);
      assert.equal(partial.flatMap(([, names]) => names).includes('Emote118'), false);
      assert.equal([...userPages(undefined), ...userPages(AURORA.id)].filter((r) => r.status === undefined).length, 2);

      world.fake.releaseFault(hold);
      await picker.getByRole('button', { name: 'AuroraHeart', exact: true }).waitFor({ timeout: UI_TIMEOUT });
      await picker.getByRole('button', { name: 'Emote118', exact: true }).waitFor({ timeout: UI_TIMEOUT });
      assert.deepEqual(await shown(), expected);
      assert.deepEqual([userPages(undefined).length, userPages(AURORA.id).length], [30, 31]);

      // Images from the reply's template: dark, static unless the emote is animated.
      const src = (name) => picker.getByRole('img', { name, exact: true }).getAttribute('src');
      assert.match(await src('Emote7'), /\/emoticons\/v2\/u7\/animated\/dark\/1\.0$/);
      assert.match(await src('Emote8'), /\/emoticons\/v2\/u8\/static\/dark\/1\.0$/);
      const first = picker.getByRole('img', { name: 'Emote0', exact: true });
      await waitUntil(() => first.evaluate((img) => img.complete && img.naturalWidth > 0), 'the first image loaded');
    } finally {
      await app.context.close();
    }
  });
});
