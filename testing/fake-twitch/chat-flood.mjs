import { buildChatMessageEvent, fragmentsOf } from './chat-event.mjs';
import { controlError } from './http-io.mjs';

const TICK_MS = 10;
const CHATTERS = 300;
const MAX_PER_SECOND = 2000;
/** About how long a wandering rate takes to go from its lowest to its highest and back. */
const WANDER_MS = 30_000;

const WORDS = (
  'the run is going great today chat what a play no way that was clean lets go again one more try boss fight ' +
  'hello everyone first time here love the stream music is fire gg wp clip it that jump though wait what happened ' +
  'is this the new patch how many hours so far any pb pace insane movement hydrate reminder stretch break soon'
).split(' ');
const SYLLABLES = ['ka', 'zu', 'mi', 'ro', 'tek', 'nox', 'vel', 'ara', 'jin', 'pax', 'lum', 'ori', 'sky', 'dex', 'fyr'];
const COLORS = ['#FF4500', '#1E90FF', '#9ACD32', '#DAA520', '#FF69B4', '#00FF7F', '#8A2BE2', '#B22222', ''];
/** Emote-like names for channels that have none seeded; the image host draws any id. */
const FALLBACK_EMOTES = ['floodHype', 'floodLUL', 'floodPog', 'floodSad', 'floodWave'].map((name, i) => ({
  id: `flood${i + 1}`,
  name,
  emote_set_id: '0',
  owner_id: '0',
  format: ['static'],
}));

/** A small seeded generator, so that a flood's messages are the same from run to run. */
function generator(seed) {
  let state = seed >>> 0 || 1;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = (n) => Math.floor(next() * n);
  return { next, int, pick: (list) => list[int(list.length)] };
}

function makeChatters(random) {
  return Array.from({ length: CHATTERS }, (_, i) => {
    const name = Array.from({ length: 2 + random.int(3) }, () => random.pick(SYLLABLES)).join('') + (random.next() < 0.4 ? random.int(1000) : '');
    return {
      id: String(880000 + i),
      login: name.toLowerCase(),
      display_name: name[0].toUpperCase() + name.slice(1),
      color: random.pick(COLORS),
      badges: random.next() < 0.3 ? [{ set_id: 'subscriber', id: String(1 + random.int(24)), info: '' }] : [],
    };
  });
}

/**
 * Floods the subscribed sockets with `channel.chat.message` notifications: `perSecond` messages per second for
 * each channel, paced against the clock, with text, emotes, mentions of seeded users and some long lines.
 */
export class ChatFlood {
  #run = null;

  /**
   * @param {import('./twitch-data.mjs').TwitchData} data
   * @param {import('./eventsub.mjs').EventSubService} eventsub
   * @param {import('./timers.mjs').TimerSet} timers
   */
  constructor(data, eventsub, timers) {
    this.data = data;
    this.eventsub = eventsub;
    this.timers = timers;
  }

