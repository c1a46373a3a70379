import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { captureConsole } from '../../test/consoleLog';
import {
  chatFrame,
  keepaliveFrame,
  moderationFrame,
  raidFrame,
  reconnectFrame,
  revocationFrame,
  welcomeFrame,
} from '../../test/eventSubFrames';
import { type SentRequest, installFetch, json } from '../../test/fakeFetch';
import { type FakeWebSocket, installWebSocket } from '../../test/fakeWebSocket';
import { TWITCH_EVENTSUB_URL } from '../../shell/twitch/endpoints';
import type { ChatChannelState, ChatMessage, ChatModeration } from './chatTypes';
import { EventSubChatClient } from './EventSubChatClient';
import type { ChatRaid } from './chatTypes';

type Answer = (request: SentRequest) => Response | Promise<Response>;

const SUBSCRIPTIONS = '/helix/eventsub/subscriptions';
const CHAT_MESSAGE = 'channel.chat.message';
const MODERATION_TYPES = ['channel.chat.message_delete', 'channel.chat.clear', 'channel.chat.clear_user_messages'];
const RAID = 'channel.raid';
/** Every type a listened channel is subscribed to, in the order they are made. */
const CHANNEL_TYPES = [CHAT_MESSAGE, ...MODERATION_TYPES, 'channel.chat.notification', 'channel.chat_settings.update', RAID];
/** What a ban revokes in these tests besides the messages: the moderation events and the raids. */
const OTHER_TYPES = [...MODERATION_TYPES, RAID];
/** A raid is named by the channel it comes from; every chat type by the channel and the reading user. */
const conditionOf = (type: string, broadcasterId: string) =>
  type === RAID ? { from_broadcaster_user_id: broadcasterId } : { broadcaster_user_id: broadcasterId, user_id: '1001' };

/** The chat message subscription of a channel is "sub-<id>"; its moderation ones carry their type. */
const subscriptionId = (broadcasterId: string, type: string) =>
  type === CHAT_MESSAGE ? `sub-${broadcasterId}` : `sub-${broadcasterId}-${type}`;

/** Twitch's replies by default; a test swaps `answer` to refuse or delay. */
const twitch: Answer = (request) => {
  if (request.path === SUBSCRIPTIONS && request.method === 'POST') {
    const body = JSON.parse(request.body!);
    const channel = body.condition.broadcaster_user_id ?? body.condition.from_broadcaster_user_id;
    return json({ data: [{ id: subscriptionId(channel, body.type), status: 'enabled' }] }, 202);
  }
  if (request.path === SUBSCRIPTIONS && request.method === 'DELETE') return new Response(null, { status: 204 });
  if (request.path === SUBSCRIPTIONS && request.method === 'GET') return json({ data: [], pagination: {} });
  if (request.path === '/helix/chat/messages') return json({ data: [{ message_id: 'm', is_sent: true, drop_reason: null }] });
  return json({ message: 'no route' }, 404);
};

let answer: Answer;
let sent: SentRequest[];
let sockets: FakeWebSocket[];
let client: EventSubChatClient;

/** Lets pending requests and their replies run to the end. */
async function settle(): Promise<void> {
  for (let round = 0; round < 100; round += 1) await Promise.resolve();
}

const typeOf = (request: SentRequest) => JSON.parse(request.body!).type as string;
/** Every channel's subscriptions go together; most tests follow them by the chat message one. */
const allCreations = () => sent.filter((r) => r.path === SUBSCRIPTIONS && r.method === 'POST');
const creations = () => allCreations().filter((r) => typeOf(r) === CHAT_MESSAGE);
const isChatCreation = (r: SentRequest) => r.path === SUBSCRIPTIONS && r.method === 'POST' && typeOf(r) === CHAT_MESSAGE;
const allDeletions = () => sent.filter((r) => r.path === SUBSCRIPTIONS && r.method === 'DELETE');
const deletions = () => allDeletions().filter((r) => !r.url.searchParams.get('id')!.includes('.'));
const creationFor = (request: SentRequest) => {
  const { condition } = JSON.parse(request.body!);
  return (condition.broadcaster_user_id ?? condition.from_broadcaster_user_id) as string;
};
const lastSocket = () => sockets[sockets.length - 1];

/** Lets `ms` pass on a connection that Twitch keeps alive. */
async function advanceKeptAlive(ms: number): Promise<void> {
  for (let left = ms; left > 0; left -= 5000) {
    await vi.advanceTimersByTimeAsync(Math.min(5000, left));
    lastSocket().receive(keepaliveFrame());
  }
}

/** What a channel's panel is told: every state in order, and the notices. */
function watch(broadcasterId: string) {
  const states: ChatChannelState[] = [];
  const notices: string[] = [];
  client.onChannelState(broadcasterId, { state: (state) => states.push(state), notice: (text) => notices.push(text) });
  return { states, notices, last: () => states[states.length - 1] };
}

/**
 * A client that holds credentials and is connected with the given channels subscribed; with none, one other
 * channel keeps it connected and its request is left out of `sent`.
 */
async function connectedWith(...channels: string[]) {
  if (channels.length === 0) {
    void client.subscribe('2000', () => {});
    lastSocket().receive(welcomeFrame('session-1'));
    await settle();
    sent.length = 0;
    return { received: new Map<string, ChatMessage[]>(), listeners: new Map<string, (message: ChatMessage) => void>() };
  }
  const received = new Map<string, ChatMessage[]>();
  const listeners = new Map<string, (message: ChatMessage) => void>();
  for (const channel of channels) {
    received.set(channel, []);
    const listener = (message: ChatMessage) => received.get(channel)!.push(message);
    listeners.set(channel, listener);
    void client.subscribe(channel, listener);
  }
  lastSocket().receive(welcomeFrame('session-1'));
  await settle();
  return { received, listeners };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  // No jitter: the waits are the schedules' own.
  vi.spyOn(Math, 'random').mockReturnValue(0);
  answer = twitch;
  sent = installFetch((request) => answer(request));
  sockets = installWebSocket();
  client = new EventSubChatClient();
  client.setCredentials('token-a', '1001');
});

afterEach(() => {
  // Lets go of the window's `online` listener of a reconnect still armed.
  client.disconnect();
  vi.useRealTimers();
});

describe('EventSubChatClient instance', () => {
  it('is one per page', () => {
    expect(EventSubChatClient.getInstance()).toBe(EventSubChatClient.getInstance());
  });
});

