// Chat that heals by itself in the real host: a timeout of the viewer in one of four channels shows in that panel
// alone while the others keep receiving, and its chat comes back when the timeout is over; a storm of 429s on
// subscribing heals without a reload.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { addChannelBySearch, signInThroughBridge, useHostJourneyWorld } from '../harness/hostJourney.mjs';
import { NINE_NAMES, VIEWER, channelsNamed, seedWith, until } from '../world/index.mjs';

const CHANNELS = channelsNamed(NINE_NAMES.slice(0, 4));
const CHATTER = { id: '3001', login: 'pixelfox', display_name: 'PixelFox' };
// Its messages, the moderators' three kinds of removal, notices and chat modes, which a ban revokes; and its raids,
// which it does not.
const CHAT_SUBSCRIPTIONS_PER_CHANNEL = 6;
const SUBSCRIPTIONS_PER_CHANNEL = CHAT_SUBSCRIPTIONS_PER_CHANNEL + 1;
const SUBSCRIPTIONS = '/helix/eventsub/subscriptions';
const BANNED = "You can't chat in this channel right now (a ban or a timeout).";
/** The page tries a banned channel again a minute after the ban, on its own clock. */
const BAN_RETRY_WAIT_MS = 90_000;

const world = useHostJourneyWorld({ fakeSettings: { keepaliveIntervalMs: 1000 }, seed: seedWith(CHANNELS, { users: [CHATTER] }) });

/** An expression for the chat panel of the n-th tile. */
const panel = (n) => `document.querySelectorAll('.stream-tile')[${n}].querySelector('.chat-panel')`;
const linesOf = (n) => `[...${panel(n)}.querySelectorAll('.chat-line')].map((l) => l.textContent)`;
const stripOf = (n) => `(${panel(n)}.querySelector('.chat-panel__state')?.textContent ?? null)`;

async function fourLiveChannels(session, fake) {
  await signInThroughBridge(session, fake, { userId: VIEWER.id });
  for (const [i, channel] of CHANNELS.entries()) await addChannelBySearch(session, channel, i + 1);
  await until(() => fake.listSubscriptions().length === CHANNELS.length * SUBSCRIPTIONS_PER_CHANNEL, 'four channels subscribed', { everyMs: 100 });
  for (const n of CHANNELS.keys()) await session.waitFor(`${stripOf(n)} === null`, { what: `panel ${n} live` });
}

/** Says `text` in every channel of `indexes` and waits until each of their panels shows it. */
async function sayIn(session, fake, indexes, text) {
  for (const n of indexes) fake.injectChatMessage({ broadcaster_user_id: CHANNELS[n].id, chatter_user_id: CHATTER.id, text });
  for (const n of indexes) await session.waitFor(`${linesOf(n)}.includes('PixelFox: ${text}')`, { what: `"${text}" in panel ${n}` });
}

test('a 90 s timeout in one of four channels shows in its panel alone, and its chat comes back by itself', async () => {
  const session = await world.driver.newSession();
  const { fake } = world;
  try {
    await fourLiveChannels(session, fake);
    const { revoked } = fake.banViewer({ broadcasterId: CHANNELS[1].id, userId: VIEWER.id, seconds: 90 });
    assert.equal(revoked, CHAT_SUBSCRIPTIONS_PER_CHANNEL, 'the channel\'s chat subscriptions revoked');

    await session.waitFor(`${stripOf(1)} === ${JSON.stringify(`${BANNED}Trying again in 1 min`)}`, { what: 'the timeout in panel 1' });
    for (const n of [0, 2, 3]) assert.equal(await session.execute(`return ${stripOf(n)}`), null, `panel ${n} stays live`);
    await sayIn(session, fake, [0, 2, 3], 'still here');
    assert.equal(fake.injectChatMessage({ broadcaster_user_id: CHANNELS[1].id, chatter_user_id: CHATTER.id, text: 'unseen' }).delivered, 0);

    // The timeout ends on the service's clock; the page finds out at its next try.
    fake.advanceClock({ seconds: 90 });
    await session.waitFor(`${linesOf(1)}.at(-1) === 'Chat is back' && ${stripOf(1)} === null`, {
      what: 'chat back in panel 1',
      timeoutMs: BAN_RETRY_WAIT_MS,
    });
    await until(() => fake.listSubscriptions().length === CHANNELS.length * SUBSCRIPTIONS_PER_CHANNEL, 'panel 1 subscribed again', { everyMs: 100 });
    await sayIn(session, fake, [0, 1, 2, 3], 'all together');
    for (const n of [0, 2, 3]) assert.ok(!(await session.execute(`return ${linesOf(n)}`)).includes('Chat is back'), `no notice in panel ${n}`);
  } finally {
    await session.close();
  }
});

test('a storm of 429s on subscribing after a lost connection heals without a reload', async () => {
  const session = await world.driver.newSession();
  const { fake } = world;
  try {
    await fourLiveChannels(session, fake);
    await session.execute('window.__beforeTheStorm = true');

    const storm = fake.injectFault({
      method: 'POST',
      path: SUBSCRIPTIONS,
      status: 429,
      body: { error: 'Too Many Requests', status: 429, message: 'Too Many Requests' },
      headers: { 'Ratelimit-Limit': '800', 'Ratelimit-Remaining': '0', 'Ratelimit-Reset': String(Math.floor(Date.now() / 1000) + 2) },
      sticky: true,
    });
    fake.dropSocket();
    await until(
      () => fake.requests({ method: 'POST', path: SUBSCRIPTIONS }).filter((r) => r.status === 429).length >= 12,
      'a dozen refused creates',
      { everyMs: 100, timeoutMs: 30_000 },
    );
    // A refused panel says so with Twitch's message while it waits for its next try.
    await session.waitFor(`[0, 1, 2, 3].some((n) => ${stripOf('n')} === 'Too Many Requests')`, { what: 'a refused panel' });
    fake.clearFaults({ id: storm.id });

    await until(() => fake.listSubscriptions().length === CHANNELS.length * SUBSCRIPTIONS_PER_CHANNEL, 'every channel subscribed again', {
      everyMs: 100,
      timeoutMs: 60_000,
    });
    for (const n of CHANNELS.keys()) {
      await session.waitFor(`${stripOf(n)} === null`, { what: `panel ${n} live again`, timeoutMs: 30_000 });
    }
    await sayIn(session, fake, [0, 1, 2, 3], 'after the storm');
    for (const n of CHANNELS.keys()) {
      assert.ok((await session.execute(`return ${linesOf(n)}`)).includes('Reconnected; messages sent meanwhile are not shown'), `the gap noted in panel ${n}`);
    }
    assert.equal(await session.execute('return window.__beforeTheStorm === true'), true, 'the page was not reloaded');
  } finally {
    await session.close();
  }
});
