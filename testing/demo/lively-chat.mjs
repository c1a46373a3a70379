// The moments that make the demo's chats feel inhabited, on top of the fake's wandering flood: the viewer mentioned
// and replied to, a message a moderator deletes, now and then a raid.
import { LIVELY, VIEWER } from '../world/fixtures.mjs';

const REGULARS = Object.freeze([
  { id: '870001', login: 'pixelfox', display_name: 'PixelFox', color: '#FF4500', badges: [{ set_id: 'moderator', id: '1', info: '' }] },
  { id: '870002', login: 'moonwalker', display_name: 'MoonWalker', color: '#9ACD32', badges: [{ set_id: 'vip', id: '1', info: '' }] },
  { id: '870003', login: 'quietcoder', display_name: 'QuietCoder', color: '#1E90FF', badges: [{ set_id: 'subscriber', id: '12', info: '12' }] },
  { id: '870004', login: 'tea_time', display_name: 'tea_time', color: '#DAA520', badges: [] },
]);
const GREETINGS = [
  `@${VIEWER.login} welcome back!`, `@${VIEWER.login} did you see that?`, `hey @${VIEWER.login} what do you think of this run`,
  `@${VIEWER.login} thanks for the follow demoHeart`,
];
const ANSWERS = ['agreed, that was wild', 'no way demoWow', 'haha yes demoLaugh', 'clip it!'];
const SPAM = 'cheap viewers at example dot com';

/** Starts the moments on `fake` (the fake Twitch handle); returns `stop()`. Timers do not keep the process alive. */
export function startLivelyChat(fake, { random = Math.random } = {}) {
  const pick = (list) => list[Math.floor(random() * list.length)];
  const live = LIVELY.live;
  const say = (channel, chatter, text, reply) =>
    fake.injectChatMessage({
      broadcaster_user_id: channel.id,
      chatter_user_id: chatter.id,
      chatter_user_login: chatter.login,
      chatter_user_name: chatter.display_name,
      color: chatter.color,
      badges: chatter.badges,
      text,
      ...(reply && { reply }),
    });
  // A moment that fails (the service closing under it) is told on standard error and the others go on.
  const guarded = (moment) => () => {
    try {
      moment();
    } catch (error) {
      console.error(`demo chat: ${error.message}`);
    }
  };
  const timers = [];
  const later = new Set();
  // A follow-up a moment after; stop() cancels those still to come.
  const after = (ms, moment) => {
    const timer = setTimeout(() => {
      later.delete(timer);
      guarded(moment)();
    }, ms);
    timer.unref();
    later.add(timer);
  };
  const every = (ms, moment) => {
    const timer = setInterval(guarded(moment), ms);
    timer.unref();
    timers.push(timer);
  };

  // The viewer mentioned, and the mention answered as a reply in the same thread.
  every(4_000, () => {
    const channel = pick(live);
    const [first, second] = [pick(REGULARS), pick(REGULARS)];
    const text = pick(GREETINGS);
    const { message_id } = say(channel, first, text);
    after(1_500, () => {
      say(channel, second, pick(ANSWERS), {
        parent_message_id: message_id, parent_message_body: text, parent_user_id: first.id,
        parent_user_login: first.login, parent_user_name: first.display_name,
        thread_message_id: message_id, thread_user_id: first.id, thread_user_login: first.login, thread_user_name: first.display_name,
      });
    });
  });
  // A spammer's line that a moderator deletes a moment later.
  every(15_000, () => {
    const channel = pick(live);
    const spammer = { id: '879999', login: 'free_viewers_4u', display_name: 'free_viewers_4u', color: '', badges: [] };
    const { message_id } = say(channel, spammer, SPAM);
    after(2_500, () => {
      fake.deleteChatMessage({
        broadcaster_user_id: channel.id, target_user_id: spammer.id, target_user_login: spammer.login,
        target_user_name: spammer.display_name, message_id,
      });
    });
  });
  // A raid: one channel's broadcaster brings their viewers to another, who greet in its chat.
  every(45_000, () => {
    const [from, to] = [pick(LIVELY.channels), pick(live)];
    if (from.id === to.id) return;
    const raiders = 50 + Math.floor(random() * 900);
    say(to, from, `${from.display_name} is raiding with a party of ${raiders}! demoHype demoHype`);
    for (let i = 0; i < 8; i += 1) say(to, pick(REGULARS), `${from.login} raid demoHype demoWave`);
  });
  return {
    stop() {
      for (const timer of timers.splice(0)) clearInterval(timer);
      for (const timer of later) clearTimeout(timer);
      later.clear();
    },
  };
}
