/** One piece of a chat message: plain text, an emote, a mention, a cheer. */
export interface ChatFragment {
  /** Twitch's fragment type; "emote" is drawn as an image when `emoteId` is present. */
  type: string;
  text: string;
  /** Present only when the fragment carries an emote object. */
  emoteId?: string;
}

export interface ChatBadge {
  setId: string;
  id: string;
}

/** The message a chat message answers, as Twitch quotes it in the reply. */
export interface ChatReply {
  parentMessageId: string;
  parentUserId: string;
  parentUserLogin: string;
  parentUserName: string;
  parentMessageBody: string;
}

/** One chat message as the chat client hands it to a channel's listeners. */
export interface ChatMessage {
  id: string;
  userId: string;
  userName: string;
  userDisplayName: string;
  /** A CSS colour; Twitch's purple when the chatter has none. */
  userColor: string;
  fragments: ChatFragment[];
  timestamp: Date;
  badges: ChatBadge[];
  broadcasterId: string;
  /** Present when the message answers another one. */
  reply?: ChatReply;
}

/** What a channel's moderators did to its chat: one message deleted, one chatter's messages cleared, or all. */
export type ChatModeration =
  | { kind: 'messageDeleted'; broadcasterId: string; messageId: string }
  | { kind: 'userCleared'; broadcasterId: string; userId: string }
  | { kind: 'chatCleared'; broadcasterId: string };

/** The channel raided another: its viewers were sent to `to`. */
export interface ChatRaid {
  fromBroadcasterId: string;
  toBroadcasterId: string;
  toLogin: string;
  toName: string;
  viewers: number;
}

export type ChatRaidListener = (raid: ChatRaid) => void;

/** A channel's chat as its panel shows it; `retryAt` is the clock time (ms) of the next try. */
export type ChatChannelState =
  | { kind: 'connecting' }
  | { kind: 'live' }
  | { kind: 'reconnecting'; retryAt: number }
  /** Banned or timed out in the channel: Twitch says which to nobody but the channel. */
  | { kind: 'banned'; retryAt: number }
  /** Twitch refused the channel's chat; `message` is its own text. */
  | { kind: 'refused'; message: string; retryAt: number };

/** Where a channel's subscriptions stand on the current session. */
export type ChannelStatus = Extract<ChatChannelState, { kind: 'live' | 'banned' | 'refused' }> | { kind: 'creating' };

/** What a channel's panels hear besides its messages: its state, and dim lines about the chat itself. */
export interface ChannelStateListener {
  state(state: ChatChannelState): void;
  notice(text: string): void;
}

export type ChatMessageListener = (message: ChatMessage) => void;
export type ChatModerationListener = (moderation: ChatModeration) => void;
export type ConnectionListener = (connected: boolean) => void;
