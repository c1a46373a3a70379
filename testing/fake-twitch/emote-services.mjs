import { controlError, HttpError } from './http-io.mjs';
import { png } from './images.mjs';

// The three emote services as they document themselves, each under its own path of the fake's base: 7TV's API v3 at
// /7tv/v3 with images at /7tv-cdn, BetterTTV's API 3 at /bttv/3 with /bttv-cdn, FrankerFaceZ's API v1 at /ffz/v1
// with /ffz-cdn. The page is built with those as its bases (scripts/configure-fake-twitch.sh).

const SERVICES = ['seventv', 'bttv', 'ffz'];
// 28 x 28 images: a WebP, and a GIF of two frames for the emotes that move.
const WEBP = Buffer.from('UklGRkIAAABXRUJQVlA4IDYAAAAQAwCdASocABwAPpFCnEolo6KhqAgAsBIJZQB2AACAoKAA/ulpH//xDnQ50OZjP/IpFi8AAAA=', 'base64');
const GIF = Buffer.from(
  'R0lGODlhHAAcAPAAAECggAAAACH5BAAZAAAAIf8LTkVUU0NBUEUyLjADAQAAACwAAAAAHAAcAAACGoSPqcvtD6OctNqLs968+w+G4kiW5omm6ooUACH5BAAZAAAALAAAAAAcABwAgKBAgAAAAAIahI+py+0Po5y02ouz3rz7D4biSJbmiabqihQAOw==',
  'base64',
);
const CACHED = { 'Cache-Control': 'public, max-age=3600' };

/** What each global set holds until a test seeds others: a plain emote and an overlay of each service's kind. */
export const DEFAULT_GLOBAL_EMOTES = Object.freeze({
  seventv: [{ id: '01GLOBALEZ', code: 'EZ' }, { id: '01GLOBALRAIN', code: 'RainTime', zeroWidth: true, animated: true }],
  bttv: [{ id: '54fa8f1401e468494b85b537', code: 'Clap', animated: true }, { id: '5e76d338d6581c3724c0f0b2', code: 'SoSnowy' }],
  ffz: [{ id: '25927', code: 'CatBag' }, { id: '720', code: 'ffzHat', zeroWidth: true }],
});

/**
 * @typedef {{id: string, code: string, zeroWidth?: boolean, animated?: boolean, width?: number}} EmoteSpec
 *   One emote; `width` is its width at 1x (height 28). A zero-width BetterTTV emote must use one of its overlay codes.
 * @typedef {Partial<Record<'seventv' | 'bttv' | 'ffz', EmoteSpec[]>>} ServiceLists
 */

function checkList(list, where) {
  if (!Array.isArray(list)) throw controlError(`${where} must be a list of emotes`);
  for (const e of list) {
    if (!e || typeof e.id !== 'string' || !/^[A-Za-z0-9]+$/.test(e.id) || typeof e.code !== 'string' || e.code === '')
      throw controlError(`${where}: each emote needs an alphanumeric id and a code`);
  }
  return list.map((e) => ({ width: 28, zeroWidth: false, animated: false, ...e }));
}

export class EmoteServices {
  /** @param {() => string} baseUrl */
  constructor(baseUrl) {
    this.baseUrl = baseUrl;
    this.reset();
  }

  reset() {
    this.global = Object.fromEntries(SERVICES.map((service) => [service, checkList(DEFAULT_GLOBAL_EMOTES[service], service)]));
    /** @type {Map<string, ServiceLists>} Twitch user id → its sets; an id not here is unknown to every service. */
    this.channels = new Map();
  }