describe('subscribing', () => {
  it('waits for the welcome, then sends one creation per queued channel with the keys in order', async () => {
    const log = captureConsole();
    void client.subscribe('2001', () => {});
    void client.subscribe('2002', () => {});
    void client.subscribe('2001', () => {});

    expect(sockets).toHaveLength(1);
    expect(sockets[0].url).toBe(TWITCH_EVENTSUB_URL);
    expect(sockets[0].protocols).toBeUndefined();
    sockets[0].open();
    await settle();
    expect(sent).toHaveLength(0);

    sockets[0].receive(welcomeFrame('session-1'));
    await settle();

    expect(creations().map(creationFor)).toEqual(['2001', '2002']);
    expect(creations()[0].body).toBe(
      '{"type":"channel.chat.message","version":"1","condition":{"broadcaster_user_id":"2001","user_id":"1001"},' +
        '"transport":{"method":"websocket","session_id":"session-1"}}',
    );
    expect(creations()[0].headers).toMatchObject({
      authorization: 'Bearer token-a',
      'content-type': 'application/json',
    });
    expect(log.lines).toEqual([]);
  });

  it('subscribes a channel at once when connected, and a second listener sends nothing', async () => {
    await connectedWith('2001');
    await client.subscribe('2002', () => {});
    await client.subscribe('2002', () => {});
    await client.subscribe('2001', () => {});
    // Two panels of one channel at once: the second waits for nothing and asks for nothing.
    void client.subscribe('2003', () => {});
    void client.subscribe('2003', () => {});
    await settle();

    expect(creations().map(creationFor)).toEqual(['2001', '2002', '2003']);
    expect(sockets).toHaveLength(1);
  });

  it('deletes a channel only when its last listener leaves, and the last channel closes the socket for good', async () => {
    const { listeners } = await connectedWith('2001', '2002');
    const second = () => {};
    await client.subscribe('2001', second);
    let closesBeforeLastDeletion = -1;
    answer = (request) => {
      if (request.method === 'DELETE' && request.url.searchParams.get('id') === 'sub-2002') {
        closesBeforeLastDeletion = sockets[0].closeCalls;
      }
      return twitch(request);
    };

    client.unsubscribe('2001', listeners.get('2001')!);
    expect(deletions()).toHaveLength(0);
    client.unsubscribe('2001', second);
    client.unsubscribe('2002', listeners.get('2002')!);

    expect(deletions().map((r) => r.url.search)).toEqual(['?id=sub-2001', '?id=sub-2002']);
    expect(deletions()[0].body).toBeUndefined();
    expect(closesBeforeLastDeletion).toBe(0);
    expect(sockets[0].closeCalls).toBe(1);
    sockets[0].serverClose(1000);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(sockets).toHaveLength(1);
  });

  it('does not subscribe at the welcome a channel whose listeners left while connecting', async () => {
    const leaving = () => {};
    void client.subscribe('2001', leaving);
    void client.subscribe('2002', () => {});
    client.unsubscribe('2001', leaving);

    sockets[0].receive(welcomeFrame('session-1'));
    await settle();

    expect(creations().map(creationFor)).toEqual(['2002']);
  });

  it('deletes a subscription whose reply came after its last listener left', async () => {
    await connectedWith();
    let reply!: (response: Response) => void;
    answer = (request) => (isChatCreation(request) ? new Promise((resolve) => (reply = resolve)) : twitch(request));
    const listener = () => {};
    void client.subscribe('2001', listener);
    await settle();
    client.unsubscribe('2001', listener);
    expect(deletions()).toHaveLength(0);

    reply(json({ data: [{ id: 'sub-late' }] }, 202));
    await settle();

    expect(deletions().map((r) => r.url.search)).toEqual(['?id=sub-late']);
  });

  it('does not connect without an access token and needs no user id to connect', () => {
    const fresh = new EventSubChatClient();
    void fresh.subscribe('2001', () => {});
    expect(sockets).toHaveLength(0);

    fresh.setCredentials('token-a', '');
    void fresh.subscribe('2001', () => {});
    expect(sockets).toHaveLength(1);
  });
});

describe('moderation', () => {
  it('subscribes every channel to its messages, its moderation events and its raids, and deletes them all with it', async () => {
    const { listeners } = await connectedWith('2001');
    expect(allCreations().map((r) => JSON.parse(r.body!))).toEqual(
      CHANNEL_TYPES.map((type) => ({
        type,
        version: '1',
        condition: conditionOf(type, '2001'),
        transport: { method: 'websocket', session_id: 'session-1' },
      })),
    );
    void client.subscribe('2002', () => {});
    client.unsubscribe('2001', listeners.get('2001')!);
    await settle();
    expect(allDeletions().map((r) => r.url.searchParams.get('id'))).toEqual(
      CHANNEL_TYPES.map((type) => subscriptionId('2001', type)),
    );
  });

  it('keeps what was made when one type is refused, tries that one again later, and deletes them all with the channel', async () => {
    await connectedWith();
    captureConsole();
    let refuse = true;
    answer = (request) =>
      refuse && request.method === 'POST' && typeOf(request) === 'channel.chat.clear'
        ? json({ status: 400, message: 'unsupported type' }, 400)
        : twitch(request);
    const channel = watch('2001');
    const [first, second] = [() => {}, () => {}];
    await client.subscribe('2001', first);
    // The messages flow: the channel is live, and a second panel asks for nothing.
    expect(channel.last()).toEqual({ kind: 'live' });
    await client.subscribe('2001', second);
    expect(allCreations()).toHaveLength(CHANNEL_TYPES.length);

    refuse = false;
    await vi.advanceTimersByTimeAsync(5000);
    expect(allCreations().slice(CHANNEL_TYPES.length).map(typeOf)).toEqual(['channel.chat.clear']);

    client.unsubscribe('2001', first);
    client.unsubscribe('2001', second);
    await settle();
    expect(allDeletions()).toHaveLength(CHANNEL_TYPES.length);
  });

  it('hands each moderation event of a channel to that channel\'s moderation listeners alone', async () => {
    await connectedWith();
    const heard = new Map<string, ChatModeration[]>([['2001', []], ['2002', []]]);
    const messages: ChatMessage[] = [];
    for (const channel of heard.keys()) {
      void client.subscribe(channel, (message) => messages.push(message), (moderation) => heard.get(channel)!.push(moderation));
    }
    // A panel that gave no moderation listener still gets its messages and is left out of the rest.
    void client.subscribe('2001', (message) => messages.push(message));
    await settle();

    const socket = lastSocket();
    socket.receive(
      moderationFrame('channel.chat.message_delete', '2001', {
        target_user_id: '3001',
        target_user_login: 'ann',
        target_user_name: 'Ann',
        message_id: 'm1',
      }),
    );
    socket.receive(
      moderationFrame('channel.chat.clear_user_messages', '2002', {
        target_user_id: '3002',
        target_user_login: 'bob',
        target_user_name: 'Bob',
      }),
    );
    socket.receive(moderationFrame('channel.chat.clear', '2001'));
    socket.receive(moderationFrame('channel.chat.clear', '2999'));
    // Malformed: dropped like any other frame that lacks what its handling reads.
    socket.receive(moderationFrame('channel.chat.message_delete', '2001', { target_user_id: '3001' }));
    socket.receive(moderationFrame('channel.chat.clear_user_messages', '2001', {}));

    expect(heard.get('2001')).toEqual([
      { kind: 'messageDeleted', broadcasterId: '2001', messageId: 'm1' },
      { kind: 'chatCleared', broadcasterId: '2001' },
    ]);
    expect(heard.get('2002')).toEqual([{ kind: 'userCleared', broadcasterId: '2002', userId: '3002' }]);
    expect(messages).toEqual([]);
  });

  it("hands a channel's raids to its raid listeners alone, until they leave; a malformed raid is dropped", async () => {
    await connectedWith('2001', '2002');
    const heard: [string, ChatRaid][] = [];
    const leave = client.onRaid('2001', (raid) => heard.push(['2001', raid]));
    client.onRaid('2002', (raid) => heard.push(['2002', raid]));
    const socket = lastSocket();
    socket.receive(raidFrame('2001', 'carol'));
    socket.receive(raidFrame('2001', 'dave', { to_broadcaster_user_login: undefined }));
    socket.receive(raidFrame('2002', 'erin', { to_broadcaster_user_name: '', viewers: -3 }));
    leave();
    socket.receive(raidFrame('2001', 'frank'));
    expect(heard).toEqual([
      ['2001', { fromBroadcasterId: '2001', toBroadcasterId: 'id-carol', toLogin: 'carol', toName: 'CAROL', viewers: 42 }],
      ['2002', { fromBroadcasterId: '2002', toBroadcasterId: 'id-erin', toLogin: 'erin', toName: 'erin', viewers: 0 }],
    ]);
  });

  it('carries the message a reply answers, and nothing for a message that answers none', async () => {
    const { received } = await connectedWith('2001');
    const reply = {
      parent_message_id: 'p1',
      parent_message_body: 'what a jump',
      parent_user_id: '3002',
      parent_user_name: 'Bob',
      parent_user_login: 'bob',
      thread_message_id: 'p1',
      thread_user_id: '3002',
      thread_user_name: 'Bob',
      thread_user_login: 'bob',
    };
    lastSocket().receive(chatFrame({ broadcasterId: '2001', messageId: 'r1', text: '@bob indeed', reply }));
    lastSocket().receive(chatFrame({ broadcasterId: '2001', messageId: 'r2', reply: { parent_message_id: 'p1' } }));
    lastSocket().receive(chatFrame({ broadcasterId: '2001', messageId: 'plain' }));

    expect(received.get('2001')!.map((m) => [m.id, m.reply])).toEqual([
      ['r1', { parentMessageId: 'p1', parentUserId: '3002', parentUserLogin: 'bob', parentUserName: 'Bob', parentMessageBody: 'what a jump' }],
      ['plain', undefined],
    ]);
    expect('reply' in received.get('2001')![1]).toBe(false);
  });
});

