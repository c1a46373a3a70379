import { describe, expect, it } from 'vitest';
import { chatHoldMs, formatHold, type TimingInputs } from './chatTiming';

const base: TimingInputs = { enabled: true, choice: { mode: 'auto', manualS: 2 }, latencyS: 3.4, playing: true };

describe('chatHoldMs', () => {
  it.each<[string, Partial<TimingInputs>, number]>([
    ['auto follows the player', {}, 3400],
    ['auto without a reading uses the manual value', { latencyS: null }, 2000],
    ['manual ignores the player', { choice: { mode: 'manual', manualS: 7.5 } }, 7500],
    ['manual is kept within 0-15 s', { choice: { mode: 'manual', manualS: 40 } }, 15_000],
    ['manual below 0 is none', { choice: { mode: 'manual', manualS: -3 } }, 0],
    ['off holds nothing', { choice: { mode: 'off', manualS: 5 } }, 0],
    ['the setting off holds nothing', { enabled: false }, 0],
    ['a paused or blocked player holds nothing', { playing: false }, 0],
  ])('%s', (_, change, expected) => {
    expect(chatHoldMs({ ...base, ...change })).toBe(expected);
  });
});

describe('formatHold', () => {
  it.each([
    [3400, 'chat \u22123.4 s'],
    [0, 'chat \u22120.0 s'],
    [12_345, 'chat \u221212.3 s'],
  ])('%s ms reads %s', (ms, text) => {
    expect(formatHold(ms)).toBe(text);
  });
});
