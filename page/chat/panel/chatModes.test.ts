import { describe, expect, it } from 'vitest';
import { formatMinutes } from './chatModes';

describe('follower wait', () => {
  it.each([
    [1, '1 min'],
    [10, '10 min'],
    [60, '1 h'],
    [90, '90 min'],
    [1440, '1 d'],
    [10080, '7 d'],
    [129600, '90 d'],
  ])('%d minutes read %s', (minutes, shown) => {
    expect(formatMinutes(minutes)).toBe(shown);
  });
});