describe('credentials and connection state', () => {
  it.each([
    ['the same values', false, 'token-a', '1001'],
    ['a renewed token of the same user', false, 'token-b', '1001'],
    ['another user id', true, 'token-a', '1002'],
  ])('setCredentials with %s closes the connection: %s', async (_case, closes, token, userId) => {
    await connectedWith('2001');
    const states: boolean[] = [];
    client.onConnectionChange((connected) => states.push(connected));

    client.setCredentials(token, userId);
    await vi.advanceTimersByTimeAsync(10_000);

    expect(sockets[0].closeCalls).toBe(closes ? 1 : 0);
    expect(states).toEqual(closes ? [true, false] : [true]);
    expect(sockets).toHaveLength(1);
  });

  it('a renewed token keeps the subscriptions and authorises the next requests', async () => {
    await connectedWith('2001');
    client.setCredentials('token-b', '1001');
    void client.subscribe('2002', () => {});
    await client.sendMessage('2001', 'hi');

    expect(creations().map((r) => [creationFor(r), r.token])).toEqual([
      ['2001', 'token-a'],
      ['2002', 'token-b'],
    ]);
    expect(sent.filter((r) => r.path === '/helix/chat/messages').map((r) => r.token)).toEqual(['token-b']);
    expect(deletions()).toEqual([]);
  });

  it('connects with the new token when a panel subscribes after a change of credentials', async () => {
    const { listeners } = await connectedWith('2001');
    client.setCredentials('token-b', '1002');
    client.unsubscribe('2001', listeners.get('2001')!);
    void client.subscribe('2001', () => {});
    sockets[1].receive(welcomeFrame('session-2'));
    await settle();

    expect(creations().at(-1)!.token).toBe('token-b');
    expect(JSON.parse(creations().at(-1)!.body!).condition.user_id).toBe('1002');
  });

  it('calls a connection listener at once with the current state, and stops after it unregisters', async () => {
    const before: boolean[] = [];
    client.onConnectionChange((connected) => before.push(connected));
    expect(before).toEqual([false]);

    await connectedWith('2001');
    const after: boolean[] = [];
    const stop = client.onConnectionChange((connected) => after.push(connected));
    stop();
    sockets[0].serverClose();

    expect(before).toEqual([false, true, false]);
    expect(after).toEqual([true]);
  });

  it('ignores the late close and error of a socket it let go, once a newer one is up', async () => {
    const { listeners } = await connectedWith('2001');
    const states: boolean[] = [];
    client.setCredentials('token-b', '1001');
    client.unsubscribe('2001', listeners.get('2001')!);
    void client.subscribe('2001', () => {});
    sockets[1].receive(welcomeFrame('session-2'));
    await settle();
    client.onConnectionChange((connected) => states.push(connected));

    sockets[0].fail();
    await vi.advanceTimersByTimeAsync(10_000);

    expect(states).toEqual([true]);
    expect(watch('2001').last()).toEqual({ kind: 'live' });
    expect(sockets).toHaveLength(2);
    await client.subscribe('2002', () => {});
    expect(JSON.parse(creations().at(-1)!.body!).transport.session_id).toBe('session-2');
  });
});

