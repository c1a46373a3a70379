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
}

export type ChatMessageListener = (message: ChatMessage) => void;
export type ConnectionListener = (connected: boolean) => void;
/** Told an error text, or null when the error is over. */
export type ErrorListener = (error: string | null) => void;
