import { afterEach, describe, expect, it, vi } from 'vitest';
import { captureConsole } from '../../test/consoleLog';
import { json, installFetch } from '../../test/fakeFetch';
import { ChatSettingsBook } from './ChatSettingsBook';
import type { ChatSettings } from './chatSettings';
import { parseEventSubFrame } from './eventSubFrames';
import { moderationFrame } from '../../test/eventSubFrames';

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const OFF: ChatSettings = { slowSeconds: null, followersMinutes: null, emoteOnly: false, subscribersOnly: false, unique: false };

/** Get Chat Settings as Twitch answers it, with the moderator fields left out for a viewer. */
const reply = (fields: Record<string, unknown>) =>
  json({
    data: [
      {
        broadcaster_id: '2001', emote_mode: false, follower_mode: false, follower_mode_duration: null, slow_mode: false,
        slow_mode_wait_time: null, subscriber_mode: false, unique_chat_mode: false, moderator_id: null,
        non_moderator_chat_delay: null, non_moderator_chat_delay_duration: null, ...fields,
      },
    ],
  });

describe('chat settings', () => {
  it.each<[Record<string, unknown>, Partial<ChatSettings>]>([
    [{}, {}],
    [{ slow_mode: true, slow_mode_wait_time: 30 }, { slowSeconds: 30 }],
    [{ follower_mode: true, follower_mode_duration: 0 }, { followersMinutes: 0 }],
    [{ follower_mode: true, follower_mode_duration: 10, emote_mode: true }, { followersMinutes: 10, emoteOnly: true }],
    [{ subscriber_mode: true, unique_chat_mode: true }, { subscribersOnly: true, unique: true }],
    // A duration left on while its mode is off is not a mode.
    [{ slow_mode: false, slow_mode_wait_time: 30 }, {}],
  ])('Get Chat Settings %j reads as %j, asked once for the panels of a channel', async (fields, modes) => {
    const sent = installFetch(() => reply(fields));
    const book = new ChatSettingsBook(() => 'token');
    const heard: ChatSettings[] = [];
    book.listen('2001', (settings) => heard.push(settings));
    await vi.waitFor(() => expect(heard).toEqual([{ ...OFF, ...modes }]));
    const second: ChatSettings[] = [];
    book.listen('2001', (settings) => second.push(settings));
    expect(second).toEqual([{ ...OFF, ...modes }]);
    expect(sent.map((r) => `${r.path}${r.url.search}`)).toEqual(['/helix/chat/settings?broadcaster_id=2001']);
  });

  it('reads channel.chat_settings.update with its own names of the durations', () => {
    const frame = moderationFrame('channel.chat_settings.update', '2001', {
      emote_mode: false, follower_mode: true, follower_mode_duration_minutes: 10, slow_mode: true,
      slow_mode_wait_time_seconds: 30, subscriber_mode: false, unique_chat_mode: true,
    });
    expect(parseEventSubFrame(JSON.stringify(frame))).toEqual({
      kind: 'chatSettings',
      broadcasterId: '2001',
      settings: { ...OFF, slowSeconds: 30, followersMinutes: 10, unique: true },
    });
  });

  it('an update overrides the modes, and a reply it overtook does not bring the old ones back', async () => {
    let answer!: (response: Response) => void;
    installFetch(() => new Promise<Response>((resolve) => (answer = resolve)));
    const book = new ChatSettingsBook(() => 'token');
    const heard: ChatSettings[] = [];
    book.listen('2001', (settings) => heard.push(settings));
    await vi.waitFor(() => expect(answer).toBeTypeOf('function'));
    book.update('2001', { ...OFF, slowSeconds: 10 });
    answer(reply({}));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(heard).toEqual([{ ...OFF, slowSeconds: 10 }]);
    // A channel nobody listens to is not kept.
    book.update('2002', { ...OFF, emoteOnly: true });
    const later: ChatSettings[] = [];
    book.listen('2002', (settings) => later.push(settings));
    expect(later).toEqual([]);
  });

  it('a failed read is logged and leaves the modes unknown until an update; a lost session reads them again', async () => {
    const lines = captureConsole();
    let fail = true;
    const sent = installFetch(() => (fail ? json({ message: 'nope' }, 500) : reply({ emote_mode: true })));
    const book = new ChatSettingsBook(() => 'token');
    const heard: ChatSettings[] = [];
    book.listen('2001', (settings) => heard.push(settings));
    await vi.waitFor(() => expect(lines.heads()).toEqual(['error: Failed to fetch chat settings:']));
    expect(heard).toEqual([]);
    fail = false;
    book.refetchAll();
    await vi.waitFor(() => expect(heard).toEqual([{ ...OFF, emoteOnly: true }]));
    expect(sent).toHaveLength(2);
  });
});
