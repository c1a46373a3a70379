import { DEFAULT_CHAT_COLOR } from '../client/eventSubFrames';
import type { ChatBadge, ChatFragment, ChatMessage, ChatReply } from '../client/chatTypes';
import { type IrcLine, parseIrcLine } from './ircLine';

/** The old chat's action marker around a `/me` text. */
const ACTION_START = '\u0001ACTION ';
const ACTION_END = '\u0001';

/** A `/me` text without its marker, or null for another text. */
function actionText(body: string): string | null {
  return body.startsWith(ACTION_START) && body.endsWith(ACTION_END) && body.length > ACTION_START.length
    ? body.slice(ACTION_START.length, -ACTION_END.length)
    : null;
}

function badges(value: string | undefined): ChatBadge[] {
  if (!value) return [];
  return value
    .split(',')
    .map((badge) => badge.split('/'))
    .filter((parts) => parts.length === 2 && parts[0] !== '' && parts[1] !== '')
    .map(([setId, id]) => ({ setId, id }));
}

/**
 * The text cut into fragments by the emotes tag ("25:0-4,12-16/1902:6-10"): each range is the emote's first and
 * last character, counted in code points, so an emoji before an emote does not move it. Ranges that overlap, run
 * past the text or do not parse leave the text as it is there.
 */
export function fragmentsByEmotes(text: string, emotes: string | undefined): ChatFragment[] {
  const chars = Array.from(text);
  const ranges: { start: number; end: number; id: string }[] = [];
  for (const entry of (emotes ?? '').split('/')) {
    const [id, positions] = entry.split(':');
    if (!id || !positions) continue;
    for (const position of positions.split(',')) {
      const match = /^(\d+)-(\d+)$/.exec(position);
      if (!match) continue;
      const start = Number(match[1]);
      const end = Number(match[2]);
      if (start <= end && end < chars.length) ranges.push({ start, end, id });
    }
  }
  ranges.sort((a, b) => a.start - b.start);
  const fragments: ChatFragment[] = [];
  let at = 0;
  for (const range of ranges) {
    if (range.start < at) continue;
    if (range.start > at) fragments.push({ type: 'text', text: chars.slice(at, range.start).join('') });
    fragments.push({ type: 'emote', text: chars.slice(range.start, range.end + 1).join(''), emoteId: range.id });
    at = range.end + 1;
  }
  if (at < chars.length) fragments.push({ type: 'text', text: chars.slice(at).join('') });
  return fragments;
}

function reply(tags: ReadonlyMap<string, string>): ChatReply | undefined {
  const parentMessageId = tags.get('reply-parent-msg-id');
  if (!parentMessageId) return undefined;
  return {
    parentMessageId,
    parentUserId: tags.get('reply-parent-user-id') ?? '',
    parentUserLogin: tags.get('reply-parent-user-login') ?? '',
    parentUserName: tags.get('reply-parent-display-name') ?? '',
    parentMessageBody: tags.get('reply-parent-msg-body') ?? '',
  };
}

function message(line: IrcLine, broadcasterId: string): ChatMessage | null {
  const { tags } = line;
  const id = tags.get('id');
  const userId = tags.get('user-id');
  const sent = Number(tags.get('tmi-sent-ts'));
  const body = line.params[1];
  if (!id || !userId || !line.nick || body === undefined || !Number.isFinite(sent) || sent <= 0) return null;
  const roomId = tags.get('room-id');
  if (roomId !== undefined && roomId !== broadcasterId) return null;
  const action = actionText(body);
  // The emotes tag counts in the text without the marker.
  const text = action ?? body;
  const color = tags.get('color');
  const answers = reply(tags);
  return {
    id,
    userId,
    userName: line.nick,
    userDisplayName: tags.get('display-name') || line.nick,
    userColor: color ? color : DEFAULT_CHAT_COLOR,
    fragments: fragmentsByEmotes(text, tags.get('emotes')),
    timestamp: new Date(sent),
    badges: badges(tags.get('badges')),
    broadcasterId,
    ...(answers && { reply: answers }),
    ...(action !== null && { action: true as const }),
  };
}

/**
 * The chat messages among the recent-messages service's lines, oldest first, without those a later CLEARMSG or
 * CLEARCHAT removed. Lines that do not parse, other commands and messages of another room are skipped; tag
 * values are unescaped, and nothing becomes more than text.
 */
export function readRecentLines(lines: readonly unknown[], broadcasterId: string): ChatMessage[] {
  let kept: ChatMessage[] = [];
  for (const raw of lines) {
    if (typeof raw !== 'string') continue;
    const line = parseIrcLine(raw);
    if (!line) continue;
    if (line.command === 'PRIVMSG') {
      const read = message(line, broadcasterId);
      if (read) kept.push(read);
    } else if (line.command === 'CLEARMSG') {
      const target = line.tags.get('target-msg-id');
      if (target) kept = kept.filter((m) => m.id !== target);
    } else if (line.command === 'CLEARCHAT') {
      // With a user: a ban or a timeout, and that user's messages go; without: the whole chat.
      const target = line.tags.get('target-user-id');
      const login = line.params[1]?.toLowerCase();
      if (login === undefined) kept = [];
      else kept = kept.filter((m) => (target ? m.userId !== target : m.userName.toLowerCase() !== login));
    }
  }
  return kept;
}
