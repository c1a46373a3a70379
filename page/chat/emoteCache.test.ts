import { beforeEach, describe, expect, it } from 'vitest';
import { announceSessionEnded } from '../shell/auth/sessionEvents';
import { cachedEmoteCategories, resetEmoteCache, storeEmoteCategories } from './emoteCache';

const CATALOGUE = [{ name: 'Global', emotes: [{ id: '25', name: 'Kappa', url: 'http://img/25' }] }];

beforeEach(() => resetEmoteCache());

describe('emote cache and the session', () => {
  it.each(['signed-out', 'token-dropped'] as const)('forgets the catalogue when the session ends: %s', (reason) => {
    storeEmoteCategories('1001', CATALOGUE);
    expect(cachedEmoteCategories('1001')).toBe(CATALOGUE);

    announceSessionEnded(reason);

    expect(cachedEmoteCategories('1001')).toBeNull();
  });
});
