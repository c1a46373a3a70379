import { afterEach, describe, expect, it, vi } from 'vitest';
import { captureConsole } from '../../test/consoleLog';
import { chatFrame, noticeFrame, type NoticeEventFields } from '../../test/eventSubFrames';
import type { ChatEvent, ChatFragment, ChatMessage } from './chatTypes';
import { formatCount } from './chatNotices';
import { parseEventSubFrame } from './eventSubFrames';

afterEach(() => {
  vi.restoreAllMocks();
});

function readFrame(frame: unknown): ChatMessage | null {
  const parsed = parseEventSubFrame(JSON.stringify(frame));
  if (parsed === null) throw new Error('the frame did not parse');
  return parsed.kind === 'chatMessage' ? parsed.message : null;
}

const read = (fields: NoticeEventFields) => readFrame(noticeFrame(fields));

const GIFTER = { gifter_is_anonymous: false, gifter_user_id: '3009', gifter_user_login: 'gifter', gifter_user_name: 'Gifter' };

describe('chat notices: each notice type is drawn as its own line', () => {
  it.each<[string, Record<string, unknown>, ChatEvent, boolean?]>([
    ['sub', { sub_tier: '1000', is_prime: false, duration_months: 1 }, { kind: 'sub', text: 'Chatter subscribed at Tier 1' }],
    ['sub', { sub_tier: '1000', is_prime: true, duration_months: 1 }, { kind: 'sub', text: 'Chatter subscribed with Prime' }],
    [
      'resub',
      { cumulative_months: 14, duration_months: 1, streak_months: null, sub_tier: '2000', is_prime: false, is_gift: false },
      { kind: 'resub', text: 'Chatter subscribed at Tier 2 for 14 months' },
    ],
    [
      'sub_gift',
      { duration_months: 1, cumulative_total: null, recipient_user_id: '3002', recipient_user_name: 'Lucky', recipient_user_login: 'lucky', sub_tier: '3000', community_gift_id: null },
      { kind: 'subGift', text: 'Chatter gifted a Tier 3 sub to Lucky' },
    ],
    [
      'sub_gift',
      { duration_months: 1, cumulative_total: null, recipient_user_id: '3002', recipient_user_name: 'Lucky', recipient_user_login: 'lucky', sub_tier: '1000', community_gift_id: null },
      { kind: 'subGift', text: 'An anonymous gifter gifted a Tier 1 sub to Lucky' },
      true,
    ],
    [
      'community_sub_gift',
      { id: 'cg-1', total: 5, sub_tier: '1000', cumulative_total: 20 },
      { kind: 'communityGift', text: 'Chatter is gifting 5 subs (Tier 1) to the community; 20 gifts in the channel so far' },
    ],
    [
      'community_sub_gift',
      { id: 'cg-2', total: 1, sub_tier: '2000', cumulative_total: null },
      { kind: 'communityGift', text: 'An anonymous gifter is gifting 1 sub (Tier 2) to the community' },
      true,
    ],
    ['gift_paid_upgrade', GIFTER, { kind: 'giftUpgrade', text: 'Chatter is continuing the gift sub they got from Gifter' }],
    [
      'gift_paid_upgrade',
      { ...GIFTER, gifter_is_anonymous: true, gifter_user_name: null },
      { kind: 'giftUpgrade', text: 'Chatter is continuing the gift sub they got from an anonymous gifter' },
    ],
    ['prime_paid_upgrade', { sub_tier: '1000' }, { kind: 'primeUpgrade', text: 'Chatter converted from a Prime sub to a Tier 1 sub' }],
    ['pay_it_forward', GIFTER, { kind: 'payItForward', text: 'Chatter is paying forward the gift they got from Gifter' }],
    [
      'raid',
      { user_id: '4001', user_name: 'Raider', user_login: 'raider', viewer_count: 1234, profile_image_url: 'https://img/r.png' },
      { kind: 'raid', text: 'Raider is raiding with 1 234 viewers' },
    ],
    ['raid', { user_id: '4001', user_name: 'Raider', user_login: 'raider', viewer_count: 1 }, { kind: 'raid', text: 'Raider is raiding with 1 viewer' }],
    ['announcement', { color: 'BLUE' }, { kind: 'announcement', text: 'Announcement', color: 'BLUE' }],
    ['announcement', { color: '' }, { kind: 'announcement', text: 'Announcement', color: 'PRIMARY' }],
    ['bits_badge_tier', { tier: 10000 }, { kind: 'bitsBadgeTier', text: 'Chatter unlocked the 10 000 bits badge' }],
    [
      'charity_donation',
      { charity_name: 'Example Trust', amount: { value: 1050, decimal_place: 2, currency: 'USD' } },
      { kind: 'charityDonation', text: 'Chatter donated 10.50 USD to Example Trust' },
    ],
    // Shared chat: the same notice from another channel of the chat, read from its own object.
    [
      'shared_chat_raid',
      { user_id: '4001', user_name: 'Raider', user_login: 'raider', viewer_count: 99000, profile_image_url: '' },
      { kind: 'raid', text: 'Raider is raiding with 99 000 viewers' },
    ],
    ['shared_chat_announcement', { color: 'GREEN' }, { kind: 'announcement', text: 'Announcement', color: 'GREEN' }],
    ['shared_chat_sub', { sub_tier: '3000', is_prime: false, duration_months: 1 }, { kind: 'sub', text: 'Chatter subscribed at Tier 3' }],
  ])('%s %j', (noticeType, detail, event, anonymous = false) => {
    const line = read({ noticeType, detail, anonymous, text: 'thanks!' });
    expect(line?.event).toEqual(event);
    // The viewer's own words come along as the message's fragments.
    expect(line?.fragments).toEqual([{ type: 'text', text: 'thanks!' }]);
  });

  it.each<[string, NoticeEventFields]>([
    ['a type not known here', { noticeType: 'watch_streak', detail: null, systemMessage: 'Chatter watched 5 streams in a row!' }],
    ['unraid, which has nothing but its system message', { noticeType: 'unraid', detail: {}, systemMessage: 'The raid was cancelled.' }],
    ['a known type without its object', { noticeType: 'raid', detail: null, systemMessage: 'Raider is raiding.' }],
    ['a known type missing a field', { noticeType: 'raid', detail: { user_name: 'Raider' }, systemMessage: 'Raider is raiding.' }],
    ['a sub of an unknown tier', { noticeType: 'sub', detail: { sub_tier: '9000', is_prime: false }, systemMessage: 'Chatter subscribed.' }],
    ['a sub of an anonymous chatter', { noticeType: 'sub', detail: { sub_tier: '1000', is_prime: false }, anonymous: true, systemMessage: 'Someone subscribed.' }],
  ])('%s is drawn from its system message', (_case, fields) => {
    expect(read(fields)?.event).toEqual({ kind: 'system', text: fields.systemMessage });
  });

  it('draws a community gift once: the recipients\u2019 own sub_gift notices are not drawn', () => {
    const lines = captureConsole();
    const recipient = read({
      noticeType: 'sub_gift',
      detail: { duration_months: 1, recipient_user_id: '3002', recipient_user_name: 'Lucky', recipient_user_login: 'lucky', sub_tier: '1000', community_gift_id: 'cg-1' },
    });
    expect(recipient).toBeNull();
    expect(lines.heads()).toEqual([]);
  });

  it('drops a notice with nothing to draw, with one log line', () => {
    const lines = captureConsole();
    expect(read({ noticeType: 'mystery', detail: null, systemMessage: '' })).toBeNull();
    expect(lines.heads()).toEqual(['warn: Chat notice dropped:']);
  });

  it('keeps the source channel of a shared chat notice, not the channel itself', () => {
    const shared = read({ noticeType: 'shared_chat_announcement', detail: { color: 'PURPLE' }, source: { id: '2009', login: 'other', name: 'Other' } });
    expect(shared?.source).toEqual({ broadcasterId: '2009', login: 'other', name: 'Other', badges: [] });
    const own = read({ noticeType: 'announcement', detail: { color: 'PURPLE' }, source: { id: '2001', login: 'channel2001', name: 'Channel2001' } });
    expect(own?.source).toBeUndefined();
  });

  it('nothing of a notice becomes markup: the line is text', () => {
    const line = read({ noticeType: 'raid', detail: { user_name: '<b>x</b>', viewer_count: 3 } });
    expect(line?.event?.text).toBe('<b>x</b> is raiding with 3 viewers');
  });

  it.each([
    [0, '0'],
    [999, '999'],
    [1000, '1 000'],
    [1234567, '1 234 567'],
  ])('counts are grouped by threes: %d is %s', (value, shown) => {
    expect(formatCount(value)).toBe(shown);
  });
});