describe('notifications', () => {
  it('builds the ChatMessage from the event and hands it only to that channel', async () => {
    const { received } = await connectedWith('2001', '2002');
    const fragments = [
      { type: 'text', text: 'hi ', cheermote: null, emote: null, mention: null },
      { type: 'emote', text: 'Kappa', cheermote: null, emote: { id: '25', emote_set_id: '0' }, mention: null },
      { type: 'mention', text: '@bob', cheermote: null, emote: null, mention: { user_id: '9' } },
      { type: 'cheermote', text: 'Cheer100', cheermote: { prefix: 'cheer', bits: 100, tier: 100 }, emote: null, mention: null },
      { type: 'gif', text: '[Yes GIF]', cheermote: null, emote: null, mention: null, gif: { id: 'g1', url: 'https://static-cdn.jtvnw.net/g1.gif' } },
      // A cheermote object Twitch would never send: the fragment stays its text.
      { type: 'cheermote', text: 'Cheer5', cheermote: { prefix: 'cheer', bits: '5' }, emote: null, mention: null },
    ];
    sockets[0].receive(
      chatFrame({
        broadcasterId: '2001',
        messageId: 'm1',
        fragments,
        badges: [{ set_id: 'subscriber', id: '12', info: '13' }],
        chatterId: '3001',
        chatterLogin: 'ann',
        chatterName: 'Ann',
        color: '#FF7F50',
      }),
    );
    sockets[0].receive(chatFrame({ broadcasterId: '2999', messageId: 'm2' }));

    expect(received.get('2002')).toEqual([]);
    expect(received.get('2001')).toEqual([
      {
        id: 'm1',
        userId: '3001',
        userName: 'ann',
        userDisplayName: 'Ann',
        userColor: '#FF7F50',
        fragments: [
          { type: 'text', text: 'hi ' },
          { type: 'emote', text: 'Kappa', emoteId: '25' },
          { type: 'mention', text: '@bob', mentionUserId: '9' },
          { type: 'cheermote', text: 'Cheer100', cheer: { prefix: 'cheer', bits: 100, tier: 100 } },
          { type: 'gif', text: '[Yes GIF]', gifUrl: 'https://static-cdn.jtvnw.net/g1.gif' },
          { type: 'cheermote', text: 'Cheer5' },
        ],
        timestamp: new Date('2024-05-01T12:34:56.123Z'),
        badges: [{ setId: 'subscriber', id: '12' }],
        broadcasterId: '2001',
      },
    ]);
    expect('emoteId' in received.get('2001')![0].fragments[0]).toBe(false);
  });

  it.each([
    ['empty', '', '#9146FF'],
    ['absent', null, '#9146FF'],
    ['set', '#00FF7F', '#00FF7F'],
  ])('a colour that is %s', async (_case, color, expected) => {
    const { received } = await connectedWith('2001');
    sockets[0].receive(chatFrame({ broadcasterId: '2001', messageId: 'm1', color }));
    expect(received.get('2001')![0].userColor).toBe(expected);
  });

  it('shows a message delivered twice once', async () => {
    const { received } = await connectedWith('2001');
    sockets[0].receive(chatFrame({ broadcasterId: '2001', messageId: 'm1', text: 'one' }));
    sockets[0].receive(chatFrame({ broadcasterId: '2001', messageId: 'm1', text: 'one' }));
    sockets[0].receive(chatFrame({ broadcasterId: '2001', messageId: 'm2', text: 'two' }));
    expect(received.get('2001')!.map((m) => m.id)).toEqual(['m1', 'm2']);
  });

  const valid = chatFrame({ broadcasterId: '2001', messageId: 'x' });
  const withEvent = (change: (event: Record<string, unknown>) => void) => {
    const frame = structuredClone(valid);
    change(frame.payload.event);
    return frame;
  };
  it.each([
    ['text that is not JSON', '{"metadata":'],
    ['a JSON array', '[]'],
    ['a binary frame', new ArrayBuffer(4)],
    ['no metadata', { payload: {} }],
    ['a notification without payload', { metadata: { message_type: 'notification' } }],
    ['an event without message_id', withEvent((e) => delete e.message_id)],
    ['fragments that are not a list', withEvent((e) => (e.message = { text: 'x', fragments: 'x' }))],
    ['a fragment without text', withEvent((e) => (e.message = { text: 'x', fragments: [{ type: 'text' }] }))],
    ['an emote without id', withEvent((e) => (e.message = { fragments: [{ type: 'emote', text: 'K', emote: {} }] }))],
    ['badges missing', withEvent((e) => delete e.badges)],
    ['an unreadable timestamp', { ...valid, metadata: { ...valid.metadata, message_timestamp: 'soon' } }],
    ['a welcome without session id', { metadata: { message_type: 'session_welcome' }, payload: { session: {} } }],
    ['a revocation without subscription', { metadata: { message_type: 'revocation' }, payload: {} }],
  ])('drops %s and carries on', async (_case, frame) => {
    const { received } = await connectedWith('2001');
    const log = captureConsole();
    const states: boolean[] = [];
    client.onConnectionChange((connected) => states.push(connected));

    expect(() => sockets[0].receive(frame)).not.toThrow();
    sockets[0].receive(chatFrame({ broadcasterId: '2001', messageId: 'after' }));

    expect(received.get('2001')!.map((m) => m.id)).toEqual(['after']);
    expect(states).toEqual([true]);
    expect(log.lines).toEqual([]);
  });

  it('ignores other notification types and a keepalive', async () => {
    const { received } = await connectedWith('2001');
    const other = chatFrame({ broadcasterId: '2001', messageId: 'f1' });
    other.payload.subscription.type = 'channel.follow';
    sockets[0].receive(other);
    sockets[0].receive(keepaliveFrame());

    expect(received.get('2001')).toEqual([]);
    expect(creations()).toHaveLength(1);
  });
});

