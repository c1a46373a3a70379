import { onSessionEnded } from '../../shell/auth/sessionEvents';
import { helixJson } from '../../shell/twitch/helix';

interface UsersReply {
  data?: { id?: unknown; profile_image_url?: unknown }[];
}

/** Profile images of the other channels of shared chats, each asked for once per page; a failed look-up is asked again. */
const avatars = new Map<string, Promise<string | null>>();

/** The channel's profile image address, or null when Twitch has none or could not be asked. */
export function loadChannelAvatar(accessToken: string, broadcasterId: string): Promise<string | null> {
  let load = avatars.get(broadcasterId);
  if (!load) {
    load = helixJson<UsersReply>('/helix/users', accessToken, { query: { id: broadcasterId } }).then(
      (reply) => {
        const user = Array.isArray(reply?.data) ? reply.data.find((entry) => entry?.id === broadcasterId) : undefined;
        const url = user?.profile_image_url;
        return typeof url === 'string' && /^https:\/\//.test(url) ? url : null;
      },
      (error: unknown) => {
        console.error('Failed to fetch channel avatar:', error);
        avatars.delete(broadcasterId);
        return null;
      },
    );
    avatars.set(broadcasterId, load);
  }
  return load;
}

export function resetChannelAvatars(): void {
  avatars.clear();
}

onSessionEnded(resetChannelAvatars);
