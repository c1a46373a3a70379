// The whole of a channel's chat in the real host: a panel opens onto the channel's recent messages (dimmed, what a
// moderator removed left out, a malformed line skipped) above the live mark; then a raid, a gifted sub, an
// announcement, a highlighted message and a /me arrive as their own kinds of line; slow mode turns on, shows as a
// chip and counts the send button down after a sent message; a reply started by keyboard is sent with its parent's id.
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { addChannelBySearch, findElement, signInThroughBridge, useHostJourneyWorld } from '../harness/hostJourney.mjs';
import { VIEWER, until } from '../world/index.mjs';

const AURORA = { id: '2001', login: 'aurora', display_name: 'Aurora' };
const FOX = { id: '3001', login: 'pixelfox', display_name: 'PixelFox', color: '#FF4500' };
const RAIDER = { id: '3002', login: 'bigraider', display_name: 'BigRaider' };
const KAPPA = { id: '25', name: 'Kappa', emote_type: 'globals' };
const SHOTS = process.env.TESSELLON_TEST_OUTPUT ?? mkdtempSync(join(process.env.TMPDIR ?? '/tmp', 'tessellon-shots-'));

const world = useHostJourneyWorld({
  seed: {
    users: [VIEWER, AURORA, FOX, RAIDER],
    channels: [{ broadcaster_id: AURORA.id, is_live: true, viewer_count: 1200, game_name: 'Celeste' }],
    emotes: { global: [KAPPA] },
  },
});

const panel = `document.querySelector('.stream-tile .chat-panel')`;
/** Each line of the panel: its text, and its kind classes. */
const lines = `[...${panel}.querySelectorAll('.chat-line')].map((l) => [l.textContent, [...l.classList].filter((c) => c !== 'chat-line').join(' ')])`;
const lastLine = `[...${panel}.querySelectorAll('.chat-line')].at(-1)`;
const sendButton = `${panel}.querySelector('.chat-send__send')`;

