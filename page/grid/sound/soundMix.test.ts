import { describe, expect, it } from 'vitest';
import {
  EMPTY_SOUND_MIX,
  clampVolume,
  isAudible,
  readVolumes,
  reduceSound,
  volumeOf,
  type SoundAction,
  type SoundMix,
} from './soundMix';

const ACTIVE = 'a';
const toggle = (id: string): SoundAction => ({ type: 'toggleAudible', id, activeId: ACTIVE });
const volume = (channelId: string, v: number): SoundAction => ({ type: 'setVolume', channelId, volume: v });
const step = (channelId: string, by: number): SoundAction => ({ type: 'stepVolume', channelId, by });
const muteAll: SoundAction = { type: 'toggleMuteAll' };

const run = (actions: SoundAction[]) => actions.reduce(reduceSound, EMPTY_SOUND_MIX);
const heard = (mix: SoundMix) => ['a', 'b', 'c'].filter((id) => isAudible(mix, id, ACTIVE)).join(' ');

describe('reduceSound: who is heard', () => {
  it.each<[string, SoundAction[], string]>([
    ['only the active tile at first', [], 'a'],
    ['a toggled tile joins it', [toggle('b')], 'a b'],
    ['toggled again, it leaves', [toggle('b'), toggle('b')], 'a'],
    ['several join', [toggle('c'), toggle('b')], 'a b c'],
    ['the active tile stays heard when toggled', [toggle('a')], 'a'],
    ['M silences everything', [toggle('b'), muteAll], ''],
    ['M again brings back the same mix', [toggle('b'), muteAll, muteAll], 'a b'],
    ['a tile that left the grid is forgotten', [toggle('b'), toggle('c'), { type: 'keepOnly', ids: ['a', 'c'] }], 'a c'],
  ])('%s', (_, actions, expected) => {
    expect(heard(run(actions))).toBe(expected);
  });

  it('a tile made active stays heard; the one before stays only if it was added', () => {
    const mix = run([toggle('b')]);
    expect(['a', 'b', 'c'].filter((id) => isAudible(mix, id, 'c'))).toEqual(['b', 'c']);
  });
});

describe('reduceSound: volumes per channel', () => {
  it.each<[string, SoundAction[], Record<string, number>]>([
    ['full until set', [], { x: 1, y: 1 }],
    ['set per channel', [volume('x', 0.3)], { x: 0.3, y: 1 }],
    ['above 1 is 1', [volume('x', 0.2), volume('x', 4)], { x: 1, y: 1 }],
    ['below 0 is 0', [volume('y', -0.5)], { x: 1, y: 0 }],
    ['NaN changes nothing', [volume('x', 0.4), volume('x', Number.NaN)], { x: 0.4, y: 1 }],
    ['kept through mute all', [volume('x', 0.4), muteAll, muteAll], { x: 0.4, y: 1 }],
    ['steps close together all count', [step('x', -0.25), step('x', -0.25), step('y', 0.5)], { x: 0.5, y: 1 }],
    ['a step below 0 stops at 0', [volume('x', 0.1), step('x', -0.25)], { x: 0, y: 1 }],
  ])('%s', (_, actions, expected) => {
    const mix = run(actions);
    expect({ x: volumeOf(mix, 'x'), y: volumeOf(mix, 'y') }).toEqual(expected);
  });

  it('a channel id like "constructor" has its own volume, not the prototype', () => {
    expect(volumeOf(EMPTY_SOUND_MIX, 'constructor')).toBe(1);
  });

  it.each([
    ['stored volumes', '{"x":0.25,"y":1}', { x: 0.25, y: 1 }],
    ['values out of range or not numbers', '{"x":7,"y":"loud","z":-1}', { x: 1, z: 0 }],
    ['not an object', '[0.5]', {}],
    ['not JSON', 'loud', {}],
    ['nothing stored', null, {}],
  ])('reads %s', (_, raw, expected) => {
    expect(readVolumes(raw)).toEqual(expected);
  });

  it.each([
    [0.5, 0.5],
    [1.5, 1],
    [-1, 0],
    [Number.POSITIVE_INFINITY, 1],
    [Number.NaN, null],
    ['0.5', null],
  ])('clamps %s to %s', (given, kept) => {
    expect(clampVolume(given)).toBe(kept);
  });
});
