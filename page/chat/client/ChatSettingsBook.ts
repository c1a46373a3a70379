import { type ChatSettings, fetchChatSettings } from './chatSettings';

export type ChatSettingsListener = (settings: ChatSettings) => void;

interface Channel {
  listeners: Set<ChatSettingsListener>;
  settings: ChatSettings | null;
  /** Counts the updates heard, so a fetch that an update overtook does not bring back older modes. */
  version: number;
}

/**
 * Each listened channel's chat modes: read with Get Chat Settings when its first panel opens (and after a lost
 * session, whose updates were missed), then kept by Twitch's updates over the socket.
 */
export class ChatSettingsBook {
  private readonly channels = new Map<string, Channel>();

  constructor(private readonly accessToken: () => string | null) {}

  /** Hears the channel's modes once known and at every change, until the returned call. */
  listen(broadcasterId: string, listener: ChatSettingsListener): () => void {
    let channel = this.channels.get(broadcasterId);
    if (!channel) {
      channel = { listeners: new Set(), settings: null, version: 0 };
      this.channels.set(broadcasterId, channel);
      void this.fetch(broadcasterId, channel);
    } else if (channel.settings) {
      listener(channel.settings);
    }
    channel.listeners.add(listener);
    const own = channel;
    return () => {
      own.listeners.delete(listener);
      if (own.listeners.size === 0 && this.channels.get(broadcasterId) === own) this.channels.delete(broadcasterId);
    };
  }

  update(broadcasterId: string, settings: ChatSettings): void {
    const channel = this.channels.get(broadcasterId);
    if (!channel) return;
    channel.version += 1;
    this.set(channel, settings);
  }

  /** Updates may have been missed: every listened channel is read again. */
  refetchAll(): void {
    for (const [broadcasterId, channel] of this.channels) void this.fetch(broadcasterId, channel);
  }

  private async fetch(broadcasterId: string, channel: Channel): Promise<void> {
    const accessToken = this.accessToken();
    if (!accessToken) return;
    const version = channel.version;
    try {
      const settings = await fetchChatSettings(accessToken, broadcasterId);
      if (settings && channel.version === version && this.channels.get(broadcasterId) === channel) this.set(channel, settings);
    } catch (error) {
      console.error('Failed to fetch chat settings:', error);
    }
  }

  private set(channel: Channel, settings: ChatSettings): void {
    channel.settings = settings;
    for (const listener of channel.listeners) listener(settings);
  }
}
