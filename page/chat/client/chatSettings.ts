import { helixJson } from '../../shell/twitch/helix';

/** A channel's chat modes; a duration is null while its mode is off. */
export interface ChatSettings {
  /** Seconds a viewer waits between two messages. */
  slowSeconds: number | null;
  /** Minutes a viewer must have followed before chatting; 0 for any follower. */
  followersMinutes: number | null;
  emoteOnly: boolean;
  subscribersOnly: boolean;
  /** Unique chat: a message repeating one of the viewer's recent ones is refused. */
  unique: boolean;
}

type Json = Record<string, unknown>;

const flag = (value: unknown) => value === true;

function duration(on: unknown, value: unknown): number | null {
  if (on !== true) return null;
  return typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : 0;
}

/** The modes of a `channel.chat_settings.update` event. */
export function readSettingsEvent(event: Json): ChatSettings {
  return {
    slowSeconds: duration(event.slow_mode, event.slow_mode_wait_time_seconds),
    followersMinutes: duration(event.follower_mode, event.follower_mode_duration_minutes),
    emoteOnly: flag(event.emote_mode),
    subscribersOnly: flag(event.subscriber_mode),
    unique: flag(event.unique_chat_mode),
  };
}

/** The modes of a Get Chat Settings reply item; Twitch names its durations differently there. */
function readSettingsReply(item: Json): ChatSettings {
  return {
    slowSeconds: duration(item.slow_mode, item.slow_mode_wait_time),
    followersMinutes: duration(item.follower_mode, item.follower_mode_duration),
    emoteOnly: flag(item.emote_mode),
    subscribersOnly: flag(item.subscriber_mode),
    unique: flag(item.unique_chat_mode),
  };
}

/** Get Chat Settings for a channel; null when the reply holds none. Request failures are thrown. */
export async function fetchChatSettings(accessToken: string, broadcasterId: string): Promise<ChatSettings | null> {
  const reply = await helixJson<{ data?: unknown } | null>('/helix/chat/settings', accessToken, { query: { broadcaster_id: broadcasterId } });
  const item: unknown = Array.isArray(reply?.data) ? reply.data[0] : undefined;
  return item !== null && typeof item === 'object' ? readSettingsReply(item as Json) : null;
}
