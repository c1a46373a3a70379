import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFetch, json, type SentRequest } from '../../../test/fakeFetch';
import { bttvEmote, bttvUser, ffzEmoticon, ffzGlobal, ffzRoom, sevenTvEmote, sevenTvSet, sevenTvUser } from '../../../test/emoteServiceReplies';
import { CHANNEL_REFRESH_MS, loadServiceEmotes, resetServiceEmotes } from './loadServiceEmotes';
import { MAX_REPLY_BYTES, SERVICE_TIMEOUT_MS } from './readServiceJson';

const REPLIES: Record<string, unknown> = {
  'https://7tv.io/v3/emote-sets/global': sevenTvSet('global', [sevenTvEmote({ id: 'G1', code: 'EZ' })]),
  'https://7tv.io/v3/users/twitch/2001': sevenTvUser('2001', sevenTvSet('s', [sevenTvEmote({ id: 'C1', code: 'catJAM' })])),
  'https://api.betterttv.net/3/cached/emotes/global': [bttvEmote({ id: 'b1', code: 'Clap' })],
  'https://api.betterttv.net/3/cached/users/twitch/2001': bttvUser([bttvEmote({ id: 'b2', code: 'Own' })], []),
  'https://api.frankerfacez.com/v1/set/global': ffzGlobal([ffzEmoticon({ id: '1', code: 'CatBag' })]),
  'https://api.frankerfacez.com/v1/room/id/2001': ffzRoom('2001', [ffzEmoticon({ id: '2', code: 'Dance' })]),
};
// Each service's own "not found" for a Twitch id it does not know.
const NOT_FOUND: Record<string, unknown> = {
  seventv: { status_code: 404, status: 'Not Found', error: 'user not found', error_code: 70440 },
  bttv: { message: 'user not found' },
  ffz: { error: 'Not Found', status: 404, message: 'No such room' },
};

let sent: SentRequest[];
let overrides: Record<string, (request: SentRequest) => Response | Promise<Response>>;
const codes = (sets: { channel: readonly { code: string }[]; global: readonly { code: string }[] }) => ({
  channel: sets.channel.map((e) => e.code),
  global: sets.global.map((e) => e.code),
});

beforeEach(() => {
  resetServiceEmotes();
  overrides = {};
  sent = installFetch((request) => {
    const url = request.url.href;
    if (overrides[url]) return overrides[url](request);
    if (url in REPLIES) return json(REPLIES[url]);
    const service = url.includes('7tv') ? 'seventv' : url.includes('betterttv') ? 'bttv' : 'ffz';
    return json(NOT_FOUND[service], 404);
  });
});
afterEach(() => vi.useRealTimers());

describe('loadServiceEmotes', () => {
  it.each([
    ['seventv', { channel: ['catJAM'], global: ['EZ'] }],
    ['bttv', { channel: ['Own'], global: ['Clap'] }],
    ['ffz', { channel: ['Dance'], global: ['CatBag'] }],
  ] as const)('%s: the global set and the channel set by its Twitch id', async (service, expected) => {
    expect(codes(await loadServiceEmotes(service, '2001'))).toEqual(expected);
    expect(sent.map((r) => r.headers.authorization)).toEqual([undefined, undefined]);
  });

  it.each(['seventv', 'bttv', 'ffz'] as const)('%s: a channel the service does not know has no channel set and logs nothing', async (service) => {
    const warn = vi.spyOn(console, 'warn');
    expect((await loadServiceEmotes(service, '9999')).channel).toEqual([]);
    expect(warn).not.toHaveBeenCalled();
  });

  it('a failing service is skipped for the channel with one log line; its global set still shows', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    overrides['https://7tv.io/v3/users/twitch/2001'] = () => json({ error: 'boom' }, 500);
    expect(codes(await loadServiceEmotes('seventv', '2001'))).toEqual({ channel: [], global: ['EZ'] });
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith('Emote service unavailable:', '7TV', '2001', 'Error: status 500');
  });

  it('a reply that is not JSON, or over 5 MB, fails the set', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    overrides['https://api.betterttv.net/3/cached/emotes/global'] = () => new Response('<html>');
    // No length header: the cap is counted while reading.
    overrides['https://api.betterttv.net/3/cached/users/twitch/2001'] = () =>
      new Response(new Blob(['[', ' '.repeat(MAX_REPLY_BYTES), ']']).stream());
    expect(codes(await loadServiceEmotes('bttv', '2001'))).toEqual({ channel: [], global: [] });
    expect(warn).toHaveBeenCalledTimes(1);
  });

  it('a service that does not answer within 5 s is skipped; the request is cancelled', async () => {
    vi.useFakeTimers();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const hang = (request: SentRequest) =>
      new Promise<Response>((_, reject) => request.signal?.addEventListener('abort', () => reject(request.signal?.reason)));
    overrides['https://api.frankerfacez.com/v1/room/id/2001'] = hang;
    const load = loadServiceEmotes('ffz', '2001');
    await vi.advanceTimersByTimeAsync(SERVICE_TIMEOUT_MS - 1);
    expect(warn).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(codes(await load)).toEqual({ channel: [], global: ['CatBag'] });
    expect(warn).toHaveBeenCalledWith('Emote service unavailable:', 'FrankerFaceZ', '2001', `Error: no answer within ${SERVICE_TIMEOUT_MS} ms`);
  });

  it('keeps a channel set for the session and asks again when it is ten minutes old; globals once', async () => {
    await loadServiceEmotes('seventv', '2001', 0);
    await loadServiceEmotes('seventv', '2001', CHANNEL_REFRESH_MS - 1);
    expect(sent.map((r) => r.path)).toEqual(['/v3/emote-sets/global', '/v3/users/twitch/2001']);
    await loadServiceEmotes('seventv', '2001', CHANNEL_REFRESH_MS);
    await loadServiceEmotes('seventv', '2002', CHANNEL_REFRESH_MS);
    expect(sent.map((r) => r.path).slice(2)).toEqual(['/v3/users/twitch/2001', '/v3/users/twitch/2002']);
  });

  it('a failed global set is asked again by the next channel', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    overrides['https://7tv.io/v3/emote-sets/global'] = () => json({}, 503);
    await loadServiceEmotes('seventv', '2001');
    delete overrides['https://7tv.io/v3/emote-sets/global'];
    expect((await loadServiceEmotes('seventv', '2002')).global.map((e) => e.code)).toEqual(['EZ']);
  });
});
