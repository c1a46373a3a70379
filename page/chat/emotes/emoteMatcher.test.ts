import { describe, expect, it } from 'vitest';
import { serviceEmote } from '../../test/serviceEmotes';
import type { ChatFragment } from '../client/chatTypes';
import { buildEmoteIndex, type ChatPiece, matchFragments } from './emoteMatcher';
import type { ChannelEmoteSets } from './services/emoteServices';

const SETS: ChannelEmoteSets = {
  seventv: {
    channel: [serviceEmote('seventv', 'catJAM'), serviceEmote('seventv', 'RainTime', { zeroWidth: true })],
    global: [serviceEmote('seventv', 'EZ'), serviceEmote('seventv', 'Shared')],
  },
  bttv: {
    channel: [serviceEmote('bttv', 'Shared'), serviceEmote('bttv', 'monkaS')],
    global: [serviceEmote('bttv', 'catJAM'), serviceEmote('bttv', 'SoSnowy', { zeroWidth: true }), serviceEmote('bttv', 'Kappa')],
  },
  ffz: {
    channel: [serviceEmote('ffz', 'monkaS'), serviceEmote('ffz', 'OMEGALUL')],
    global: [serviceEmote('ffz', 'EZ'), serviceEmote('ffz', 'ffzHat', { zeroWidth: true })],
  },
};
const ALL = ['seventv', 'bttv', 'ffz'] as const;

const text = (value: string): ChatFragment => ({ type: 'text', text: value });
const twitch = (code: string, emoteId = code.toLowerCase()): ChatFragment => ({ type: 'emote', text: code, emoteId });

/** A drawn message in short: text as itself, an emote as [service:code], overlays after a "+". */
function shorthand(pieces: ChatPiece[]): string {
  const image = (src: string, code: string) => (src.includes('jtvnw') || src.includes('emoticons') ? `twitch:${code}` : `${new URL(src).host.split('.')[0]}:${code}`);
  return pieces
    .map((piece) =>
      piece.kind === 'text'
        ? piece.text
        : `[${[piece.image, ...piece.overlays].map((i) => image(i.src, i.code)).join('+')}]`,
    )
    .join('');
}

describe('matchFragments', () => {
  const index = buildEmoteIndex(SETS, ALL);
  it.each<[string, ChatFragment[], string]>([
    ['a code alone', [text('catJAM')], '[seventv:catJAM]'],
    ['codes among words', [text('so catJAM and OMEGALUL ok')], 'so [seventv:catJAM] and [ffz:OMEGALUL] ok'],
    ['the channel set before a global one of a service ranked higher', [text('Shared monkaS')], '[bttv:Shared] [bttv:monkaS]'],
    ['among globals, 7TV before FrankerFaceZ', [text('EZ')], '[seventv:EZ]'],
    ["Twitch's own emote fragment wins over a service code", [twitch('Kappa')], '[twitch:Kappa]'],
    ['a service code written in a text fragment is still the service emote', [text('Kappa')], '[bttv:Kappa]'],
    ['case must match exactly', [text('catjam CATJAM Catjam')], 'catjam CATJAM Catjam'],
    ['punctuation next to a code keeps it text', [text('catJAM, (catJAM) catJAM!')], 'catJAM, (catJAM) catJAM!'],
    ['a zero-width emote after a service emote sits on it', [text('catJAM SoSnowy hi')], '[seventv:catJAM+bttv:SoSnowy] hi'],
    ['several overlays stack on one emote', [text('catJAM SoSnowy  ffzHat')], '[seventv:catJAM+bttv:SoSnowy+ffz:ffzHat]'],
    ['a zero-width emote after a Twitch emote sits on it', [twitch('Kappa'), text(' RainTime')], '[twitch:Kappa+seventv:RainTime]'],
    ['a zero-width emote at the start stands alone', [text('SoSnowy catJAM')], '[bttv:SoSnowy] [seventv:catJAM]'],
    ['a zero-width emote after a word stands alone', [text('hello SoSnowy')], 'hello [bttv:SoSnowy]'],
    ['mentions are not scanned for codes', [{ type: 'mention', text: '@catJAM' }, text(' catJAM')], '@catJAM [seventv:catJAM]'],
    ['spacing is kept as it was typed', [text('  catJAM\tEZ  ')], '  [seventv:catJAM]\t[seventv:EZ]  '],
  ])('%s', (_, fragments, drawn) => {
    expect(shorthand(matchFragments(fragments, index))).toBe(drawn);
  });

  it('leaves out the services switched off, and lets the next one win their codes', () => {
    const withoutSevenTv = buildEmoteIndex(SETS, ['bttv', 'ffz']);
    expect(shorthand(matchFragments([text('catJAM EZ RainTime')], withoutSevenTv))).toBe('[bttv:catJAM] [ffz:EZ] RainTime');
    expect(shorthand(matchFragments([text('catJAM')], buildEmoteIndex(SETS, [])))).toBe('catJAM');
  });

  it("draws a service emote with its 1x and 2x images and the shape the service told, Twitch's square", () => {
    const sized = buildEmoteIndex({ ffz: { channel: [serviceEmote('ffz', 'wide', { width: 84, height: 28 })], global: [] } }, ALL);
    const [wide, , kappa] = matchFragments([text('wide '), twitch('Kappa', '25')], sized);
    expect(wide).toMatchObject({ kind: 'emote', image: { code: 'wide', src: 'https://ffz.example/emote/wide/1x', aspect: 3 } });
    expect(wide.kind === 'emote' && wide.image.srcSet).toBe('https://ffz.example/emote/wide/1x 1x, https://ffz.example/emote/wide/2x 2x');
    expect(kappa).toMatchObject({ kind: 'emote', image: { code: 'Kappa', aspect: 1 } });
  });
});
