import { useEffect, useState } from 'react';
import type { ChatSettings } from '../client/chatSettings';
import { EventSubChatClient } from '../client/EventSubChatClient';

/** The channel's chat modes, null until Twitch has told them. */
export function useChatSettings(broadcasterId: string, hasCredentials: boolean): ChatSettings | null {
  const [client] = useState(() => EventSubChatClient.getInstance());
  const [settings, setSettings] = useState<ChatSettings | null>(null);
  useEffect(() => {
    if (!broadcasterId || !hasCredentials) return;
    setSettings(null);
    return client.onChatSettings(broadcasterId, setSettings);
  }, [client, broadcasterId, hasCredentials]);
  return settings;
}
