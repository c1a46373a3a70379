import { fragmentsOf } from './chat-event.mjs';
import { controlError } from './http-io.mjs';
import { randomId } from './random-ids.mjs';

export const CHAT_NOTIFICATION_TYPE = 'channel.chat.notification';

/** The notice types Twitch documents, each with the object of its own name in the event. */
const OWN_TYPES = [
  'sub', 'resub', 'sub_gift', 'community_sub_gift', 'gift_paid_upgrade', 'prime_paid_upgrade', 'raid', 'unraid',
  'pay_it_forward', 'announcement', 'bits_badge_tier', 'charity_donation',
];
const SHARED_TYPES = ['sub', 'resub', 'sub_gift', 'community_sub_gift', 'gift_paid_upgrade', 'prime_paid_upgrade', 'raid', 'pay_it_forward', 'announcement']
  .map((type) => `shared_chat_${type}`);
export const NOTICE_TYPES = [...OWN_TYPES, ...SHARED_TYPES];

const TIER_NAMES = { 1000: 'Tier 1', 2000: 'Tier 2', 3000: 'Tier 3' };
const tierName = (tier) => TIER_NAMES[tier] ?? 'Tier 1';
const gifterOf = (chatter) => ({
  gifter_is_anonymous: false, gifter_user_id: chatter.id, gifter_user_login: chatter.login, gifter_user_name: chatter.display_name,
});

/**
 * Each type's object with the fields Twitch documents, defaulted from the chatter (the event's other user), and the
 * `system_message` Twitch writes for it. `other` is the raider, recipient or original gifter, a seeded user.
 */
const TYPES = {
  sub: {
    detail: () => ({ sub_tier: '1000', is_prime: false, duration_months: 1 }),
    system: (d, name) => `${name} subscribed ${d.is_prime ? 'with Prime' : `at ${tierName(d.sub_tier)}`}.`,
  },
  resub: {
    detail: () => ({
      cumulative_months: 2, duration_months: 1, streak_months: null, sub_tier: '1000', is_prime: false, is_gift: false,
      gifter_is_anonymous: null, gifter_user_id: null, gifter_user_name: null, gifter_user_login: null,
    }),
    system: (d, name) => `${name} subscribed at ${tierName(d.sub_tier)}. They've subscribed for ${d.cumulative_months} months!`,
  },
  sub_gift: {
    detail: (other) => ({
      duration_months: 1, cumulative_total: null, recipient_user_id: other.id, recipient_user_name: other.display_name,
      recipient_user_login: other.login, sub_tier: '1000', community_gift_id: null,
    }),
    system: (d, name) => `${name} gifted a ${tierName(d.sub_tier)} sub to ${d.recipient_user_name}!`,
  },
  community_sub_gift: {
    detail: () => ({ id: randomId(), total: 5, sub_tier: '1000', cumulative_total: null }),
    system: (d, name, channel) => `${name} is gifting ${d.total} ${tierName(d.sub_tier)} Subs to ${channel}'s community!`,
  },
  gift_paid_upgrade: {
    detail: (other) => gifterOf(other),
    system: (d, name) => `${name} is continuing the Gift Sub they got from ${d.gifter_user_name ?? 'an anonymous user'}!`,
  },
  prime_paid_upgrade: {
    detail: () => ({ sub_tier: '1000' }),
    system: (d, name) => `${name} converted from a Prime sub to a ${tierName(d.sub_tier)} sub!`,
  },
  raid: {
    detail: (other, chatter) => ({
      user_id: chatter.id, user_name: chatter.display_name, user_login: chatter.login, viewer_count: 10,
      profile_image_url: chatter.profile_image_url ?? '',
    }),
    system: (d) => `${d.viewer_count} raiders from ${d.user_name} have joined!`,
  },
  unraid: { detail: () => ({}), system: () => 'The raid has been canceled.' },
  pay_it_forward: {
    detail: (other) => gifterOf(other),
    system: (d, name) => `${name} is paying forward the Gift they got from ${d.gifter_user_name ?? 'an anonymous user'}!`,
  },
  announcement: { detail: () => ({ color: 'PRIMARY' }), system: () => '' },
  bits_badge_tier: { detail: () => ({ tier: 1000 }), system: (d, name) => `bits badge tier notification: ${name} reached ${d.tier}` },
  charity_donation: {
    detail: () => ({ charity_name: 'Example Charity', amount: { value: 500, decimal_place: 2, currency: 'USD' } }),
    system: (d, name) => `${name}: Donated ${d.amount.currency} ${(d.amount.value / 10 ** d.amount.decimal_place).toFixed(d.amount.decimal_place)} to support ${d.charity_name}`,
  },
};

