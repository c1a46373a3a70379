import { describe, expect, it } from 'vitest';
import { chooseRendition, readRenditions } from './renditionBySize';

const rendition = (name: string, group: string, width: number, height: number, framerate: number) => ({
  name,
  group,
  codecs: 'avc1.4D401F,mp4a.40.2',
  bitrate: height * 5000,
  width,
  height,
  framerate,
  isDefault: group === 'chunked',
});

// As Twitch answers getQualities for a 1080p60 channel with transcodes.
const TWITCH = [
  { name: 'Auto', group: 'auto' },
  rendition('1080p60 (source)', 'chunked', 1920, 1080, 60),
  rendition('720p30', '720p30', 1280, 720, 30),
  rendition('480p30', '480p30', 852, 480, 30),
  rendition('360p30', '360p30', 640, 360, 30),
  rendition('160p30', '160p30', 284, 160, 30),
];

const box = (width: number, height: number, devicePixelRatio = 1) => ({ width, height, devicePixelRatio });

describe('chooseRendition', () => {
  it.each([
    // Player boxes measured in the layouts (CSS pixels).
    ['one tile at 1920x1080, shown 742 px tall', box(1319, 939), false, 'chunked'],
    ['the same box for the active tile', box(1319, 939), true, 'auto'],
    ['one tile at 1400x900, 537 px', box(955, 759), true, '720p30'],
    ['2x2 at 1400x900, 265 px', box(472, 353), false, '360p30'],
    ['the same box at device pixel ratio 2, 531 px', box(472, 353, 2), false, '720p30'],
    ['3x3 at 1920x1080, 243 px', box(432, 276), false, '360p30'],
    ['3x3 at 800x600, 96 px: never below 160p', box(170, 116), false, '160p30'],
    ['exactly 720 px tall', box(1280, 720), false, '720p30'],
    ['one pixel taller than 720p', box(1281, 721), false, 'chunked'],
    ['a tall narrow box: the width limits the picture', box(300, 800), false, '360p30'],
    ['a box not laid out', box(0, 0), false, null],
  ])('%s', (_case, size, active, expected) => {
    expect(chooseRendition(TWITCH, size, active)).toBe(expected);
  });

  it.each([
    ['no list', undefined, null],
    ['only auto', [{ name: 'Auto', group: 'auto' }], null],
    [
      'names without sizes, read from the name',
      [{ name: '1080p60 (source)', group: 'chunked' }, { name: '720p30', group: '720p30' }, { name: '480p30', group: '480p30' }],
      '720p30',
    ],
    ['audio only and junk are passed over', [{ name: 'audio_only', group: 'audio_only' }, null, 7, { group: 3 }, rendition('360p30', '360p30', 640, 360, 30)], '360p30'],
    ['of two as tall, the lower frame rate', [rendition('720p60', '720p60', 1280, 720, 60), rendition('720p30', '720p30', 1280, 720, 30)], '720p30'],
    ['the tallest when none is tall enough, also when active without auto', [rendition('480p30', '480p30', 852, 480, 30)], '480p30'],
  ])('%s', (_case, answer, expected) => {
    expect(chooseRendition(answer, box(955, 759), true)).toBe(expected);
  });
});

describe('readRenditions', () => {
  it('keeps the pictures of at least 160p with their sizes, assuming 16:9 where no width is given', () => {
    expect(readRenditions([{ name: '144p30', group: '144p30' }, { name: '160p30', group: '160p30' }, ...TWITCH.slice(0, 2)])).toEqual([
      { group: '160p30', width: (160 * 16) / 9, height: 160, framerate: 30 },
      { group: 'chunked', width: 1920, height: 1080, framerate: 60 },
    ]);
  });
});
