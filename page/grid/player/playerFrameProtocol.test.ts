import { describe, expect, it } from 'vitest';
import { readFrameMessage, readPageMessage } from './playerFrameProtocol';

describe('readPageMessage', () => {
  it.each([
    [{ type: 'create', channel: 'alice_plays' }, { type: 'create', channel: 'alice_plays' }],
    [{ type: 'call', method: 'setMuted', args: [false] }, { type: 'call', method: 'setMuted', args: [false] }],
    [{ type: 'call', method: 'play', args: [] }, { type: 'call', method: 'play', args: [] }],
    [{ type: 'call', method: 'setVolume', args: [0.5] }, { type: 'call', method: 'setVolume', args: [0.5] }],
    [{ type: 'call', method: 'setQuality', args: ['720p60'] }, { type: 'call', method: 'setQuality', args: ['720p60'] }],
    [{ type: 'ask', id: 3, method: 'getQualities' }, { type: 'ask', id: 3, method: 'getQualities' }],
    [{ type: 'destroy', extra: 1 }, { type: 'destroy' }],
  ])('takes %j', (data, expected) => {
    expect(readPageMessage(data)).toEqual(expected);
  });

  it.each([
    ['no object', 'create'],
    ['an array', [{ type: 'destroy' }]],
    ['an unknown type', { type: 'eval', code: 'alert(1)' }],
    ['a channel that is no login', { type: 'create', channel: 'a/../b' }],
    ['a channel too long', { type: 'create', channel: 'x'.repeat(26) }],
    ['a method not of the player', { type: 'call', method: 'constructor', args: [] }],
    ['an inherited name', { type: 'call', method: 'toString', args: [] }],
    ['a query as a command', { type: 'call', method: 'getMuted', args: [] }],
    ['muting with no boolean', { type: 'call', method: 'setMuted', args: ['false'] }],
    ['a volume out of range', { type: 'call', method: 'setVolume', args: [2] }],
    ['a volume that is no number', { type: 'call', method: 'setVolume', args: [Number.NaN] }],
    ['too many arguments', { type: 'call', method: 'play', args: [1] }],
    ['arguments that are no list', { type: 'call', method: 'play', args: {} }],
    ['an empty quality', { type: 'call', method: 'setQuality', args: [''] }],
    ['a question with no id', { type: 'ask', method: 'getMuted' }],
    ['a negative id', { type: 'ask', id: -1, method: 'getMuted' }],
    ['a command as a question', { type: 'ask', id: 1, method: 'play' }],
  ])('refuses %s', (_case, data) => {
    expect(readPageMessage(data)).toBeNull();
  });
});

describe('readFrameMessage', () => {
  it('takes the documented events and answers with their id', () => {
    expect(readFrameMessage({ type: 'event', name: 'PLAYBACK_BLOCKED' })).toEqual({ type: 'event', name: 'PLAYBACK_BLOCKED' });
    expect(readFrameMessage({ type: 'answer', id: 0, value: ['720p60', 'auto'] })).toEqual({
      type: 'answer',
      id: 0,
      value: ['720p60', 'auto'],
    });
  });

  it.each([
    ['an unknown event', { type: 'event', name: 'STEAL' }],
    ['an answer with no id', { type: 'answer', value: true }],
    ['a page command', { type: 'create', channel: 'x' }],
    ['null', null],
  ])('refuses %s', (_case, data) => {
    expect(readFrameMessage(data)).toBeNull();
  });
});
