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
