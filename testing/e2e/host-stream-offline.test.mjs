// A stream that ends, in the real host: its player says so, the tile shows "Offline" with since when, its player
// goes away and its chat stays and keeps receiving; the other tile plays on. When the channel is live again, the
// page's next poll of the streams (one request for all tiles) brings the tile back with a player.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { VIEWER, addChannelBySearch, signInThroughBridge, useHostJourneyWorld } from '../harness/hostJourney.mjs';
import { until } from '../harness/until.mjs';

const ALICE = { id: '2001', login: 'alice_plays', display_name: 'AlicePlays' };
const BOB = { id: '2002', login: 'bob_builds', display_name: 'BobBuilds' };
const CHATTER = { id: '3001', login: 'chatty', display_name: 'Chatty' };
// The page's poll of the streams comes once a minute: the tile's return may take that long, and a little more.
const POLL_WAIT_MS = 75_000;

const world = useHostJourneyWorld({
  seed: {
    users: [VIEWER, ALICE, BOB, CHATTER],
    channels: [ALICE, BOB].map((c) => ({ broadcaster_id: c.id, is_live: true, viewer_count: 4200 })),
  },
});

const tileOf = (channel) =>
  `[...document.querySelectorAll('.stream-tile')].find((t) => t.querySelector('.stream-tile__name')?.textContent === ${JSON.stringify(channel.display_name)})`;
const stateOf = (channel) => `(() => {
  const tile = ${tileOf(channel)};
  return {
    offline: tile.classList.contains('stream-tile--offline'),
    since: tile.querySelector('.stream-tile__offline-since')?.textContent ?? null,
    slate: tile.querySelector('.stream-tile__offline')?.textContent ?? null,
    player: tile.querySelector('.twitch-player iframe') !== null,
    viewers: tile.querySelector('[title="Current viewers"]')?.textContent ?? null,
    chat: tile.querySelector('.chat-panel')?.textContent ?? '',
  };
})()`;

test('a channel that goes offline shows "Offline", keeps its chat, and comes back by itself', async () => {
  const session = await world.driver.newSession();
  const { fake } = world;
  try {
    await signInThroughBridge(session, fake, { userId: VIEWER.id });
    await addChannelBySearch(session, ALICE, 1, { tiles: '.twitch-player iframe' });
    await addChannelBySearch(session, BOB, 2, { tiles: '.twitch-player iframe' });
    await session.waitFor(`${stateOf(ALICE)}.viewers === '4.2K' && ${stateOf(BOB)}.viewers === '4.2K'`, { what: 'the figures' });
    await until(() => fake.listSubscriptions().filter((s) => s.type === 'channel.chat.message').length === 2, 'both chats subscribed');
    await until(() => fake.listPlayers().filter((p) => p.events.includes('ready')).length === 2, 'two ready players');

    const endedAt = new Date();
    fake.seed({ channels: [{ broadcaster_id: ALICE.id, is_live: false }] });
    await session.waitFor(`${stateOf(ALICE)}.offline`, { what: "Alice's tile offline" });
    const ended = await session.execute(`return ${stateOf(ALICE)}`);
    assert.deepEqual([ended.slate, ended.player, ended.viewers], ['Offline', false, '4.2K'], 'the last figures stay, the player goes');
    // Local hours and minutes of the moment the stream ended (the page learned it within the same minute or the next).
    const clock = (d) => `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
    assert.ok([clock(endedAt), clock(new Date())].map((t) => `Offline since ${t}`).includes(ended.since), ended.since);
    // The player said so first (the page takes the player away at its first word, so OFFLINE may never be sent).
    await until(() => fake.listPlayers().find((p) => p.channel === ALICE.login)?.events.includes('ended'), "Alice's player ending");
    const bob = await session.execute(`return ${stateOf(BOB)}`);
    assert.deepEqual([bob.offline, bob.player], [false, true], 'the other tile plays on');

    // The chat of the ended stream stays and still receives.
    fake.injectChatMessage({ broadcaster_user_id: ALICE.id, chatter_user_id: CHATTER.id, text: 'gg, see you tomorrow' });
    await session.waitFor(`${stateOf(ALICE)}.chat.includes('gg, see you tomorrow')`, { what: 'the message in the ended stream\'s chat' });

    // Back live: the page's next streams poll, one request for both tiles, brings the tile back with a new player.
    // Counted from after the change, so that a poll answered before it is not taken for the one that sees it.
    fake.seed({ channels: [{ broadcaster_id: ALICE.id, is_live: true, viewer_count: 5100 }] });
    const { seq } = fake.requests().at(-1);
    const poll = await fake.waitForRequest({ method: 'GET', path: '/helix/streams' }, { after: seq, timeoutMs: POLL_WAIT_MS });
    assert.deepEqual([...(poll.query.user_id ?? [])].sort(), [ALICE.id, BOB.id]);
    await session.waitFor(`(() => { const s = ${stateOf(ALICE)}; return !s.offline && s.player && s.viewers === '5.1K'; })()`, {
      what: "Alice's tile back",
    });
    assert.equal(await session.execute(`return ${stateOf(ALICE)}.since`), null);
    assert.equal(
      fake.requests({ method: 'GET', path: '/helix/streams' }, { after: seq }).length,
      1,
      'one streams request for all tiles in that minute',
    );
  } finally {
    await session.close();
  }
});