test('recent messages, notices and message kinds, slow mode and a reply, in one panel', async () => {
  const session = await world.driver.newSession();
  const { fake } = world;
  try {
    fake.setRecentMessages({
      broadcaster_user_id: AURORA.id,
      lines: [
        { chatter_user_id: FOX.id, text: 'good morning Kappa', message_id: 'r1', ago_seconds: 120 },
        { chatter_user_id: RAIDER.id, text: 'something removed', message_id: 'r2', ago_seconds: 90 },
        { clear_message_id: 'r2' },
        { chatter_user_id: FOX.id, text: 'still here', message_id: 'r3', ago_seconds: 60, tags: { 'some-new-tag': 'what\\sever' } },
        'this is no chat line at all',
      ],
    });
    await signInThroughBridge(session, fake, { userId: VIEWER.id });
    await addChannelBySearch(session, AURORA, 1);

    // The panel opens onto what was said before: dimmed, with times, the removed one and the malformed line left out.
    await session.waitFor(`${lines}.some(([text]) => text === '— live —')`, { what: 'the live mark' });
    const opened = await session.execute(`return ${lines}`);
    assert.deepEqual(opened.map(([text, kinds]) => [text.replace(/^\d\d:\d\d/, 'hh:mm'), kinds]), [
      ['hh:mmPixelFox: good morning ', 'chat-line--recent'],
      ['hh:mmPixelFox: still here', 'chat-line--recent'],
      ['— live —', 'chat-line--notice chat-line--live'],
    ]);
    assert.equal(await session.execute(`return ${panel}.querySelector('.chat-line--recent img.chat-line__emote')?.alt ?? null`), 'Kappa');
    const asked = fake.requests({ path: '/api/v2/recent-messages/aurora' });
    assert.deepEqual(asked.map((r) => r.query), [{ limit: '100' }]);
    // Its messages, three moderation types, notices, chat modes and raids.
    await until(() => fake.listSubscriptions().length === 7, 'the channel subscribed', { everyMs: 100 });

    // Twitch's notices and message kinds, each drawn as its own kind of line.
    fake.sendChatNotification({ broadcaster_user_id: AURORA.id, chatter_user_id: RAIDER.id, notice_type: 'raid', detail: { viewer_count: 1234 } });
    fake.sendChatNotification({ broadcaster_user_id: AURORA.id, chatter_user_id: FOX.id, notice_type: 'sub_gift', other_user_id: VIEWER.id });
    fake.sendChatNotification({ broadcaster_user_id: AURORA.id, chatter_user_id: FOX.id, notice_type: 'announcement', detail: { color: 'BLUE' }, text: 'stream starts at 8' });
    const highlighted = fake.injectChatMessage({ broadcaster_user_id: AURORA.id, chatter_user_id: FOX.id, text: 'look at me', message_type: 'channel_points_highlighted' }).message_id;
    fake.injectChatMessage({ broadcaster_user_id: AURORA.id, chatter_user_id: FOX.id, text: 'waves Kappa', action: true });
    await session.waitFor(`${lines}.length === 8`, { what: 'the five new lines' });
    const live = (await session.execute(`return ${lines}`)).slice(3);
    assert.deepEqual(live, [
      ['BigRaider is raiding with 1 234 viewers', 'chat-line--event chat-line--event-raid'],
      ['PixelFox gifted a Tier 1 sub to Viewer', 'chat-line--event chat-line--event-subGift'],
      ['AnnouncementPixelFox: stream starts at 8', 'chat-line--event chat-line--event-announcement chat-line--announcement-blue'],
      ['PixelFox: look at me', 'chat-line--highlighted'],
      ['PixelFox waves ', 'chat-line--action'],
    ]);
    // The /me text in the chatter's colour, in italics, its emote an image.
    assert.deepEqual(
      await session.execute(`const t = ${lastLine}.querySelector('.chat-line__text'); const s = getComputedStyle(t); return [s.color, s.fontStyle, t.querySelector('img')?.alt]`),
      ['rgb(255, 69, 0)', 'italic', 'Kappa'],
    );

    // Slow mode: a chip over the input, and the send button counts down after a sent message.
    fake.setChatSettings({ broadcaster_user_id: AURORA.id, slow_mode_wait_time_seconds: 30 });
    await session.waitFor(`[...${panel}.querySelectorAll('.chat-modes__chip')].map((c) => c.textContent).join() === 'Slow 30 s'`, { what: 'the slow mode chip' });
    await session.nextFrames();
    const tile = await findElement(session, '.stream-tile');
    writeFileSync(join(SHOTS, 'chat-kinds.png'), Buffer.from(await session.cmd('GET', `/element/${tile}/screenshot`), 'base64'));
    const input = await session.cmd('POST', '/element', { using: 'css selector', value: '.stream-tile .chat-send__input' });
    const inputId = Object.values(input)[0];
    await session.cmd('POST', `/element/${inputId}/value`, { text: 'first!\uE007' });
    await session.waitFor(`${lines}.some(([text]) => text === 'Viewer: first!')`, { what: 'the sent message back over the socket' });
    await session.waitFor(`${sendButton}.title === 'Slow mode: 30 s' || ${sendButton}.title === 'Slow mode: 29 s'`, { what: 'the countdown' });
    assert.equal(await session.execute(`return ${sendButton}.disabled`), true);
    await session.waitFor(`${sendButton}.title === 'Slow mode: 28 s'`, { what: 'the countdown going on' });
    assert.equal(fake.requests({ method: 'POST', path: '/helix/chat/messages' }).length, 1);

    // Slow mode off again; a reply started by keyboard on the highlighted message goes out with its parent's id.
    fake.setChatSettings({ broadcaster_user_id: AURORA.id, slow_mode_wait_time_seconds: null });
    await session.waitFor(`${panel}.querySelector('.chat-modes') === null && ${sendButton}.title === 'Send'`, { what: 'slow mode off' });
    await session.execute(`${panel}.querySelector('[data-message-id="${highlighted}"]').focus()`);
    await session.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keys', actions: [{ type: 'keyDown', value: 'r' }, { type: 'keyUp', value: 'r' }] }] });
    await session.waitFor(`${panel}.querySelector('.chat-send__reply')?.textContent === 'Replying to @PixelFox: look at me'`, { what: 'the reply in the send form' });
    assert.equal(await session.execute(`return document.activeElement === ${panel}.querySelector('.chat-send__input')`), true);
    await session.cmd('POST', `/element/${inputId}/value`, { text: 'nice one\uE007' });
    const sent = await fake.waitForRequest({ method: 'POST', path: '/helix/chat/messages', body: { message: 'nice one' } }, { timeoutMs: 10_000 });
    assert.equal(sent.body.reply_parent_message_id, highlighted);
    await session.waitFor(`${lastLine}.textContent === 'Replying to @PixelFox: look at meViewer: nice one'`, { what: 'the reply back over the socket' });
    assert.equal(await session.execute(`return ${panel}.querySelector('.chat-send__reply')`), null);
  } finally {
    await session.close();
  }
});
