import { controlError } from './http-io.mjs';

/** Twitch's raid subscription type: named by one side of the raid, the channel it comes from or goes to. */
export const RAID_TYPE = 'channel.raid';

/**
 * A `channel.raid` condition as Twitch keeps and lists it: exactly one side given, the other an empty text.
 * Throws Twitch's 400 text (as a control error's message is not Helix's) through `reject` otherwise.
 * @param {unknown} condition
 * @param {(message: string) => Error} reject
 */
export function raidCondition(condition, reject) {
  const side = (key) => (typeof condition?.[key] === 'string' ? condition[key] : '');
  const from = side('from_broadcaster_user_id');
  const to = side('to_broadcaster_user_id');
  if ((from === '') === (to === '')) throw reject('exactly one of from_broadcaster_user_id and to_broadcaster_user_id is required');
  return { from_broadcaster_user_id: from, to_broadcaster_user_id: to };
}

/** Whether a raid subscription's condition hears this raid. */
export function hearsRaid(condition, event) {
  return condition.from_broadcaster_user_id === event.from_broadcaster_user_id || condition.to_broadcaster_user_id === event.to_broadcaster_user_id;
}

/**
 * Raids between seeded channels: `raid({from, to, viewers})` (user ids) sends Twitch's `channel.raid` event to
 * every socket subscribed to either side.
 */
export class RaidService {
  /**
   * @param {import('./twitch-data.mjs').TwitchData} data
   * @param {import('./eventsub.mjs').EventSubService} eventsub
   */
  constructor(data, eventsub) {
    this.data = data;
    this.eventsub = eventsub;
  }

  #side(id, what) {
    const user = this.data.users.get(String(id ?? ''));
    if (!user) throw controlError(`unknown ${what} broadcaster ${JSON.stringify(id)}`);
    return user;
  }

  raid({ from, to, viewers = 0 } = {}) {
    if (!Number.isSafeInteger(viewers) || viewers < 0) throw controlError('viewers must be a non-negative integer');
    const [raider, raided] = [this.#side(from, 'raiding'), this.#side(to, 'raided')];
    const event = {
      from_broadcaster_user_id: raider.id,
      from_broadcaster_user_login: raider.login,
      from_broadcaster_user_name: raider.display_name,
      to_broadcaster_user_id: raided.id,
      to_broadcaster_user_login: raided.login,
      to_broadcaster_user_name: raided.display_name,
      viewers,
    };
    return { delivered: this.eventsub.deliverRaid(event), event };
  }
}
