/** Replies of the emote services in the shapes their documentation gives, on their real hosts. */

interface Spec {
  id: string;
  code: string;
  zeroWidth?: boolean;
  animated?: boolean;
  width?: number;
}

/** An active emote of a 7TV set: the emote's own data with its host and files. */
export function sevenTvEmote({ id, code, zeroWidth = false, animated = false, width = 28 }: Spec, url = `//cdn.7tv.app/emote/${id}`) {
  const files = [1, 2].flatMap((scale) =>
    ['AVIF', 'WEBP'].map((format) => ({
      name: `${scale}x.${format.toLowerCase()}`,
      static_name: `${scale}x_static.${format.toLowerCase()}`,
      width: width * scale,
      height: 28 * scale,
      frame_count: animated ? 12 : 1,
      size: 1234,
      format,
    })),
  );
  return {
    id,
    name: code,
    flags: zeroWidth ? 1 : 0,
    timestamp: 1700000000000,
    actor_id: null,
    data: { id, name: code, flags: zeroWidth ? 256 : 0, lifecycle: 3, state: ['LISTED'], listed: true, animated, host: { url, files } },
  };
}

export const sevenTvSet = (id: string, emotes: object[]) => ({ id, name: id, flags: 0, tags: [], immutable: false, privileged: false, emotes, emote_count: emotes.length, capacity: 1000 });

export const sevenTvUser = (twitchId: string, set: object) => ({
  id: twitchId,
  platform: 'TWITCH',
  username: 'alice_plays',
  display_name: 'AlicePlays',
  linked_at: 1700000000000,
  emote_capacity: 1000,
  emote_set_id: null,
  emote_set: set,
  user: { id: '01H', username: 'alice_plays' },
});

export const bttvEmote = ({ id, code, animated = false }: Spec) => ({ id, code, imageType: animated ? 'gif' : 'png', animated, userId: '5561169bd6b9d206222a8c19' });

export const bttvUser = (channelEmotes: object[], sharedEmotes: object[]) => ({
  id: '5561169bd6b9d206222a8c19',
  bots: [],
  avatar: 'https://static-cdn.jtvnw.net/jtv_user_pictures/x.png',
  channelEmotes,
  sharedEmotes: sharedEmotes.map((emote) => ({ ...emote, user: { id: 'u', name: 'other', displayName: 'Other', providerId: '1' } })),
});

export function ffzEmoticon({ id, code, zeroWidth = false, animated = false, width = 28 }: Spec) {
  const urls = (kind: string) => ({ 1: `https://cdn.frankerfacez.com/emote/${id}${kind}/1`, 2: `https://cdn.frankerfacez.com/emote/${id}${kind}/2`, 4: `https://cdn.frankerfacez.com/emote/${id}${kind}/4` });
  return {
    id: Number(id),
    name: code,
    height: 28,
    width,
    public: true,
    hidden: false,
    modifier: zeroWidth,
    modifier_flags: 0,
    owner: { _id: 1, name: 'owner', display_name: 'Owner' },
    urls: urls(''),
    animated: animated ? urls('/animated') : null,
    status: 1,
    usage_count: 1,
  };
}

const ffzSet = (id: number, emoticons: object[]) => ({ id, _type: 1, title: 'Set', emoticons });

export const ffzGlobal = (defaults: object[], others: object[] = []) => ({
  default_sets: [3],
  sets: { 3: ffzSet(3, defaults), 4330: ffzSet(4330, others) },
  users: { 4330: ['someone'] },
});

export const ffzRoom = (twitchId: string, emoticons: object[]) => ({
  room: { _id: 1, twitch_id: Number(twitchId), id: 'alice_plays', set: 900, moderator_badge: null },
  sets: { 900: ffzSet(900, emoticons) },
});