const broadcasterFields = (prefix, user) => ({
  [`${prefix}_user_id`]: user?.id ?? null,
  [`${prefix}_user_login`]: user?.login ?? null,
  [`${prefix}_user_name`]: user?.display_name ?? null,
});

/**
 * A `channel.chat.notification` event as EventSub delivers it, every notice object present and null but the one of
 * its type.
 * @param {import('./twitch-data.mjs').TwitchData} data
 * @param {object} input broadcaster_user_id, chatter_user_id (seeded), notice_type, and optionally `detail` (fields
 *   of the type's object over its defaults), other_user_id (the recipient or the original gifter), text (the
 *   viewer's message), chatter_is_anonymous, color, badges, system_message, source_broadcaster_user_id (a shared
 *   chat's other channel, for the shared_chat_* types), message_id
 */
export function buildChatNotificationEvent(data, input) {
  if (!input || typeof input !== 'object') throw controlError('a chat notification needs an object');
  const broadcaster = data.users.get(String(input.broadcaster_user_id ?? ''));
  if (!broadcaster) throw controlError(`unknown broadcaster ${JSON.stringify(input.broadcaster_user_id)}`);
  const chatter = data.users.get(String(input.chatter_user_id ?? ''));
  if (!chatter) throw controlError('a chat notification needs a seeded chatter_user_id');
  const type = String(input.notice_type ?? '');
  const own = type.replace(/^shared_chat_/, '');
  const known = TYPES[own];
  if (!known && typeof input.system_message !== 'string') throw controlError(`notice_type ${JSON.stringify(type)} is not one Twitch documents: give its system_message`);
  const other = data.users.get(String(input.other_user_id ?? '')) ?? chatter;
  const source = type.startsWith('shared_chat_') || input.source_broadcaster_user_id !== undefined
    ? data.users.get(String(input.source_broadcaster_user_id ?? ''))
    : null;
  if (source === undefined) throw controlError('a shared chat notice needs a seeded source_broadcaster_user_id');
  const anonymous = input.chatter_is_anonymous === true;
  const detail = known ? { ...known.detail(other, chatter), ...input.detail } : (input.detail ?? null);
  const name = anonymous ? 'An anonymous user' : chatter.display_name;
  const text = String(input.text ?? '');
  const event = {
    ...broadcasterFields('broadcaster', broadcaster),
    ...(anonymous ? broadcasterFields('chatter', null) : broadcasterFields('chatter', chatter)),
    chatter_is_anonymous: anonymous,
    color: input.color ?? chatter.color ?? '',
    badges: input.badges ?? [],
    system_message: input.system_message ?? known.system(detail, name, broadcaster.display_name),
    message_id: input.message_id ?? randomId(),
    message: { text, fragments: text === '' ? [] : fragmentsOf(text, data.emotesUsableBy(chatter.id, broadcaster.id), (login) => data.userByLogin(login)) },
    notice_type: type,
    ...broadcasterFields('source_broadcaster', source),
    source_message_id: source ? randomId() : null,
    source_badges: source ? (input.source_badges ?? []) : null,
  };
  for (const name of NOTICE_TYPES) event[name] = null;
  event[type] = detail;
  return event;
}

/** Twitch's chat notices (subs, gifts, raids, announcements...), sent to the sockets subscribed to them. */
export class ChatNoticeService {
  /**
   * @param {import('./twitch-data.mjs').TwitchData} data
   * @param {import('./eventsub.mjs').EventSubService} eventsub
   */
  constructor(data, eventsub) {
    this.data = data;
    this.eventsub = eventsub;
  }

  /**
   * Sends one notice; a community gift with `recipient_user_ids` is followed, as on Twitch, by one `sub_gift`
   * notice per recipient that names the gift. @returns {{message_id: string, delivered: number}}
   */
  sendChatNotification(input = {}) {
    const event = buildChatNotificationEvent(this.data, input);
    const delivered = this.eventsub.deliverEvent(CHAT_NOTIFICATION_TYPE, event);
    const recipients = input.recipient_user_ids ?? [];
    if (!Array.isArray(recipients)) throw controlError('recipient_user_ids must be an array');
    if (recipients.length > 0 && event.notice_type !== 'community_sub_gift') throw controlError('recipient_user_ids go with a community_sub_gift');
    for (const recipient of recipients) {
      const gift = buildChatNotificationEvent(this.data, {
        ...input,
        notice_type: 'sub_gift',
        other_user_id: recipient,
        text: '',
        detail: { sub_tier: event.community_sub_gift.sub_tier, community_gift_id: event.community_sub_gift.id },
      });
      this.eventsub.deliverEvent(CHAT_NOTIFICATION_TYPE, gift);
    }
    return { message_id: event.message_id, delivered };
  }
}
