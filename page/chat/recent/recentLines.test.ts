import { describe, expect, it } from 'vitest';
import type { ChatMessage } from '../client/chatTypes';
import { parseIrcLine, unescapeTagValue } from './ircLine';
import { fragmentsByEmotes, readRecentLines } from './recentLines';

const ROOM = '2001';
const TS = 1_700_000_000_000;

/** A PRIVMSG line as the service keeps it, with the tags Twitch sends and the service's own. */
function privmsg(id: string, text: string, tags: Record<string, string> = {}, nick = 'chatter') {
  const all = {
    'rm-received-ts': String(TS + 5), historical: '1', 'badge-info': '', badges: 'moderator/1,subscriber/12', color: '#1E90FF',
    'display-name': 'Chatter', emotes: '', flags: '', id, mod: '1', 'room-id': ROOM, subscriber: '1', 'tmi-sent-ts': String(TS),
    turbo: '0', 'user-id': '3001', 'user-type': 'mod', ...tags,
  };
  const tagText = Object.entries(all).map(([key, value]) => `${key}=${value}`).join(';');
  return `@${tagText} :${nick}!${nick}@${nick}.tmi.twitch.tv PRIVMSG #channel :${text}`;
}

const texts = (messages: ChatMessage[]) => messages.map((m) => m.fragments.map((f) => f.text).join(''));

describe('tag values', () => {
  it.each([
    ['plain', 'plain'],
    ['a\\sb', 'a b'],
    ['semi\\:colon', 'semi;colon'],
    ['back\\\\slash', 'back\\slash'],
    ['line\\rbreak\\n', 'line\rbreak\n'],
    ['unknown\\x', 'unknownx'],
    ['trailing\\', 'trailing'],
    ['\\\\s', '\\s'],
  ])('%j unescapes to %j', (raw, value) => {
    expect(unescapeTagValue(raw)).toBe(value);
  });
});

describe('IRC lines', () => {
  it.each([
    ['no command', '@id=1 :nick!nick@host'],
    ['a tag block without an end', '@id=1;color=#fff'],
    ['an empty tag name', '@=x :nick!n@h PRIVMSG #c :hi'],
    ['a command that is no word', '@id=1 :n!n@h PR1VMSG #c :hi'],
    ['nothing', ''],
  ])('%s does not parse', (_case, line) => {
    expect(parseIrcLine(line)).toBeNull();
  });

  it('keeps a trailing parameter whole, colons and spaces included', () => {
    expect(parseIrcLine(':n!n@h PRIVMSG #c :a :b  c')).toEqual({ tags: new Map(), nick: 'n', command: 'PRIVMSG', params: ['#c', 'a :b  c'] });
  });
});

describe('emotes by position', () => {
  it.each<[string, string, [string, string, string?][]]>([
    ['Kappa hi Kappa', '25:0-4,9-13', [['emote', 'Kappa', '25'], ['text', ' hi '], ['emote', 'Kappa', '25']]],
    // Code points, not UTF-16 units: the emoji counts once.
    ['😀 Kappa', '25:2-6', [['text', '😀 '], ['emote', 'Kappa', '25']]],
    ['a LUL b Kappa', '25:8-12/425618:2-4', [['text', 'a '], ['emote', 'LUL', '425618'], ['text', ' b '], ['emote', 'Kappa', '25']]],
    ['short', '25:2-40', [['text', 'short']]],
    ['Kappa', '25:0-4,2-3', [['emote', 'Kappa', '25']]],
    ['Kappa', 'junk', [['text', 'Kappa']]],
    ['Kappa', '', [['text', 'Kappa']]],
  ])('%j with %j', (text, tag, shown) => {
    expect(fragmentsByEmotes(text, tag).map((f) => [f.type, f.text, ...(f.emoteId ? [f.emoteId] : [])])).toEqual(shown);
  });
});

