// The people and channels every journey and bench may seed the fake Twitch service with: defined here once.

/** The signed-in user of every journey. */
export const VIEWER = Object.freeze({ id: '1001', login: 'viewer', display_name: 'Viewer', color: '#1E90FF' });

/** Display names for up to nine channels, one per tile of a full grid. */
export const NINE_NAMES = Object.freeze(['Amber', 'Birch', 'Cedar', 'Delta', 'Ember', 'Fjord', 'Grove', 'Heron', 'Ivory']);

/** Channels 2001 onwards, one for each display name. */
export const channelsNamed = (names) =>
  names.map((name, i) => ({ id: String(2001 + i), login: name.toLowerCase(), display_name: name }));

/** The live stream of each channel (`viewer_count` 100, 200, ... unless `viewers` gives one for the channel). */
export const liveStreams = (channels, viewers = (_, i) => 100 * (i + 1)) =>
  channels.map((c, i) => ({ broadcaster_id: c.id, is_live: true, viewer_count: viewers(c, i) }));

/** The fake's seed holding the viewer, `channels` as users and, when `live`, a live stream of each. */
export const seedWith = (channels = [], { live = true, users = [] } = {}) => ({
  users: [VIEWER, ...channels, ...users],
  ...(live && channels.length && { channels: liveStreams(channels) }),
});

/** A full world's channels: the nine of a grid first, then eleven more. */
export const TWENTY_NAMES = Object.freeze([
  ...NINE_NAMES, 'Juniper', 'Kestrel', 'Lumen', 'Maple', 'Nimbus', 'Onyx', 'Pebble', 'Quartz', 'Raven', 'Sable', 'Tundra',
]);

const CATEGORIES = Object.freeze([
  ['509658', 'Just Chatting'], ['504461', 'Celeste'], ['32982', 'Grand Theft Auto V'], ['27471', 'Minecraft'],
  ['21779', 'League of Legends'], ['509660', 'Art'], ['26936', 'Music'], ['460630', "Tom Clancy's Rainbow Six Siege"],
  ['512710', 'Call of Duty: Warzone'], ['33214', 'Fortnite'],
]);
const TITLES = Object.freeze([
  'chill morning stream, come say hi', 'any% practice, PB attempts', 'heist night with the crew', 'building a castle',
  'ranked grind to diamond', 'painting a forest at dusk', 'live piano requests', 'road to champion', 'duos with chat',
  'new season first look',
]);

/**
 * The lively world the demo shows and journeys and benches may start from: the viewer follows the first twelve of
 * twenty channels, all twelve live; four more are live without being followed and four are offline. Each has a
 * category, a title, viewers and followers of its own, and there are emotes to chat with.
 */
export const LIVELY = (() => {
  const channels = channelsNamed(TWENTY_NAMES).map((c, i) => ({ ...c, broadcaster_type: i % 3 === 0 ? 'partner' : 'affiliate' }));
  const followed = channels.slice(0, 12);
  const live = channels.slice(0, 16);
  // Large and uneven, as on Twitch: a few big channels and many small ones.
  const viewers = (i) => Math.round(48_000 / (i + 1) ** 1.3) + 17 * i;
  const streams = live.map((c, i) => ({
    broadcaster_id: c.id,
    is_live: true,
    viewer_count: viewers(i),
    // Streams that began a while before the world was made, so that their tiles show hours of uptime.
    started_at: new Date(Date.now() - (40 + 23 * i) * 60_000).toISOString(),
    game_id: CATEGORIES[i % CATEGORIES.length][0],
    game_name: CATEGORIES[i % CATEGORIES.length][1],
    title: `${TITLES[i % TITLES.length]} | ${c.display_name}`,
    broadcaster_language: 'en',
    tags: ['English'],
  }));
  const offline = channels.slice(16).map((c, i) => ({
    broadcaster_id: c.id, is_live: false, game_id: CATEGORIES[i][0], game_name: CATEGORIES[i][1], title: TITLES[i],
  }));
  const emote = (id, name, type, owner = '0') => ({ id, name, emote_type: type, emote_set_id: owner === '0' ? '0' : `set${owner}`, owner_id: owner });
  return Object.freeze({
    channels,
    followed,
    live,
    /** The grid the demo opens with: nine live followed channels. */
    grid: followed.slice(0, 9),
    seed: {
      users: [VIEWER, ...channels],
      channels: [...streams, ...offline],
      follows: followed.map((c, i) => ({ user_id: VIEWER.id, broadcaster_id: c.id, followed_at: new Date(Date.UTC(2025, i, 1)).toISOString() })),
      followerTotals: Object.fromEntries(channels.map((c, i) => [c.id, Math.round(2_400_000 / (i + 1) ** 1.1)])),
      emotes: {
        global: ['Hype', 'Laugh', 'Wave', 'Heart', 'Clap', 'Wow'].map((name, i) => emote(`g${i + 1}`, `demo${name}`, 'globals')),
        channel: Object.fromEntries(live.map((c) => [c.id, [emote(`${c.id}a`, `${c.login}Hi`, 'subscriptions', c.id), emote(`${c.id}b`, `${c.login}GG`, 'subscriptions', c.id)]])),
      },
    },
  });
})();
