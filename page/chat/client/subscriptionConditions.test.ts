import { describe, expect, it } from 'vitest';
import { RAID_TYPE, sameCondition, subscriptionCondition } from './subscriptionConditions';

describe('subscription conditions', () => {
  it('names a raid by the channel it comes from, every chat type by the channel and the reader', () => {
    expect(subscriptionCondition(RAID_TYPE, '2001', '1001')).toEqual({ from_broadcaster_user_id: '2001' });
    expect(subscriptionCondition('channel.chat.clear', '2001', '1001')).toEqual({ broadcaster_user_id: '2001', user_id: '1001' });
  });

  const raid = subscriptionCondition(RAID_TYPE, '2001', '1001');
  const chat = subscriptionCondition('channel.chat.message', '2001', '1001');
  it.each([
    ['a raid as Twitch lists it, its other side empty', { from_broadcaster_user_id: '2001', to_broadcaster_user_id: '' }, raid, true],
    ['a raid of another channel', { from_broadcaster_user_id: '2002', to_broadcaster_user_id: '' }, raid, false],
    ['raids into the channel, not out of it', { from_broadcaster_user_id: '', to_broadcaster_user_id: '2001' }, raid, false],
    ['the chat condition of the same channel and user', { broadcaster_user_id: '2001', user_id: '1001' }, chat, true],
    ['another user reading the same channel', { broadcaster_user_id: '2001', user_id: '1002' }, chat, false],
    ['no condition', null, chat, false],
    ['a condition that is text', 'broadcaster_user_id=2001', chat, false],
  ])('%s matches: %s', (_, listed, wanted, matches) => {
    expect(sameCondition(listed, wanted)).toBe(matches);
  });
});
