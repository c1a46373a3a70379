// The demo's chat moments, against a recording stand-in for the fake service and a mocked clock.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { LIVELY, VIEWER } from '../world/fixtures.mjs';
import { startLivelyChat } from './lively-chat.mjs';

function recordingFake() {
  const calls = [];
  let next = 0;
  return {
    calls,
    injectChatMessage: (input) => (calls.push(['say', input]), { message_id: `m${(next += 1)}`, delivered: 1 }),
    deleteChatMessage: (input) => (calls.push(['delete', input]), { delivered: 1 }),
  };
}

test('in a few minutes: the viewer mentioned and answered in a thread, a spam line deleted, a raid, all in live channels', (t) => {
  t.mock.timers.enable({ apis: ['setInterval', 'setTimeout'] });
  const fake = recordingFake();
  const chat = startLivelyChat(fake, { random: (() => { let x = 0; return () => (x = (x + 0.37) % 1); })() });
  for (let ms = 0; ms < 3 * 60_000; ms += 100) t.mock.timers.tick(100);
  chat.stop();
  const said = fake.calls.filter(([kind]) => kind === 'say').map(([, input]) => input);
  const live = new Set(LIVELY.live.map((c) => c.id));
  assert.ok(said.every((m) => live.has(m.broadcaster_user_id)), 'only live channels');

  const mention = said.find((m) => m.text.includes(`@${VIEWER.login}`));
  const ids = new Map(fake.calls.filter(([kind]) => kind === 'say').map(([, input], i) => [input, `m${i + 1}`]));
  const answer = said.find((m) => m.reply?.parent_message_id === ids.get(mention));
  assert.ok(answer, 'the mention answered');
  assert.deepEqual([answer.broadcaster_user_id, answer.reply.parent_message_body, answer.reply.parent_user_id], [mention.broadcaster_user_id, mention.text, mention.chatter_user_id]);

  const deletions = fake.calls.filter(([kind]) => kind === 'delete').map(([, input]) => input);
  assert.ok(deletions.length >= 10, `a deletion every 15 s: ${deletions.length}`);
  for (const removal of deletions) {
    const spam = [...ids].find(([, id]) => id === removal.message_id)?.[0];
    assert.deepEqual([spam?.broadcaster_user_id, spam?.chatter_user_id], [removal.broadcaster_user_id, removal.target_user_id], 'the spam line itself');
  }
  assert.ok(said.some((m) => / is raiding with a party of \d+!/.test(m.text) && LIVELY.channels.some((c) => c.id === m.chatter_user_id)), 'a raid by a channel');

  // Stopped: nothing more.
  const count = fake.calls.length;
  t.mock.timers.tick(60_000);
  assert.equal(fake.calls.length, count);
});