  /** @param {{global?: ServiceLists, channels?: Record<string, ServiceLists>}} seed */
  seedEmoteServices({ global = {}, channels = {} } = {}) {
    for (const [service, list] of Object.entries(global)) {
      if (!SERVICES.includes(service)) throw controlError(`unknown emote service ${service}`);
      this.global[service] = checkList(list, `global.${service}`);
    }
    for (const [twitchId, lists] of Object.entries(channels)) {
      const entry = { ...this.channels.get(twitchId) };
      for (const [service, list] of Object.entries(lists ?? {})) {
        if (!SERVICES.includes(service)) throw controlError(`unknown emote service ${service}`);
        entry[service] = checkList(list, `channels.${twitchId}.${service}`);
      }
      this.channels.set(twitchId, entry);
    }
    return {};
  }

  #channel(service, twitchId) {
    return this.channels.get(twitchId)?.[service];
  }

  // 7TV: an active emote carries its emote's data, whose host lists the files by scale and format.
  #sevenTvEmote(e) {
    const host = `${this.baseUrl().replace(/^https?:/, '')}/7tv-cdn/emote/${e.id}`;
    const formats = e.animated ? ['WEBP', 'GIF'] : ['WEBP'];
    const files = [1, 2, 3, 4].flatMap((scale) =>
      formats.map((format) => ({
        name: `${scale}x.${format.toLowerCase()}`,
        static_name: `${scale}x_static.${format.toLowerCase()}`,
        width: e.width * scale,
        height: 28 * scale,
        frame_count: e.animated ? 2 : 1,
        size: format === 'GIF' ? GIF.length : WEBP.length,
        format,
      })),
    );
    const owner = { id: '01OWNER', username: 'owner', display_name: 'Owner', avatar_url: '', style: {}, roles: [] };
    return {
      id: e.id,
      name: e.code,
      flags: e.zeroWidth ? 1 : 0,
      timestamp: 1700000000000,
      actor_id: null,
      data: {
        id: e.id,
        name: e.code,
        flags: e.zeroWidth ? 256 : 0,
        tags: [],
        lifecycle: 3,
        state: ['LISTED'],
        listed: true,
        animated: e.animated,
        owner,
        host: { url: host, files },
      },
    };
  }

  #sevenTvSet(id, name, list) {
    return { id, name, flags: 0, tags: [], immutable: false, privileged: false, emotes: list.map((e) => this.#sevenTvEmote(e)), emote_count: list.length, capacity: 1000, owner: null };
  }

  #bttvEmote(e, shared) {
    const emote = { id: e.id, code: e.code, imageType: e.animated ? 'gif' : 'png', animated: e.animated, ...(e.width !== 28 && { width: e.width, height: 28 }) };
    return shared
      ? { ...emote, user: { id: '5561169bd6b9d206222a8c19', name: 'someone', displayName: 'Someone', providerId: '1' } }
      : { ...emote, userId: '5561169bd6b9d206222a8c19' };
  }

  #ffzEmoticon(e) {
    const urls = (kind) => Object.fromEntries([1, 2, 4].map((s) => [s, `${this.baseUrl()}/ffz-cdn/emote/${e.id}${kind}/${s}`]));
    return {
      id: Number(e.id),
      name: e.code,
      height: 28,
      width: e.width,
      public: true,
      hidden: false,
      modifier: e.zeroWidth,
      modifier_flags: 0,
      offset: null,
      margins: null,
      css: null,
      owner: { _id: 1, name: 'owner', display_name: 'Owner' },
      artist: null,
      urls: urls(''),
      animated: e.animated ? urls('/animated') : null,
      status: 1,
      usage_count: 1,
      created_at: '2020-01-01T00:00:00.000Z',
      last_updated: '2020-01-01T00:00:00.000Z',
    };
  }

  #ffzSet(id, list) {
    return { id, _type: 1, icon: null, title: id === 3 ? 'Global Emotes' : 'Channel Emotes', css: null, emoticons: list.map((e) => this.#ffzEmoticon(e)) };
  }

  routes() {
    // Each service's own "not found" for a Twitch id it does not know.
    const notFound = {
      seventv: () => new HttpError(404, { status_code: 404, status: 'Not Found', error: 'user not found', error_code: 70440 }),
      bttv: () => new HttpError(404, { message: 'user not found' }),
      ffz: () => new HttpError(404, { error: 'Not Found', status: 404, message: 'No such room' }),
    };
    const channel = (service, build) => (ctx) => {
      const [twitchId] = ctx.params;
      const list = this.#channel(service, twitchId);
      if (!list) throw notFound[service]();
      return { json: build(twitchId, list) };
    };
    return [
      { method: 'GET', path: '/7tv/v3/emote-sets/global', handler: () => ({ json: this.#sevenTvSet('01GLOBAL', 'Global Emotes', this.global.seventv) }) },
      {
        method: 'GET',
        path: /^\/7tv\/v3\/users\/twitch\/(\d+)$/,
        handler: channel('seventv', (twitchId, list) => ({
          id: twitchId,
          platform: 'TWITCH',
          username: `user${twitchId}`,
          display_name: `User${twitchId}`,
          linked_at: 1700000000000,
          emote_capacity: 1000,
          emote_set_id: null,
          emote_set: this.#sevenTvSet(`01SET${twitchId}`, `User${twitchId}'s Emotes`, list),
          user: { id: `01USER${twitchId}`, username: `user${twitchId}`, display_name: `User${twitchId}` },
        })),
      },
      { method: 'GET', path: '/bttv/3/cached/emotes/global', handler: () => ({ json: this.global.bttv.map((e) => this.#bttvEmote(e, false)) }) },
      {
        method: 'GET',
        path: /^\/bttv\/3\/cached\/users\/twitch\/(\d+)$/,
        // The first half of the channel's list is its own, the rest shared from others.
        handler: channel('bttv', (twitchId, list) => ({
          id: `bttv${twitchId}`,
          bots: [],
          avatar: `${this.baseUrl()}/jtv_user_pictures/${twitchId}-profile_image-300x300.png`,
          channelEmotes: list.slice(0, Math.ceil(list.length / 2)).map((e) => this.#bttvEmote(e, false)),
          sharedEmotes: list.slice(Math.ceil(list.length / 2)).map((e) => this.#bttvEmote(e, true)),
        })),
      },
      { method: 'GET', path: '/ffz/v1/set/global', handler: () => ({ json: { default_sets: [3], sets: { 3: this.#ffzSet(3, this.global.ffz) }, users: {} } }) },
      {
        method: 'GET',
        path: /^\/ffz\/v1\/room\/id\/(\d+)$/,
        handler: channel('ffz', (twitchId, list) => ({
          room: { _id: Number(twitchId), twitch_id: Number(twitchId), youtube_id: null, id: `user${twitchId}`, is_group: false, display_name: `User${twitchId}`, set: 900000 + Number(twitchId), moderator_badge: null, vip_badge: null, mod_urls: null, user_badges: {}, user_badge_ids: {}, css: null },
          sets: { [900000 + Number(twitchId)]: this.#ffzSet(900000 + Number(twitchId), list) },
        })),
      },
      {
        method: 'GET',
        path: /^\/7tv-cdn\/emote\/([A-Za-z0-9]+)\/[1-4]x(?:_static)?\.(webp|gif)$/,
        handler: (ctx) => ({ bytes: ctx.params[1] === 'gif' ? GIF : WEBP, contentType: `image/${ctx.params[1]}`, headers: CACHED }),
      },
      {
        method: 'GET',
        path: /^\/bttv-cdn\/emote\/([A-Za-z0-9]+)\/[1-3]x(?:\.webp)?$/,
        handler: () => ({ bytes: WEBP, contentType: 'image/webp', headers: CACHED }),
      },
      {
        method: 'GET',
        path: /^\/ffz-cdn\/emote\/(\d+)(\/animated)?\/([124])$/,
        handler: (ctx) => {
          if (ctx.params[1]) return { bytes: GIF, contentType: 'image/gif', headers: CACHED };
          const side = 28 * Number(ctx.params[2]);
          return png(`ffz:${ctx.params[0]}`, side, side);
        },
      },
    ];
  }
}
