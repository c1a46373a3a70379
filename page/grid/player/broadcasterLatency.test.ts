import { describe, expect, it } from 'vitest';
import { readBroadcasterLatency } from './broadcasterLatency';

describe('readBroadcasterLatency', () => {
  it.each([
    ['a usual latency', { hlsLatencyBroadcaster: 3.4, fps: 30 }, 3.4],
    ['no latency yet', { hlsLatencyBroadcaster: 0 }, 0],
    ['the longest believed', { hlsLatencyBroadcaster: 60 }, 60],
    ['over a minute', { hlsLatencyBroadcaster: 60.5 }, null],
    ['negative', { hlsLatencyBroadcaster: -1 }, null],
    ['NaN', { hlsLatencyBroadcaster: Number.NaN }, null],
    ['infinite', { hlsLatencyBroadcaster: Number.POSITIVE_INFINITY }, null],
    ['a text', { hlsLatencyBroadcaster: '3.4' }, null],
    ['missing', { fps: 30 }, null],
    ['no stats (a player that did not answer)', null, null],
    ['not an object', 3.4, null],
  ])('%s', (_, stats, expected) => {
    expect(readBroadcasterLatency(stats)).toBe(expected);
  });
});