describe('recent lines', () => {
  it('reads a message with its tags: id, name, colour, badges, time, and unescaped values', () => {
    const [message] = readRecentLines([privmsg('m1', 'hello Kappa', { emotes: '25:6-10', 'display-name': 'Chat\\sFox' })], ROOM);
    expect(message).toEqual({
      id: 'm1',
      userId: '3001',
      userName: 'chatter',
      userDisplayName: 'Chat Fox',
      userColor: '#1E90FF',
      fragments: [{ type: 'text', text: 'hello ' }, { type: 'emote', text: 'Kappa', emoteId: '25' }],
      timestamp: new Date(TS),
      badges: [{ setId: 'moderator', id: '1' }, { setId: 'subscriber', id: '12' }],
      broadcasterId: ROOM,
    });
  });

  it('reads a reply from its tags, and a /me line as an action', () => {
    const [reply, action] = readRecentLines(
      [
        privmsg('m2', '@parent yes', {
          'reply-parent-msg-id': 'm1', 'reply-parent-user-id': '3002', 'reply-parent-user-login': 'parent',
          'reply-parent-display-name': 'Parent', 'reply-parent-msg-body': 'is\\sit\\:\\sthis?',
        }),
        privmsg('m3', '\u0001ACTION waves Kappa\u0001', { emotes: '25:6-10' }),
      ],
      ROOM,
    );
    expect(reply.reply).toEqual({ parentMessageId: 'm1', parentUserId: '3002', parentUserLogin: 'parent', parentUserName: 'Parent', parentMessageBody: 'is it; this?' });
    expect([action.action, action.fragments]).toEqual([true, [{ type: 'text', text: 'waves ' }, { type: 'emote', text: 'Kappa', emoteId: '25' }]]);
  });

  it('leaves out what a later CLEARMSG or CLEARCHAT removed, and nothing said after it', () => {
    const other = { 'user-id': '3002', 'display-name': 'Other' };
    const lines = [
      privmsg('a', 'first'),
      privmsg('b', 'deleted'),
      `@login=chatter;room-id=${ROOM};target-msg-id=b;tmi-sent-ts=${TS} :tmi.twitch.tv CLEARMSG #channel :deleted`,
      privmsg('c', 'banned soon', other, 'other'),
      `@room-id=${ROOM};target-user-id=3002;tmi-sent-ts=${TS} :tmi.twitch.tv CLEARCHAT #channel :other`,
      privmsg('d', 'after the ban'),
    ];
    expect(texts(readRecentLines(lines, ROOM))).toEqual(['first', 'after the ban']);
    const cleared = [...lines, `@room-id=${ROOM};tmi-sent-ts=${TS} :tmi.twitch.tv CLEARCHAT #channel`, privmsg('e', 'fresh start')];
    expect(texts(readRecentLines(cleared, ROOM))).toEqual(['fresh start']);
  });

  it('skips malformed lines, other commands, other rooms and lines without what a message needs; unknown tags change nothing', () => {
    const lines = [
      'not an irc line',
      42,
      privmsg('x1', 'no id', { id: '' }),
      privmsg('x2', 'no time', { 'tmi-sent-ts': 'soon' }),
      privmsg('x3', 'other room', { 'room-id': '9999' }),
      `@id=x4;room-id=${ROOM};tmi-sent-ts=${TS} :tmi.twitch.tv USERSTATE #channel`,
      `@msg-id=slow_on :tmi.twitch.tv NOTICE #channel :This room is now in slow mode.`,
      privmsg('ok', 'kept', { 'some-future-tag': 'x\\sy', 'client-nonce': 'abc' }),
    ];
    expect(readRecentLines(lines, ROOM).map((m) => m.id)).toEqual(['ok']);
  });

  it('nothing of a line becomes markup: names and texts stay text', () => {
    const [message] = readRecentLines([privmsg('m', '<img src=x onerror=alert(1)>', { 'display-name': '<b>x</b>', color: 'red;background:url(x)' })], ROOM);
    expect([message.userDisplayName, message.fragments[0].text]).toEqual(['<b>x</b>', '<img src=x onerror=alert(1)>']);
  });
});