describe('message kinds', () => {
  const message = (event: Record<string, unknown>, fragments?: ChatFragment[] | unknown[]) => {
    const frame = chatFrame({ broadcasterId: '2001', messageId: 'm1', ...(fragments && { fragments, text: 'x' }) });
    Object.assign(frame.payload.event, event);
    return readFrame(frame)!;
  };

  it.each([
    ['text', undefined],
    ['channel_points_highlighted', 'highlighted'],
    ['channel_points_sub_only', undefined],
    ['user_intro', 'intro'],
    ['power_ups_message_effect', 'powerUp'],
    ['power_ups_gigantified_emote', 'powerUp'],
    ['a_future_type', undefined],
  ])('message_type %s is drawn as %s', (messageType, kind) => {
    expect(message({ message_type: messageType }).messageKind).toBe(kind);
  });

  const text = (t: string) => ({ type: 'text', text: t, cheermote: null, emote: null, mention: null });
  const emote = (t: string) => ({ type: 'emote', text: t, cheermote: null, emote: { id: '25', emote_set_id: '0' }, mention: null });

  it.each([
    ['a /me line', [text('\u0001ACTION waves\u0001')], [{ type: 'text', text: 'waves' }], true],
    ['a /me line with an emote inside', [text('\u0001ACTION waves '), emote('Kappa'), text('\u0001')], [{ type: 'text', text: 'waves ' }, { type: 'emote', text: 'Kappa', emoteId: '25' }], true],
    ['an ordinary line', [text('ACTION waves')], [{ type: 'text', text: 'ACTION waves' }], undefined],
    ['a marker that never closes', [text('\u0001ACTION waves')], [{ type: 'text', text: '\u0001ACTION waves' }], undefined],
  ])('%s', (_case, fragments, shown, action) => {
    const line = message({}, fragments);
    expect(line.fragments).toEqual(shown);
    expect(line.action).toBe(action);
  });

  it('a mention fragment carries the id of whom it names', () => {
    const line = message({}, [text('hi '), { type: 'mention', text: '@viewer', cheermote: null, emote: null, mention: { user_id: '1001', user_login: 'viewer', user_name: 'Viewer' } }]);
    expect(line.fragments[1]).toEqual({ type: 'mention', text: '@viewer', mentionUserId: '1001' });
  });

  it('a message of another channel of a shared chat carries that channel and its badges', () => {
    const line = message({
      source_broadcaster_user_id: '2009',
      source_broadcaster_user_login: 'other',
      source_broadcaster_user_name: 'Other',
      source_badges: [{ set_id: 'subscriber', id: '12', info: '12' }],
    });
    expect(line.source).toEqual({ broadcasterId: '2009', login: 'other', name: 'Other', badges: [{ setId: 'subscriber', id: '12' }] });
  });
});
