import type { ChatEvent } from './chatTypes';

type Json = Record<string, unknown>;

/** What a notice's fields come to: its line, a recipient's share of a community gift (drawn once, by the gift), or nothing usable. */
export type NoticeReading = ChatEvent | 'partOfCommunityGift' | null;

function object(value: unknown): Json | null {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Json) : null;
}

function name(value: unknown): string | null {
  return typeof value === 'string' && value.trim() !== '' ? value : null;
}

function count(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : null;
}

/** Whole numbers grouped by threes with a space, as "1 234". */
export function formatCount(value: number): string {
  return String(Math.trunc(value)).replace(/\B(?=(\d{3})+(?!\d))/g, ' ');
}

const TIERS: Record<string, string> = { '1000': 'Tier 1', '2000': 'Tier 2', '3000': 'Tier 3' };

function tier(detail: Json): string | null {
  return typeof detail.sub_tier === 'string' ? (TIERS[detail.sub_tier] ?? null) : null;
}

/** How a sub was paid: "at Tier 2", or "with Prime". */
function plan(detail: Json): string | null {
  if (detail.is_prime === true) return 'with Prime';
  const shown = tier(detail);
  return shown && `at ${shown}`;
}

/** A gifter as the line names them; Twitch names no anonymous gifter. */
function gifter(anonymous: unknown, gifterName: unknown): string | null {
  return anonymous === true ? 'an anonymous gifter' : name(gifterName);
}

const capitalised = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

function plural(value: number, one: string, many: string): string {
  return `${formatCount(value)} ${value === 1 ? one : many}`;
}

/** `amount` of a charity donation: its value in the currency's smallest unit and how many of them make one. */
function money(amount: Json | null): string | null {
  if (!amount) return null;
  const value = count(amount.value);
  const places = count(amount.decimal_place);
  const currency = name(amount.currency);
  if (value === null || places === null || places > 4 || !currency) return null;
  return `${(value / 10 ** places).toFixed(places)} ${currency}`;
}

type Reader = (detail: Json, chatter: string | null, event: Json) => NoticeReading;

function line(kind: ChatEvent['kind'], ...parts: (string | null)[]): ChatEvent | null {
  return parts.every((part) => part !== null) ? { kind, text: capitalised(parts.join('')) } : null;
}

/** Each notice type Twitch documents, read from its own object (`sub` for "sub", `raid` for "raid"...). */
const READERS: Record<string, Reader> = {
  sub: (detail, chatter) => line('sub', chatter, ' subscribed ', plan(detail)),
  resub: (detail, chatter) => {
    const months = count(detail.cumulative_months);
    return line('resub', chatter, ' subscribed ', plan(detail), months === null ? null : ` for ${plural(months, 'month', 'months')}`);
  },
  sub_gift: (detail, chatter, event) => {
    // A community gift sends one of these per recipient besides its own notice: the gift is drawn once.
    if (name(detail.community_gift_id)) return 'partOfCommunityGift';
    const giver = gifter(event.chatter_is_anonymous, chatter);
    return line('subGift', giver, ' gifted a ', tier(detail), ' sub to ', name(detail.recipient_user_name));
  },
  community_sub_gift: (detail, chatter, event) => {
    const total = count(detail.total);
    const cumulative = count(detail.cumulative_total);
    const giver = gifter(event.chatter_is_anonymous, chatter);
    return line(
      'communityGift',
      giver,
      ' is gifting ',
      total === null ? null : plural(total, 'sub', 'subs'),
      ` (${tier(detail) ?? 'Tier 1'}) to the community`,
      cumulative === null || cumulative === 0 ? '' : `; ${plural(cumulative, 'gift', 'gifts')} in the channel so far`,
    );
  },
  gift_paid_upgrade: (detail, chatter) =>
    line('giftUpgrade', chatter, ' is continuing the gift sub they got from ', gifter(detail.gifter_is_anonymous, detail.gifter_user_name)),
  prime_paid_upgrade: (detail, chatter) => line('primeUpgrade', chatter, ' converted from a Prime sub to a ', tier(detail), ' sub'),
  pay_it_forward: (detail, chatter) =>
    line('payItForward', chatter, ' is paying forward the gift they got from ', gifter(detail.gifter_is_anonymous, detail.gifter_user_name)),
  raid: (detail) => {
    const viewers = count(detail.viewer_count);
    return line('raid', name(detail.user_name), ' is raiding with ', viewers === null ? null : plural(viewers, 'viewer', 'viewers'));
  },
  announcement: (detail) => ({ kind: 'announcement', text: 'Announcement', color: name(detail.color)?.toUpperCase() ?? 'PRIMARY' }),
  bits_badge_tier: (detail, chatter) => {
    const reached = count(detail.tier);
    return line('bitsBadgeTier', chatter, ' unlocked the ', reached === null ? null : formatCount(reached), ' bits badge');
  },
  charity_donation: (detail, chatter) =>
    line('charityDonation', chatter, ' donated ', money(object(detail.amount)), ' to ', name(detail.charity_name)),
};

const SHARED = 'shared_chat_';

/**
 * Reads a `channel.chat.notification` event into the line it is drawn as. A shared chat's notice (`shared_chat_sub`
 * and the like) reads like the channel's own from its own object. A type not known here, or a known one whose fields
 * are missing, is drawn from Twitch's `system_message`; null when there is nothing to draw.
 */
export function readNotice(event: Json): NoticeReading {
  const type = typeof event.notice_type === 'string' ? event.notice_type : '';
  const own = type.startsWith(SHARED) ? type.slice(SHARED.length) : type;
  const reader = Object.hasOwn(READERS, own) ? READERS[own] : undefined;
  const detail = object(event[type]);
  const chatter = event.chatter_is_anonymous === true ? null : name(event.chatter_user_name);
  const read = reader && detail ? reader(detail, chatter, event) : null;
  if (read) return read;
  const system = name(event.system_message);
  return system ? { kind: 'system', text: system } : null;
}
