// Moderation, badges, mentions and replies in the real host: what a moderator deletes or clears vanishes from the
// window, also from lines off the page while the panel follows the newest; badges show as images from Twitch's
// badge sets; a message naming the viewer is marked; a reply shows what it answers.
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { addChannelBySearch, findElement as element, signInThroughBridge, useHostJourneyWorld } from '../harness/hostJourney.mjs';
import { VIEWER, until } from '../world/index.mjs';

const AURORA = { id: '2001', login: 'aurora', display_name: 'Aurora' };
const FOX = { id: '3001', login: 'pixelfox', display_name: 'PixelFox', color: '#FF4500' };
const MOTH = { id: '3002', login: 'quietmoth', display_name: 'QuietMoth', color: '#2E8B57' };
const SHOTS = process.env.TESSELLON_TEST_OUTPUT ?? mkdtempSync(join(process.env.TMPDIR ?? '/tmp', 'tessellon-shots-'));
const MODERATION = ['channel.chat.message_delete', 'channel.chat.clear', 'channel.chat.clear_user_messages'];

const world = useHostJourneyWorld({
  fakeSettings: { keepaliveIntervalMs: 1000 },
  seed: {
    users: [VIEWER, AURORA, FOX, MOTH],
    channels: [{ broadcaster_id: AURORA.id, is_live: true, viewer_count: 1200, game_name: 'Celeste' }],
  },
});

const panel = `document.querySelector('.stream-tile .chat-panel')`;
const lines = `[...${panel}.querySelectorAll('.chat-line')].map((l) => l.textContent)`;
const pageText = (text) => `document.body.textContent.includes(${JSON.stringify(text)})`;

