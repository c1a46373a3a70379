import { describe, expect, it } from 'vitest';
import { formatClockTime, formatCompactCount, formatUptime } from './formats';

describe('formatCompactCount', () => {
  it.each([
    [0, '0'],
    [999, '999'],
    [1_000, '1.0K'],
    [1_049, '1.0K'],
    [2_050, '2.1K'],
    [15_400, '15.4K'],
    [999_949, '999.9K'],
    [999_950, '1000.0K'],
    [999_999, '1000.0K'],
    [1_000_000, '1.0M'],
    [2_500_000, '2.5M'],
    [2_050_000, '2.1M'],
    [123_456_789, '123.5M'],
  ])('%i reads %s', (count, text) => {
    expect(formatCompactCount(count)).toBe(text);
  });
});

describe('formatUptime', () => {
  const start = '2026-03-01T10:00:00Z';
  const at = (ms: number) => Date.parse(start) + ms;
  const MIN = 60_000;
  const HOUR = 60 * MIN;

  it.each([
    ['just started', 0, '00:00'],
    ['59.9 s: seconds are dropped', 59_999, '00:00'],
    ['one hour five minutes', HOUR + 5 * MIN, '01:05'],
    ['just short of an hour', HOUR - 1, '00:59'],
    ['100 hours', 100 * HOUR, '100:00'],
    ['123 hours 4 minutes', 123 * HOUR + 4 * MIN + 59_000, '123:04'],
    ['a start time ahead of the clock', -5 * MIN, '00:00'],
  ])('%s reads %s', (_, elapsed, text) => {
    expect(formatUptime(start, at(elapsed))).toBe(text);
  });

  it('gives null for a start time it cannot read', () => {
    expect(formatUptime('yesterday', at(0))).toBeNull();
  });

  it('reads the clock when no time is given', () => {
    expect(formatUptime(new Date(Date.now() - 2 * HOUR - 30 * MIN).toISOString())).toBe('02:30');
  });
});

describe('formatClockTime', () => {
  it.each([
    [9, 5, '09:05'],
    [0, 0, '00:00'],
    [23, 59, '23:59'],
    [13, 30, '13:30'],
  ])('%i:%i local reads %s, 24-hour', (hours, minutes, text) => {
    expect(formatClockTime(new Date(2026, 2, 1, hours, minutes, 42).getTime())).toBe(text);
  });
});