  /**
   * @param {{broadcasterIds: string[], perSecond?: number, durationMs?: number, duplicateEvery?: number,
   *   tag?: boolean, seed?: number, codeWords?: string[]}} options `durationMs` 0 floods until stopped; every
   *   `duplicateEvery`th message is delivered twice; `tag` starts each text with `[<broadcaster id>#<seq>|<epoch
   *   ms>]` so a reader can match what it shows to what was sent, and when; `codeWords` (an emote service's codes,
   *   which Twitch sends as plain text) make every other word of a line.
   */
  start({ broadcasterIds, perSecond = 100, minPerSecond = null, durationMs = 0, duplicateEvery = 0, tag = false, seed = 1, codeWords = [] } = {}) {
    if (!Array.isArray(broadcasterIds) || broadcasterIds.length === 0) throw controlError('broadcasterIds must list channels');
    for (const id of broadcasterIds) if (!this.data.users.has(String(id))) throw controlError(`unknown broadcaster ${JSON.stringify(id)}`);
    if (!(Number.isFinite(perSecond) && perSecond > 0 && perSecond <= MAX_PER_SECOND)) throw controlError(`perSecond must be above 0 and at most ${MAX_PER_SECOND}`);
    if (minPerSecond !== null && !(Number.isFinite(minPerSecond) && minPerSecond > 0 && minPerSecond <= perSecond)) {
      throw controlError('minPerSecond must be above 0 and at most perSecond');
    }
    for (const [name, value] of [['durationMs', durationMs], ['duplicateEvery', duplicateEvery]]) {
      if (!(Number.isInteger(value) && value >= 0)) throw controlError(`${name} must be a non-negative integer`);
    }
    if (!Array.isArray(codeWords) || !codeWords.every((w) => typeof w === 'string' && /^\S+$/.test(w))) throw controlError('codeWords must be a list of words');
    this.stop();
    const random = generator(seed);
    const channels = broadcasterIds.map((id) => ({
      id: String(id), sent: 0, delivered: 0, duplicated: 0, owed: 0, phase: random.next() * 2 * Math.PI, period: WANDER_MS * (0.5 + random.next()),
    }));
    this.#run = {
      channels,
      perSecond,
      minPerSecond,
      durationMs,
      duplicateEvery,
      tag,
      codeWords,
      random,
      chatters: makeChatters(random),
      mentionable: [...this.data.users.values()].map((u) => u.login),
      startedAt: Date.now(),
      lastTick: 0,
      endedAt: null,
      timer: null,
    };
    this.#tick();
    return this.status();
  }

  stop() {
    const run = this.#run;
    if (run && run.endedAt === null) {
      this.timers.clear(run.timer);
      run.endedAt = Date.now();
    }
    return this.status();
  }

  status() {
    const run = this.#run;
    if (!run) return { running: false, channels: [] };
    return {
      running: run.endedAt === null,
      perSecond: run.perSecond,
      minPerSecond: run.minPerSecond,
      startedAt: run.startedAt,
      elapsedMs: (run.endedAt ?? Date.now()) - run.startedAt,
      channels: run.channels.map(({ id, sent, delivered, duplicated }) => ({ broadcasterId: id, sent, delivered, duplicated })),
    };
  }

  reset() {
    this.stop();
    this.#run = null;
  }

  // Sends what each channel owes by now, so a late timer catches up instead of slowing the rate.
  #tick() {
    const run = this.#run;
    const elapsed = Date.now() - run.startedAt;
    const horizon = run.durationMs > 0 ? Math.min(elapsed, run.durationMs) : elapsed;
    if (run.minPerSecond === null) {
      const due = Math.floor((horizon * run.perSecond) / 1000);
      for (const channel of run.channels) {
        while (channel.sent < due) this.#sendOne(run, channel);
      }
    } else {
      // Each channel's rate wanders between the two on a slow wave of its own, like a chat that livens and calms.
      const step = horizon - run.lastTick;
      for (const channel of run.channels) {
        const wave = 0.5 + 0.5 * Math.sin((2 * Math.PI * horizon) / channel.period + channel.phase);
        channel.owed += (step * (run.minPerSecond + (run.perSecond - run.minPerSecond) * wave)) / 1000;
        for (; channel.owed >= 1; channel.owed -= 1) this.#sendOne(run, channel);
      }
    }
    run.lastTick = horizon;
    if (run.durationMs > 0 && elapsed >= run.durationMs) {
      run.endedAt = Date.now();
      return;
    }
    run.timer = this.timers.setTimeout(() => this.#tick(), TICK_MS);
  }

  #sendOne(run, channel) {
    channel.sent += 1;
    const chatter = run.random.pick(run.chatters);
    const emotes = this.data.emotesUsableBy(chatter.id, channel.id);
    const emoteList = emotes.size > 0 ? [...emotes.values()] : FALLBACK_EMOTES;
    let text = this.#text(run, emoteList);
    if (run.tag) text = `[${channel.id}#${channel.sent}|${Date.now()}] ${text}`;
    const byName = new Map(emoteList.map((e) => [e.name, e]));
    const event = buildChatMessageEvent(this.data, {
      broadcaster_user_id: channel.id,
      chatter_user_id: chatter.id,
      chatter_user_login: chatter.login,
      chatter_user_name: chatter.display_name,
      color: chatter.color,
      badges: chatter.badges,
      text,
      fragments: fragmentsOf(text, byName, (login) => this.data.userByLogin(login)),
    });
    const twice = run.duplicateEvery > 0 && channel.sent % run.duplicateEvery === 0;
    if (twice) channel.duplicated += 1;
    if (this.eventsub.deliverChatEvent(event, { copies: twice ? 2 : 1 }) > 0) channel.delivered += 1;
  }

  /** Mostly short lines; some with emotes or a mention; a few long ones, one unbroken word among them. */
  #text(run, emoteList) {
    const { random } = run;
    const words = (n) => Array.from({ length: n }, () => random.pick(WORDS));
    const roll = random.next();
    if (roll < 0.05) {
      const long = words(40 + random.int(40));
      long.splice(random.int(long.length), 0, 'w'.repeat(60) + 'oooo'.repeat(10));
      return long.join(' ').slice(0, 480);
    }
    const line = words(2 + random.int(10));
    if (run.codeWords.length > 0) {
      for (let i = 1; i < line.length; i += 2) line[i] = random.pick(run.codeWords);
    } else if (roll < 0.4) {
      const count = 1 + random.int(3);
      for (let i = 0; i < count; i += 1) line.splice(random.int(line.length + 1), 0, random.pick(emoteList).name);
    } else if (roll < 0.5 && run.mentionable.length > 0) {
      line.unshift(`@${random.pick(run.mentionable)}`);
    }
    return line.join(' ');
  }
}
