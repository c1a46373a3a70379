/** One piece of a chat message: plain text, an emote, a mention, a cheer. */
export interface ChatFragment {
  /** Twitch's fragment type; "emote" is drawn as an image when `emoteId` is present. */
  type: string;
  text: string;
  /** Present only when the fragment carries an emote object. */
  emoteId?: string;
  /** The Twitch user id a "mention" fragment names. */
  mentionUserId?: string;
  /** A `gif` fragment's image, as Twitch gave it (to be used unmodified, or not at all). */
  gifUrl?: string;
  /** A `cheermote` fragment's cheer: its prefix, amount and the tier's minimum. */
  cheer?: { prefix: string; bits: number; tier: number };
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

/** How Twitch marks a message apart from ordinary text (`message_type`). */
export type MessageKind = 'text' | 'highlighted' | 'intro' | 'powerUp';

/** In a shared chat, the channel a message or a notice was first sent in, with the chatter's badges there. */
export interface ChatSource {
  broadcasterId: string;
  login: string;
  name: string;
  badges: ChatBadge[];
}

/** What a chat notice says happened: a sub, a raid, an announcement... */
export type ChatNoticeKind =
  | 'sub'
  | 'resub'
  | 'subGift'
  | 'communityGift'
  | 'giftUpgrade'
  | 'primeUpgrade'
  | 'payItForward'
  | 'raid'
  | 'announcement'
  | 'bitsBadgeTier'
  | 'charityDonation'
  /** A type drawn from Twitch's own `system_message`. */
  | 'system';

/** A chat notice: the line that tells the event, over the viewer's message when there is one. */
export interface ChatEvent {
  kind: ChatNoticeKind;
  /** The line telling what happened, made here from the event's fields (or Twitch's `system_message`). */
  text: string;
  /** An announcement's colour name as Twitch gives it: PRIMARY, BLUE, GREEN, ORANGE or PURPLE. */
  color?: string;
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
  /** Absent for ordinary text. */
  messageKind?: Exclude<MessageKind, 'text'>;
  /** A `/me` message: its text is an action, drawn in the chatter's colour. */
  action?: true;
  /** Present when the message comes from another channel of a shared chat. */
  source?: ChatSource;
  /** Present for a chat notice (`channel.chat.notification`); `fragments` is then the viewer's own message. */
  event?: ChatEvent;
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
