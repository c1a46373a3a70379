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

export type ChatMessageListener = (message: ChatMessage) => void;
export type ChatModerationListener = (moderation: ChatModeration) => void;
export type ConnectionListener = (connected: boolean) => void;
/** Told an error text, or null when the error is over. */
export type ErrorListener = (error: string | null) => void;
