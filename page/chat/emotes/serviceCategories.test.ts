import { describe, expect, it } from 'vitest';
import { serviceEmote } from '../../test/serviceEmotes';
import { serviceCategories } from './serviceCategories';

describe('serviceCategories', () => {
  const sets = {
    ffz: { channel: [serviceEmote('ffz', 'Dance')], global: [serviceEmote('ffz', 'CatBag'), serviceEmote('ffz', 'ffzHat', { zeroWidth: true })] },
    seventv: { channel: [serviceEmote('seventv', 'catJAM')], global: [] },
    bttv: { channel: [], global: [serviceEmote('bttv', 'Clap')] },
  };

  it("orders the services' channel sets before their globals, 7TV first, leaving out empty sets and overlays", () => {
    const categories = serviceCategories(sets, ['seventv', 'bttv', 'ffz']);
    expect(categories.map((c) => [c.name, c.emotes.map((e) => e.name)])).toEqual([
      ['7TV channel', ['catJAM']],
      ['BetterTTV', ['Clap']],
      ['FrankerFaceZ channel', ['Dance']],
      ['FrankerFaceZ', ['CatBag']],
    ]);
    expect(categories[0].emotes[0]).toEqual({ id: 'seventv:seventv-catJAM', name: 'catJAM', url: 'https://seventv.example/emote/catJAM/1x' });
  });

  it('leaves out a service switched off', () => {
    expect(serviceCategories(sets, ['bttv']).map((c) => c.name)).toEqual(['BetterTTV']);
  });
});