describe('subscription replies', () => {
  const refused = (message: string) => ({ kind: 'refused', message, retryAt: expect.any(Number) });
  it.each<[string, Answer, unknown, string, number]>([
    // The default list does not hold the existing one, so its lookup fails and is reported.
    ['already exists', () => json({ status: 409, message: 'subscription already exists' }, 409), { kind: 'live' }, 'error: Failed to look up subscription:', 0],
    ['a refusal with message', () => json({ status: 400, message: 'bad transport' }, 400), refused('bad transport'), 'error: Failed to create subscription:', 5000],
    // Twitch refuses the chat of a banned or timed-out viewer with 403, whatever its text says.
    ['a 403', () => json({ status: 403, message: 'subscription missing proper authorization' }, 403), { kind: 'banned', retryAt: expect.any(Number) }, 'error: Failed to create subscription:', 60_000],
    ['a refusal with an empty message', () => json({ message: '' }, 400), refused('Failed to subscribe to chat'), 'error: Failed to create subscription:', 5000],
    ['a refusal that is not JSON', () => new Response('Bad Gateway', { status: 502 }), refused('Failed to subscribe to chat'), 'error: Failed to create subscription:', 5000],
    ['a failed request', () => Promise.reject(new TypeError('Failed to fetch')), refused('Failed to subscribe to chat'), 'error: Failed to create subscription:', 5000],
    ['a success without data[0].id', () => json({ data: [] }, 202), refused('Failed to subscribe to chat'), 'error: Failed to create subscription:', 5000],
  ])('%s', async (_case, refusal, state, logged, retryAfter) => {
    const log = captureConsole();
    await connectedWith();
    const channel = watch('2001');
    answer = (request) => (request.method === 'POST' ? refusal(request) : twitch(request));

    await client.subscribe('2001', () => {});

    expect(channel.last()).toEqual(state);
    expect(log.lines.find((l) => `${l.level}: ${String(l.args[0])}` === logged)!.args).toHaveLength(2);
    // A second panel does not jump the wait; the refused channel is tried again on its schedule alone.
    answer = twitch;
    await client.subscribe('2001', () => {});
    expect(creations()).toHaveLength(1);
    if (retryAfter === 0) return;
    await advanceKeptAlive(retryAfter - 1);
    expect(creations()).toHaveLength(1);
    await advanceKeptAlive(1);
    expect(creations()).toHaveLength(2);
    expect(channel.last()).toEqual({ kind: 'live' });
  });

  it('shows a refusal only in its own channel, whatever the others do', async () => {
    const log = captureConsole();
    await connectedWith();
    const [banned, other] = [watch('2001'), watch('2002')];
    answer = (request) =>
      request.method === 'POST' && creationFor(request) === '2001' ? json({ message: 'nope', status: 403 }, 403) : twitch(request);
    await client.subscribe('2001', () => {});
    await client.subscribe('2002', () => {});

    expect(banned.last()).toEqual({ kind: 'banned', retryAt: Date.now() + 60_000 });
    expect(other.last()).toEqual({ kind: 'live' });
    expect(log.lines.find((l) => l.level === 'error')!.args).toEqual([
      'Failed to create subscription:',
      { message: 'nope', status: 403 },
    ]);
  });

  it('waits for the Ratelimit-Reset of a 429 that stays, and one minute without it', async () => {
    captureConsole();
    await connectedWith();
    const resetIn = (seconds: number) => ({ 'Ratelimit-Remaining': '5', 'Ratelimit-Reset': String(Math.floor(Date.now() / 1000) + seconds) });
    let refusals = 6;
    answer = (request) => {
      if (request.method !== 'POST') return twitch(request);
      refusals -= 1;
      if (refusals >= 3) return new Response('{"message":"join limit"}', { status: 429, headers: resetIn(20) });
      // Points left in the bucket: another limit than the Helix bucket, so only this request waits.
      if (refusals >= 0) return new Response('{"message":"join limit"}', { status: 429, headers: { 'Ratelimit-Remaining': '5' } });
      return twitch(request);
    };
    const channel = watch('2001');
    void client.subscribe('2001', () => {});
    // The limiter's three tries, 20 s apart, then the channel's own wait for the reset.
    await advanceKeptAlive(40_000);
    expect(creations()).toHaveLength(3);
    expect(channel.last()).toEqual(refused('join limit'));
    await advanceKeptAlive(20_000);
    expect(creations()).toHaveLength(4);
    // Without a reset the limiter waits a minute between its tries, and the channel a minute after them.
    await advanceKeptAlive(2 * 60_000 + 60_000);
    expect(creations()).toHaveLength(7);
    expect(channel.last()).toEqual({ kind: 'live' });
  });

  describe('a creation answered 409', () => {
    const conflict = () => json({ error: 'Conflict', status: 409, message: 'subscription already exists' }, 409);
    const listed = (id: string, broadcasterId: string, sessionId: string, type = 'channel.chat.message') => ({
      id,
      status: 'enabled',
      type,
      version: '1',
      condition: { broadcaster_user_id: broadcasterId, user_id: '1001' },
      transport: { method: 'websocket', session_id: sessionId },
    });
    /** The user's list in pages: page `n` carries the cursor `c<n+1>` unless it is the last. */
    const pagedList = (pages: unknown[][]) => (request: SentRequest) => {
      const after = request.url.searchParams.get('after');
      const index = after === null ? 0 : Number(after.slice(1));
      const pagination = index + 1 < pages.length ? { cursor: `c${index + 1}` } : {};
      return json({ data: pages[index], pagination });
    };
    const lookups = () => sent.filter((r) => r.path === SUBSCRIPTIONS && r.method === 'GET');

    it.each([
      {
        name: 'finds the id of this session over every page, and deletes it when the last listener leaves',
        pages: [
          [listed('other-channel', '2002', 'session-1'), listed('other-type', '2001', 'session-1', 'channel.follow')],
          [listed('stale-session', '2001', 'session-0')],
          [listed('sub-found', '2001', 'session-1')],
        ],
        deleted: ['?id=sub-found'],
        lookupError: false,
      },
      { name: 'finds nothing: logs it, reports no error, sends no deletion', pages: [[]], deleted: [], lookupError: true },
      {
        // Another device of the user's may be reading it.
        name: 'leaves the subscription of another session alone, as it finds nothing of its own',
        pages: [[listed('stale-session', '2001', 'session-0')]],
        deleted: [],
        lookupError: true,
      },
    ])('$name', async ({ pages, deleted, lookupError }) => {
      const log = captureConsole();
      await connectedWith();
      const channel = watch('2001');
      const list = pagedList(pages);
      answer = (request) => {
        if (isChatCreation(request)) return conflict();
        if (request.method === 'GET') return list(request);
        return twitch(request);
      };
      const first = () => {};
      const second = () => {};

      await client.subscribe('2001', first);
      await client.subscribe('2001', second);
      expect(creations()).toHaveLength(1);
      expect(channel.last()).toEqual({ kind: 'live' });
      // Every page is read, in order, each with both filters.
      expect(lookups().map((r) => Object.fromEntries(r.url.searchParams))).toEqual(
        pages.map((_, i) => ({ type: 'channel.chat.message', ...(i > 0 ? { after: `c${i}` } : {}) })),
      );
      expect(log.heads().includes('error: Failed to look up subscription:')).toBe(lookupError);

      client.unsubscribe('2001', first);
      expect(deletions()).toEqual([]);
      client.unsubscribe('2001', second);
      await settle();
      expect(deletions().map((r) => r.url.search)).toEqual(deleted);
    });

    it('a lookup that fails is logged and the channel is not created again on this session', async () => {
      await connectedWith();
      const log = captureConsole();
      answer = (request) => {
        if (isChatCreation(request)) return conflict();
        if (request.method === 'GET') return Promise.reject(new TypeError('Failed to fetch'));
        return twitch(request);
      };
      const listener = () => {};
      await client.subscribe('2001', listener);
      await client.subscribe('2001', () => {});

      expect(creations()).toHaveLength(1);
      expect(log.heads()).toEqual(['error: Failed to look up subscription:']);
    });
  });

  it('logs a failed deletion and tells no listener', async () => {
    const { listeners } = await connectedWith('2001', '2002');
    const log = captureConsole();
    const other = watch('2002');
    answer = (request) => (request.method === 'DELETE' ? Promise.reject(new TypeError('Failed to fetch')) : twitch(request));

    client.unsubscribe('2001', listeners.get('2001')!);
    await settle();

    // One line for each of the channel's subscriptions.
    expect(log.heads()).toEqual(Array(CHANNEL_TYPES.length).fill('error: Failed to delete subscription:'));
    expect(other.states).toEqual([{ kind: 'live' }]);
  });

  it('forgets a reply that comes after its session ended, and subscribes again on the next one', async () => {
    await connectedWith('2002');
    let reply!: (response: Response) => void;
    answer = (request) => (isChatCreation(request) ? new Promise((resolve) => (reply = resolve)) : twitch(request));
    void client.subscribe('2001', () => {});
    await settle();
    sockets[0].serverClose();
    reply(json({ data: [{ id: 'sub-old-session' }] }, 202));
    await settle();

    answer = twitch;
    await vi.advanceTimersByTimeAsync(3000);
    sockets[1].receive(welcomeFrame('session-2'));
    await settle();

    expect(creations().slice(-2).map(creationFor)).toEqual(['2002', '2001']);
  });
});