test('deleted and cleared messages vanish from the window; badges, a mention and a reply on screen', async () => {
  const session = await world.driver.newSession();
  const { fake } = world;
  const say = (chatter, text, extra = {}) =>
    fake.injectChatMessage({ broadcaster_user_id: AURORA.id, chatter_user_id: chatter.id, text, ...extra }).message_id;
  try {
    fake.seedBadges({ channel: { [AURORA.id]: [{ set_id: 'subscriber', versions: [{ id: '3', title: '3-Month Aurora Sub' }] }] } });
    await signInThroughBridge(session, fake, { userId: VIEWER.id });
    await addChannelBySearch(session, AURORA, 1);
    await until(() => fake.listSubscriptions().length >= 7, 'the channel subscribed', { everyMs: 100 });
    assert.deepEqual(
      fake.listSubscriptions().map((s) => [s.type, s.condition]).sort(),
      [
        ...['channel.chat.message', ...MODERATION, 'channel.chat.notification', 'channel.chat_settings.update'].map((type) => [
          type,
          { broadcaster_user_id: AURORA.id, user_id: VIEWER.id },
        ]),
        ['channel.raid', { from_broadcaster_user_id: AURORA.id, to_broadcaster_user_id: '' }],
      ].sort(),
    );
    await session.waitFor(`${panel}.textContent.includes('Waiting for messages...')`, { what: 'the connected, empty panel' });

    const badges = [
      { set_id: 'moderator', id: '1', info: '' },
      { set_id: 'subscriber', id: '3', info: '3' },
      { set_id: 'no-such-set', id: '1', info: '' },
    ];
    const first = say(FOX, 'my home address is 1 Secret Lane', { badges });
    say(MOTH, 'hello @viewer, welcome back');
    say(FOX, 'nice run', {
      reply: {
        parent_message_id: first, parent_message_body: 'my home address is 1 Secret Lane', parent_user_id: FOX.id,
        parent_user_name: FOX.display_name, parent_user_login: FOX.login,
        thread_message_id: first, thread_user_id: FOX.id, thread_user_name: FOX.display_name, thread_user_login: FOX.login,
      },
    });
    say(MOTH, 'spam spam spam');
    await session.waitFor(`${lines}.length === 4`, { what: 'the four lines' });
    await session.waitFor(
      `[...${panel}.querySelectorAll('img.chat-line__badge')].length === 2 && [...${panel}.querySelectorAll('img.chat-line__badge')].every((i) => i.complete && i.naturalWidth > 0)`,
      { what: 'the two known badges, loaded' },
    );
    const shownBadges = await session.execute(
      `return [...${panel}.querySelectorAll('img.chat-line__badge')].map((i) => [i.title, i.getBoundingClientRect().width, i.getBoundingClientRect().height])`,
    );
    assert.deepEqual(shownBadges, [['Moderator', 18, 18], ['3-Month Aurora Sub', 18, 18]]);
    assert.deepEqual(await session.execute(`return [...${panel}.querySelectorAll('.chat-line')].map((l) => l.classList.contains('chat-line--mention'))`), [false, true, false, false]);
    assert.equal(await session.execute(`return ${panel}.querySelector('.chat-line__reply').textContent`), 'Replying to @PixelFox: my home address is 1 Secret Lane');
    await session.nextFrames();
    const tile = await element(session, '.stream-tile');
    writeFileSync(join(SHOTS, 'chat-badges-mention-reply.png'), Buffer.from(await session.cmd('GET', `/element/${tile}/screenshot`), 'base64'));

    // One message deleted: gone from its line and from the reply that quoted it.
    assert.equal(fake.deleteChatMessage({ broadcaster_user_id: AURORA.id, target_user_id: FOX.id, message_id: first }).delivered, 1);
    await session.waitFor(`!${pageText('Secret Lane')}`, { what: 'the deleted message gone from the window' });
    assert.deepEqual((await session.execute(`return ${lines}`)).slice(0, 1), ['message deleted']);
    // A chatter's messages cleared (a ban or timeout).
    fake.clearChatUserMessages({ broadcaster_user_id: AURORA.id, target_user_id: MOTH.id });
    await session.waitFor(`!${pageText('spam spam')}`, { what: "the chatter's messages gone" });
    assert.deepEqual(await session.execute(`return ${lines}`), [
      'message deleted', 'message deleted', 'Replying to @PixelFox: message deletedPixelFox: nice run', 'message deleted',
    ]);
    await session.nextFrames();
    writeFileSync(join(SHOTS, 'chat-deleted.png'), Buffer.from(await session.cmd('GET', `/element/${tile}/screenshot`), 'base64'));

    // A busy chat: the oldest lines are off the page while the panel follows; one of them is deleted.
    const ids = [];
    for (let i = 0; i < 150; i += 1) ids.push(say(i % 2 ? FOX : MOTH, `busy line ${i} end`));
    await session.waitFor(`${lines}.at(-1) === 'PixelFox: busy line 149 end'`, { what: 'the busy lines' });
    assert.ok((await session.execute(`return ${lines}.length`)) < 100, 'only the newest lines on the page');
    fake.deleteChatMessage({ broadcaster_user_id: AURORA.id, target_user_id: MOTH.id, message_id: ids[10] });
    fake.injectChatMessage({ broadcaster_user_id: AURORA.id, chatter_user_id: FOX.id, text: 'after the delete' });
    await session.waitFor(`${lines}.at(-1) === 'PixelFox: after the delete'`, { what: 'the line after the delete' });
    // Scrolled to the top, every line is on the page, the deleted one as a notice.
    const box = await session.execute(`const r = ${panel}.querySelector('.chat-panel__list').getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height };`);
    await session.cmd('POST', '/actions', {
      actions: [{ type: 'wheel', id: 'wheel', actions: [{ type: 'scroll', origin: 'viewport', x: Math.round(box.x + box.w / 2), y: Math.round(box.y + box.h / 2), deltaX: 0, deltaY: -100000 }] }],
    });
    await session.waitFor(`${pageText('busy line 0 end')}`, { what: 'the oldest lines on the page' });
    assert.equal(await session.execute(`return ${pageText('busy line 10 end')}`), false);
    const shown = await session.execute(`return ${lines}`);
    assert.equal(shown[shown.indexOf('QuietMoth: busy line 8 end') + 2], 'message deleted');

    // The chat cleared: one dim line, nothing else readable.
    assert.equal(fake.clearChat({ broadcaster_user_id: AURORA.id }).delivered, 1);
    await session.waitFor(`${lines}.length === 1`, { what: 'the cleared chat' });
    assert.deepEqual(await session.execute(`return ${lines}`), ['Chat was cleared by a moderator']);
    assert.equal(await session.execute(`return ${pageText('busy line')} || ${pageText('nice run')}`), false);
    assert.equal(await session.execute(`return getComputedStyle(${panel}.querySelector('.chat-line--notice')).fontStyle`), 'italic');
    fake.injectChatMessage({ broadcaster_user_id: AURORA.id, chatter_user_id: FOX.id, text: 'fresh start' });
    await session.waitFor(`${lines}.at(-1) === 'PixelFox: fresh start'`, { what: 'chat going on after the clear' });
    await session.nextFrames();
    writeFileSync(join(SHOTS, 'chat-cleared.png'), Buffer.from(await session.cmd('GET', `/element/${tile}/screenshot`), 'base64'));
  } finally {
    await session.close();
  }
});
