import { describe, expect, it, vi } from 'vitest';
import {
  bttvEmote,
  bttvUser,
  ffzEmoticon,
  ffzGlobal,
  ffzRoom,
  sevenTvEmote,
  sevenTvSet,
  sevenTvUser,
} from '../../../test/emoteServiceReplies';
import { bttvChannelEmotes, bttvGlobalEmotes } from './bttvReplies';
import { ffzChannelEmotes, ffzGlobalEmotes } from './ffzReplies';
import { sevenTvChannelEmotes, sevenTvSetEmotes } from './sevenTvReplies';

describe('replies in the services documented shapes', () => {
  it('7TV: the host address joined with the WebP files, the width at 1x, zero-width from its flags', () => {
    const set = sevenTvSet('global', [sevenTvEmote({ id: 'A1', code: 'EZ', width: 56 }), sevenTvEmote({ id: 'Z1', code: 'RainTime', zeroWidth: true })]);
    expect(sevenTvSetEmotes(set, 'global')).toEqual([
      { service: 'seventv', id: 'A1', code: 'EZ', url1x: 'https://cdn.7tv.app/emote/A1/1x.webp', url2x: 'https://cdn.7tv.app/emote/A1/2x.webp', width: 56, height: 28, zeroWidth: false },
      expect.objectContaining({ code: 'RainTime', zeroWidth: true }),
    ]);
    expect(sevenTvChannelEmotes(sevenTvUser('2001', sevenTvSet('s', [sevenTvEmote({ id: 'C1', code: 'catJAM' })])))).toEqual([
      expect.objectContaining({ code: 'catJAM', url1x: 'https://cdn.7tv.app/emote/C1/1x.webp' }),
    ]);
    // Either flag alone marks an overlay.
    const activeOnly = { ...sevenTvEmote({ id: 'Z2', code: 'Cover' }), flags: 1 };
    expect(sevenTvSetEmotes(sevenTvSet('g', [activeOnly]), 'global')[0].zeroWidth).toBe(true);
  });

  it("BetterTTV: images by id on its host, the channel's emotes then the shared ones, overlays by their codes", () => {
    expect(bttvGlobalEmotes([bttvEmote({ id: '5e76d338d6581c3724c0f0b2', code: 'cvHazmat' }), bttvEmote({ id: '566ca04265dbbdab32ec054a', code: 'Clap' })])).toEqual([
      { service: 'bttv', id: '5e76d338d6581c3724c0f0b2', code: 'cvHazmat', url1x: 'https://cdn.betterttv.net/emote/5e76d338d6581c3724c0f0b2/1x.webp', url2x: 'https://cdn.betterttv.net/emote/5e76d338d6581c3724c0f0b2/2x.webp', zeroWidth: true },
      expect.objectContaining({ code: 'Clap', zeroWidth: false }),
    ]);
    const user = bttvUser([bttvEmote({ id: 'aa01', code: 'Own' })], [bttvEmote({ id: 'bb02', code: 'Borrowed' })]);
    expect(bttvChannelEmotes(user).map((e) => e.code)).toEqual(['Own', 'Borrowed']);
  });

  it('FrankerFaceZ: only the default global sets, urls by scale, animated ones where offered, modifiers overlay', () => {
    const global = ffzGlobal([ffzEmoticon({ id: '25927', code: 'CatBag' }), ffzEmoticon({ id: '720', code: 'ffzW', zeroWidth: true })], [ffzEmoticon({ id: '9', code: 'NotMine' })]);
    expect(ffzGlobalEmotes(global)).toEqual([
      { service: 'ffz', id: '25927', code: 'CatBag', url1x: 'https://cdn.frankerfacez.com/emote/25927/1', url2x: 'https://cdn.frankerfacez.com/emote/25927/2', width: 28, height: 28, zeroWidth: false },
      expect.objectContaining({ code: 'ffzW', zeroWidth: true }),
    ]);
    const room = ffzRoom('2001', [ffzEmoticon({ id: '300', code: 'Dance', animated: true, width: 40 })]);
    expect(ffzChannelEmotes(room)).toEqual([expect.objectContaining({ code: 'Dance', url1x: 'https://cdn.frankerfacez.com/emote/300/animated/1', width: 40 })]);
  });

  it('replies of the wrong shape give no emotes and do not throw', () => {
    for (const reply of [null, 'text', 42, [], {}, { emotes: 'x' }, { sets: [] }, { emote_set: null }])
      expect([sevenTvSetEmotes(reply, 'g'), sevenTvChannelEmotes(reply), bttvGlobalEmotes(reply), bttvChannelEmotes(reply), ffzGlobalEmotes(reply), ffzChannelEmotes(reply)].flat()).toEqual([]);
  });
});

describe('emotes that are not what the service documents', () => {
  const long = 'x'.repeat(101);
  it.each([
    ['an image off its host', sevenTvEmote({ id: 'X', code: 'Evil' }, '//evil.example/emote/X'), 'image off'],
    ['a javascript: address', sevenTvEmote({ id: 'X', code: 'Evil' }, 'javascript:alert(1)//'), 'image off'],
    ['a data: address', sevenTvEmote({ id: 'X', code: 'Evil' }, 'data:image/png;base64,AAAA'), 'image off'],
    ['a host that only starts like it', sevenTvEmote({ id: 'X', code: 'Evil' }, '//cdn.7tv.app.evil.example/emote/X'), 'image off'],
    ['credentials in the address', sevenTvEmote({ id: 'X', code: 'Evil' }, '//user@cdn.7tv.app/emote/X'), 'image off'],
    ['a code with spaces', sevenTvEmote({ id: 'X', code: 'two words' }), 'code with spaces'],
    ['a code over 100 characters', sevenTvEmote({ id: 'X', code: long }), 'code over 100'],
  ])('%s is dropped, with one log line for the set', (_, bad, reason) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const kept = sevenTvSetEmotes(sevenTvSet('g', [bad, bad, sevenTvEmote({ id: 'OK', code: 'Fine' })]), 'global');
    expect(kept.map((e) => e.code)).toEqual(['Fine']);
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith('Emotes dropped:', 'seventv', 'global', 2, expect.stringContaining(reason));
  });

  it('a code of exactly 100 characters is kept', () => {
    expect(sevenTvSetEmotes(sevenTvSet('g', [sevenTvEmote({ id: 'X', code: 'y'.repeat(100) })]), 'global')).toHaveLength(1);
  });

  it('FrankerFaceZ urls and BetterTTV ids are held to the same host', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const offHost = { ...ffzEmoticon({ id: '1', code: 'Evil' }), urls: { 1: 'https://evil.example/1' } };
    expect(ffzChannelEmotes(ffzRoom('1', [offHost]))).toEqual([]);
    // An id that would leave its path segment is not made into an address at all.
    expect(bttvGlobalEmotes([bttvEmote({ id: '../../evil', code: 'Evil' })])).toEqual([]);
  });
});