describe('sendMessage', () => {
  const messages = () => sent.filter((r) => r.path === '/helix/chat/messages');

  it('posts the trimmed text with the keys in order', async () => {
    await client.sendMessage('2001', '  hello there \n');
    expect(messages()[0].body).toBe('{"broadcaster_id":"2001","sender_id":"1001","message":"hello there"}');
    expect(messages()[0].headers['content-type']).toBe('application/json');
  });

  it('posts a reply with the id of the message it answers', async () => {
    await client.sendMessage('2001', 'the left one', 'parent-1');
    expect(messages()[0].body).toBe('{"broadcaster_id":"2001","sender_id":"1001","message":"the left one","reply_parent_message_id":"parent-1"}');
  });

  it('makes no request for spaces alone or without credentials', async () => {
    await expect(client.sendMessage('2001', '   \t ')).resolves.toBeUndefined();
    await expect(new EventSubChatClient().sendMessage('2001', 'hi')).resolves.toBeUndefined();
    expect(sent).toHaveLength(0);
  });

  it.each<[string, Answer, string]>([
    ['a refusal with message', () => json({ status: 403, message: 'You are banned' }, 403), 'You are banned'],
    ['a refusal without message', () => json({ status: 400 }, 400), 'Failed to send message'],
    ['a dropped message', () => json({ data: [{ is_sent: false, drop_reason: { code: 'x', message: 'Your message is being checked by mods' } }] }), 'Your message is being checked by mods'],
    ['a dropped message without reason', () => json({ data: [{ is_sent: false, drop_reason: null }] }), 'Failed to send message'],
  ])('fails on %s with the text to show', async (_case, reply, text) => {
    answer = reply;
    await expect(client.sendMessage('2001', 'hi')).rejects.toThrow(new Error(text));
  });

  it('passes a failed request and an unreadable refusal on unchanged', async () => {
    const failure = new TypeError('Failed to fetch');
    answer = () => Promise.reject(failure);
    await expect(client.sendMessage('2001', 'hi')).rejects.toBe(failure);
    answer = () => new Response('oops', { status: 500 });
    await expect(client.sendMessage('2001', 'hi')).rejects.toBeInstanceOf(SyntaxError);
  });
});

describe('losing and regaining the connection', () => {
  it('counts down to the reconnect, subscribes every listened channel again and says what was missed', async () => {
    await connectedWith('2001', '2002');
    const log = captureConsole();
    const states: boolean[] = [];
    client.onConnectionChange((connected) => states.push(connected));
    const [first, second] = [watch('2001'), watch('2002')];

    sockets[0].fail();
    expect(first.last()).toEqual({ kind: 'reconnecting', retryAt: Date.now() + 1000 });
    await vi.advanceTimersByTimeAsync(999);
    expect(sockets).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(sockets).toHaveLength(2);
    expect(first.last()).toEqual({ kind: 'connecting' });
    sockets[1].receive(welcomeFrame('session-2'));
    await settle();

    expect(states).toEqual([true, false, true]);
    expect(log.heads().slice(0, 2)).toEqual(['error: EventSub WebSocket error', 'warn: EventSub WebSocket closed']);
    expect(creations().slice(2).map((r) => [creationFor(r), JSON.parse(r.body!).transport.session_id])).toEqual([
      ['2001', 'session-2'],
      ['2002', 'session-2'],
    ]);
    for (const channel of [first, second]) {
      expect(channel.last()).toEqual({ kind: 'live' });
      expect(channel.notices).toEqual(['Reconnected; messages sent meanwhile are not shown']);
    }
  });

  it.each([
    { name: 'a lost network backs off, doubling', codes: [1006, 1006, 1006, 1006, 1006, 1006, 1006], waits: [1000, 2000, 4000, 8000, 16_000, 30_000, 30_000] },
    { name: 'Twitch\'s network and server closes count as lost network', codes: [4000, 4005, 4006, 1000], waits: [1000, 2000, 4000, 8000] },
    { name: 'an unknown code counts as lost network', codes: [4999, 4999], waits: [1000, 2000] },
    { name: 'unused, expired grace and bad reconnect URL connect fresh', codes: [4003, 4004, 4007, 4003], waits: [1000, 1000, 1000, 1000] },
    { name: 'our own faults are backed off too', codes: [4001, 4002], waits: [1000, 2000], loud: true },
  ])('$name', async ({ codes, waits, loud }) => {
    await connectedWith('2001');
    const log = captureConsole();
    for (const [index, code] of codes.entries()) {
      lastSocket().serverClose(code);
      const count = sockets.length;
      await vi.advanceTimersByTimeAsync(waits[index] - 1);
      expect(sockets).toHaveLength(count);
      await vi.advanceTimersByTimeAsync(1);
      expect(sockets).toHaveLength(count + 1);
    }
    expect(log.heads().includes('error: EventSub closed the connection for a fault of this client, close code')).toBe(loud ?? false);
  });

  it('starts the schedule again once Twitch takes a subscription', async () => {
    await connectedWith('2001');
    for (const wait of [1000, 2000]) {
      lastSocket().serverClose(1006);
      await vi.advanceTimersByTimeAsync(wait);
    }
    lastSocket().receive(welcomeFrame('session-3'));
    await settle();
    lastSocket().serverClose(1006);
    const count = sockets.length;
    await vi.advanceTimersByTimeAsync(1000);
    expect(sockets).toHaveLength(count + 1);
  });

  it('reconnects at once when the browser is online again, or the user asks', async () => {
    await connectedWith('2001');
    sockets[0].serverClose(1006);
    window.dispatchEvent(new Event('online'));
    expect(sockets).toHaveLength(2);
    sockets[1].serverClose(1006);
    client.retryNow();
    expect(sockets).toHaveLength(3);
    // `online` while connecting adds nothing, and the timer let go of opens nothing either.
    window.dispatchEvent(new Event('online'));
    await vi.advanceTimersByTimeAsync(5000);
    expect(sockets).toHaveLength(3);
  });

  it('treats a socket silent past its keepalive timeout as dead', async () => {
    void client.subscribe('2001', () => {});
    sockets[0].receive(welcomeFrame('session-1', 10));
    await settle();
    const states: boolean[] = [];
    client.onConnectionChange((connected) => states.push(connected));

    // Any frame proves the socket alive.
    await vi.advanceTimersByTimeAsync(9000);
    sockets[0].receive(keepaliveFrame());
    await vi.advanceTimersByTimeAsync(14_999);
    expect(states).toEqual([true]);

    await vi.advanceTimersByTimeAsync(1);
    expect(states).toEqual([true, false]);
    expect(sockets[0].closeCalls).toBe(1);
    await vi.advanceTimersByTimeAsync(3000);
    expect(sockets).toHaveLength(2);
    sockets[0].serverClose();
    expect(states).toEqual([true, false]);
  });

  it('gives up on a socket that never sends its welcome', async () => {
    void client.subscribe('2001', () => {});
    sockets[0].open();
    await vi.advanceTimersByTimeAsync(15_000);
    expect(sockets[0].closeCalls).toBe(1);
    await vi.advanceTimersByTimeAsync(3000);
    expect(sockets).toHaveLength(2);
  });
});

