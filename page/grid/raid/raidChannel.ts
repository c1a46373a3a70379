import type { ChatRaid } from '../../chat/client/chatTypes';
import { isLogin } from '../player/playerFrameProtocol';
import type { ChannelInfo } from '../state/streamTypes';

/**
 * The raided channel as the grid knows it, or null when the raid names no channel the player and chat could show.
 * A raid goes to a live stream; its picture and figures come with the tile's own polling.
 */
export function raidedChannel(raid: ChatRaid): ChannelInfo | null {
  if (raid.toBroadcasterId === '' || !isLogin(raid.toLogin)) return null;
  return {
    id: raid.toBroadcasterId,
    broadcaster_login: raid.toLogin.toLowerCase(),
    display_name: raid.toName || raid.toLogin,
    thumbnail_url: '',
    is_live: true,
    game_name: '',
    title: '',
  };
}
