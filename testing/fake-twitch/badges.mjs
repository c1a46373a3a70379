import { controlError, helixError } from './http-io.mjs';
import { png } from './images.mjs';

/** Twitch's badge images are 18, 36 and 72 px squares. */
const SIDES = { 1: 18, 2: 36, 3: 72 };

function readSets(sets, where) {
  if (!Array.isArray(sets)) throw controlError(`${where} must be a list of badge sets`);
  return sets.map((set) => {
    if (typeof set?.set_id !== 'string' || set.set_id === '' || !Array.isArray(set.versions)) {
      throw controlError(`each badge set in ${where} needs a set_id and versions`);
    }
    return {
      set_id: set.set_id,
      versions: set.versions.map((v) => {
        if (typeof v?.id !== 'string' || v.id === '') throw controlError(`each version of ${set.set_id} needs an id`);
        return { id: v.id, title: v.title ?? set.set_id, description: v.description ?? v.title ?? set.set_id, click_action: v.click_action ?? null, click_url: v.click_url ?? null };
      }),
    };
  });
}

/** Global sets every chat knows; channels have none of their own until seeded. */
const DEFAULT_GLOBAL = readSets([
  { set_id: 'broadcaster', versions: [{ id: '1', title: 'Broadcaster' }] },
  { set_id: 'moderator', versions: [{ id: '1', title: 'Moderator' }] },
  { set_id: 'vip', versions: [{ id: '1', title: 'VIP' }] },
  { set_id: 'premium', versions: [{ id: '1', title: 'Prime Gaming' }] },
  // The flood's subscribers carry versions 1 to 24.
  { set_id: 'subscriber', versions: Array.from({ length: 25 }, (_, i) => ({ id: String(i), title: 'Subscriber' })) },
], 'the default global sets');


/**
 * Get Global Chat Badges and Get Channel Chat Badges, with images on this server, `/badges/v1/<image id>/<1|2|3>`.
 * Images carry the scope, set and version in their id, so every badge looks different in screenshots.
 */
export class BadgeService {
  #global = DEFAULT_GLOBAL;
  /** @type {Map<string, object[]>} */
  #channel = new Map();

  /** @param {() => string} baseUrl */
  constructor(baseUrl) {
    this.baseUrl = baseUrl;
  }

  reset() {
    this.#global = DEFAULT_GLOBAL;
    this.#channel.clear();
  }

  /** `{global?: sets, channel?: {"<broadcaster id>": sets}}`, each list replacing the one before. */
  seedBadges({ global, channel } = {}) {
    if (global !== undefined) this.#global = readSets(global, 'global');
    for (const [id, sets] of Object.entries(channel ?? {})) this.#channel.set(id, readSets(sets, `channel ${id}`));
    return { global: this.#global.length, channels: this.#channel.size };
  }

  #reply(sets, scope) {
    return {
      json: {
        data: sets.map((set) => ({
          set_id: set.set_id,
          versions: set.versions.map((v) => {
            const image = `${this.baseUrl()}/badges/v1/${encodeURIComponent(`${scope}-${set.set_id}-${v.id}`)}`;
            return { id: v.id, image_url_1x: `${image}/1`, image_url_2x: `${image}/2`, image_url_4x: `${image}/3`, ...v };
          }),
        })),
      },
    };
  }

  /** Helix routes; the handlers take (query, auth). */
  helixRoutes() {
    return [
      { method: 'GET', path: '/helix/chat/badges/global', handler: () => this.#reply(this.#global, 'global') },
      {
        method: 'GET',
        path: '/helix/chat/badges',
        handler: (query) => {
          const id = query.get('broadcaster_id');
          if (!id) throw helixError(400, 'Missing required parameter "broadcaster_id"');
          return this.#reply(this.#channel.get(id) ?? [], id);
        },
      },
    ];
  }

  imageRoutes() {
    return [
      {
        method: 'GET',
        path: /^\/badges\/v1\/([^/]+)\/([123])$/,
        handler: (ctx) => png(`badge:${ctx.params[0]}`, SIDES[ctx.params[1]], SIDES[ctx.params[1]]),
      },
    ];
  }
}