describe('session_reconnect', () => {
  const reconnectUrl = `${TWITCH_EVENTSUB_URL}?challenge=abc`;

  it('moves to the reconnect URL without a gap, a duplicate or a new subscription', async () => {
    const { received } = await connectedWith('2001');
    const log = captureConsole();
    const states: boolean[] = [];
    client.onConnectionChange((connected) => states.push(connected));
    const ids = () => received.get('2001')!.map((m) => m.id);

    sockets[0].receive(reconnectFrame('session-1', reconnectUrl));
    expect(sockets).toHaveLength(2);
    expect(sockets[1].url).toBe(reconnectUrl);
    sockets[0].receive(chatFrame({ broadcasterId: '2001', messageId: 'before' }));
    sockets[1].receive(welcomeFrame('session-1'));
    // Still on its way on the old socket; then one that both sockets carry.
    sockets[0].receive(chatFrame({ broadcasterId: '2001', messageId: 'in-flight' }));
    sockets[0].receive(chatFrame({ broadcasterId: '2001', messageId: 'overlap' }));
    sockets[1].receive(chatFrame({ broadcasterId: '2001', messageId: 'overlap' }));
    sockets[0].serverClose(4004);
    sockets[1].receive(chatFrame({ broadcasterId: '2001', messageId: 'after' }));
    await settle();

    expect(ids()).toEqual(['before', 'in-flight', 'overlap', 'after']);
    expect(creations()).toHaveLength(1);
    expect(states).toEqual([true]);
    expect(log.lines).toEqual([]);
    await client.subscribe('2002', () => {});
    expect(JSON.parse(creations()[1].body!).transport.session_id).toBe('session-1');
  });

  it('closes the old socket itself when Twitch does not', async () => {
    await connectedWith('2001');
    sockets[0].receive(reconnectFrame('session-1', reconnectUrl));
    sockets[1].receive(welcomeFrame('session-1'));
    await vi.advanceTimersByTimeAsync(2000);
    expect(sockets.map((s) => s.closeCalls)).toEqual([1, 0]);
  });

  it('keeps every subscription when the new welcome brings another session id, and deletes them all at the end', async () => {
    const { received, listeners } = await connectedWith('2001', '2002');
    const ids = () => [...received.values()].flat().map((m) => m.id);

    sockets[0].receive(reconnectFrame('session-1', reconnectUrl));
    sockets[0].receive(chatFrame({ broadcasterId: '2001', messageId: 'old' }));
    sockets[1].receive(welcomeFrame('session-9'));
    sockets[0].receive(chatFrame({ broadcasterId: '2002', messageId: 'in-flight' }));
    sockets[1].receive(chatFrame({ broadcasterId: '2001', messageId: 'new' }));
    sockets[0].serverClose(4004);
    await settle();

    expect(ids()).toEqual(['old', 'new', 'in-flight']);
    expect(creations()).toHaveLength(2);
    // A channel added afterwards goes on the new session.
    const third = () => {};
    await client.subscribe('2003', third);
    expect(creations().slice(2).map((r) => JSON.parse(r.body!).transport.session_id)).toEqual(['session-9']);

    client.unsubscribe('2001', listeners.get('2001')!);
    client.unsubscribe('2002', listeners.get('2002')!);
    client.unsubscribe('2003', third);
    expect(deletions().map((r) => r.url.search)).toEqual(['?id=sub-2001', '?id=sub-2002', '?id=sub-2003']);
  });

  it('a reply to a creation sent before the handover still counts after it', async () => {
    await connectedWith('2002');
    let reply!: (response: Response) => void;
    answer = (request) => (isChatCreation(request) ? new Promise((resolve) => (reply = resolve)) : twitch(request));
    const listener = () => {};
    void client.subscribe('2001', listener);
    await settle();
    sockets[0].receive(reconnectFrame('session-1', reconnectUrl));
    sockets[1].receive(welcomeFrame('session-9'));
    reply(json({ data: [{ id: 'sub-before-move' }] }, 202));
    await settle();

    answer = twitch;
    client.unsubscribe('2001', listener);
    expect(deletions().map((r) => r.url.search)).toEqual(['?id=sub-before-move']);
  });

  it('carries on with the new socket when the old one closes before its welcome', async () => {
    await connectedWith('2001');
    const states: boolean[] = [];
    client.onConnectionChange((connected) => states.push(connected));
    sockets[0].receive(reconnectFrame('session-1', reconnectUrl));
    sockets[0].serverClose(4004);
    sockets[1].receive(welcomeFrame('session-2'));
    await settle();

    expect(states).toEqual([true, false, true]);
    // The session moved with its subscription: nothing to create again.
    expect(creations()).toHaveLength(1);
    expect(sockets).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(3000);
    expect(sockets).toHaveLength(2);
  });

  it.each([
    ['another scheme', TWITCH_EVENTSUB_URL.replace(/^wss?:/, (s) => (s === 'wss:' ? 'ws:' : 'wss:'))],
    ['no URL', ''],
    ['a malformed URL', 'not a url'],
  ])('stays on the current socket for %s', async (_case, url) => {
    await connectedWith('2001');
    sockets[0].receive(reconnectFrame('session-1', url));
    expect(sockets).toHaveLength(1);
  });
});

describe('revocations', () => {
  const log = () => captureConsole();

  // Twitch revokes each of the channel's subscriptions with a frame of its own.
  const revokedAll = (withCondition: boolean) =>
    [CHAT_MESSAGE, ...OTHER_TYPES].map((type) =>
      revocationFrame(subscriptionId('2001', type), 'chat_user_banned', withCondition ? '2001' : null, type),
    );
  it.each([
    { name: 'a ban or timeout named by its condition', frames: revokedAll(true) },
    { name: 'a ban or timeout without a condition, found by its id', frames: revokedAll(false) },
  ])('$name: only that channel is banned, tried again on the ban schedule, and says when chat is back', async ({ frames }) => {
    await connectedWith('2001', '2002');
    const lines = log();
    const [banned, other] = [watch('2001'), watch('2002')];
    let refuse = 2;
    answer = (request) => {
      if (!isChatCreation(request) || creationFor(request) !== '2001' || refuse === 0) return twitch(request);
      refuse -= 1;
      return json({ status: 403, message: 'subscription missing proper authorization' }, 403);
    };
    for (const frame of frames) lastSocket().receive(frame);
    expect(banned.last()).toEqual({ kind: 'banned', retryAt: Date.now() + 60_000 });
    expect(other.last()).toEqual({ kind: 'live' });

    // Refused at 1 min and 3 min (2 min later), taken at 8 min (5 min later).
    const triedAt: number[] = [];
    const start = Date.now();
    answer = ((inner) => (request: SentRequest) => {
      if (isChatCreation(request) && creationFor(request) === '2001') triedAt.push(Date.now() - start);
      return inner(request);
    })(answer);
    await advanceKeptAlive(8 * 60_000);
    expect(triedAt).toEqual([60_000, 3 * 60_000, 8 * 60_000]);
    expect(banned.last()).toEqual({ kind: 'live' });
    expect(banned.notices).toEqual(['Chat is back']);
    expect(other.notices).toEqual([]);
    // The ban itself is no failure of ours: no line says the revocation went wrong.
    expect(lines.heads().filter((head) => head.startsWith('error: EventSub'))).toEqual([]);
  });

  it.each(['authorization_revoked', 'user_removed'])('%s ends the session once, however many subscriptions it ends', async (status) => {
    await connectedWith('2001', '2002');
    log();
    const ended = vi.fn();
    client.onSessionRevoked(ended);
    lastSocket().receive(revocationFrame('sub-2001', status, '2001'));
    lastSocket().receive(revocationFrame('sub-2002', status, '2002'));
    await advanceKeptAlive(60_000);
    expect(ended).toHaveBeenCalledTimes(1);
    expect(creations()).toHaveLength(2);
  });

  it.each([
    { status: 'moderator_removed', type: 'channel.chat.message', retried: ['channel.chat.message'] },
    { status: 'version_removed', type: 'channel.chat.clear', retried: ['channel.chat.clear'] },
    { status: 'a_status_yet_unknown', type: 'channel.chat.message', retried: ['channel.chat.message'] },
    { status: null, type: 'channel.chat.message', retried: ['channel.chat.message'] },
    // A type the client never made: the nearest case is losing all of the channel's.
    { status: 'moderator_removed', type: 'channel.unheard_of', retried: CHANNEL_TYPES },
  ])('$status of $type is logged and created again like a failed creation', async ({ status, type, retried }) => {
    await connectedWith('2001', '2002');
    const lines = log();
    const channel = watch('2001');
    sent.length = 0;
    lastSocket().receive(revocationFrame(`sub-2001-x`, status, '2001', type));
    expect(lines.heads()).toEqual(['error: EventSub subscription revoked:']);
    await advanceKeptAlive(4999);
    expect(allCreations()).toEqual([]);
    await advanceKeptAlive(1);
    await settle();
    expect(allCreations().map(typeOf).sort()).toEqual([...retried].sort());
    expect(allCreations().map(creationFor)).toEqual(retried.map(() => '2001'));
    expect(channel.last()).toEqual({ kind: 'live' });
  });

  it('a revocation of a channel nobody listens to changes nothing', async () => {
    await connectedWith('2001');
    const lines = log();
    lastSocket().receive(revocationFrame('sub-9999', 'chat_user_banned', '9999'));
    lastSocket().receive(revocationFrame('sub-9999', 'moderator_removed'));
    await advanceKeptAlive(60_000);
    expect(allCreations()).toHaveLength(CHANNEL_TYPES.length);
    expect(lines.heads()).toEqual([]);
  });
});

describe('retries under total refusal', () => {
  const nine = ['2001', '2002', '2003', '2004', '2005', '2006', '2007', '2008', '2009'];

  it.each([
    { name: 'every creation answered 503', refusal: () => json({ message: 'Service Unavailable' }, 503) },
    { name: 'every creation answered 500', refusal: () => json({ message: 'Internal Server Error' }, 500) },
    { name: 'every creation answered 403', refusal: () => json({ message: 'subscription missing proper authorization' }, 403) },
    { name: 'every creation failing on the way', refusal: () => Promise.reject(new TypeError('Failed to fetch')) },
  ])('$name: nine channels make fewer than 150 requests in 10 minutes', async ({ refusal }) => {
    captureConsole();
    answer = (request) => (request.method === 'POST' ? refusal() : twitch(request));
    await connectedWith(...nine);
    await advanceKeptAlive(10 * 60_000);
    const requests = sent.filter((request) => request.path === SUBSCRIPTIONS);
    expect(requests.length).toBeGreaterThan(nine.length);
    expect(requests.length).toBeLessThan(150);
  });
});

describe('the join budget', () => {
  const nine = ['2001', '2002', '2003', '2004', '2005', '2006', '2007', '2008', '2009'];

  it('spreads the joins of quick reconnects over 20 per 10 s, the active channel first in each', async () => {
    client.setActiveChannel('2007');
    await connectedWith(...nine);
    const batches: string[][] = [creations().map(creationFor)];
    for (let reconnect = 0; reconnect < 3; reconnect += 1) {
      const before = creations().length;
      lastSocket().serverClose(4000);
      client.retryNow();
      lastSocket().receive(welcomeFrame(`session-${reconnect + 2}`));
      await settle();
      batches.push(creations().slice(before).map(creationFor));
    }
    await advanceKeptAlive(30_000);

    const joinTimes = creations().map((request) => request.at);
    for (const [index, at] of joinTimes.entries()) {
      expect(joinTimes.filter((other) => other >= at && other < at + 10_000).length, `joins from #${index}`).toBeLessThanOrEqual(20);
    }
    // The first two sessions fit the budget; the third gets two at once, the fourth none until the window moves.
    expect(batches.map((batch) => batch.length)).toEqual([9, 9, 2, 0]);
    expect(batches[1][0]).toBe('2007');
    expect(batches[2][0]).toBe('2007');
    // The last session ends with every channel subscribed on it.
    const lastSession = creations().filter((request) => JSON.parse(request.body!).transport.session_id === 'session-4');
    expect(lastSession.map(creationFor).sort()).toEqual(nine);
    expect(lastSession[0].at).toBeGreaterThanOrEqual(joinTimes[0] + 10_000);
  });
});

describe('faults in handling a frame', () => {
  it('stay inside the socket handler: logged, and the next frame is handled', async () => {
    const { received } = await connectedWith('2001');
    const log = captureConsole();
    let fail = true;
    void client.subscribe('2001', () => {
      if (fail) {
        fail = false;
        throw new Error('a listener broke');
      }
    });
    await settle();
    lastSocket().receive(chatFrame({ broadcasterId: '2001', messageId: 'first' }));
    lastSocket().receive(chatFrame({ broadcasterId: '2001', messageId: 'second' }));
    expect(received.get('2001')!.map((m) => m.id)).toEqual(['first', 'second']);
    expect(log.heads()).toEqual(['error: EventSub frame handling failed:']);
  });
});
